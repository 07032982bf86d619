/*
 * Choosing the proxies of a request and walking them.
 *
 * The list is one direct entry (no proxy), the proxy the host named, or the
 * answer of the PAC script that proxyAddress points at. The script is fetched
 * directly from its own server for every call and evaluated for this
 * destination. The walk gives each entry a fresh ExchangeState and moves on
 * only when an entry cannot be connected to: a proxy that was reached and
 * answered badly ends the request, because the next proxy would most likely
 * be refused the same way and the host wants that answer.
 */
#include "proxy/ProxyLoop.h"

#include <stdio.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/Messages.h"
#include "Common/ProxyList.h"
#include "Common/TextNumber.h"
#include "Common/TextOrEmpty.h"
#include "http/ExchangeState.h"
#include "http/RequestHead.h"
#include "proxy/AttemptLoop.h"
#include "proxy/SplitUrl.h"

namespace {

/* The URL a script sees: "http://", the host field, "/" and the path, each
 * part bounded by the URL part buffers. */
enum { PAC_URL_SIZE = sizeof "http://" - 1 + (URL_PART_SIZE - 1) + 1 + (URL_PART_SIZE - 1) + 1 };

/* What one request carries through the walk, unchanged from entry to entry. */
struct Walk {
    const RoadRequest& road;
    const ProxySettings& proxy;
    const BodyTarget& target;
    const ErrorText& error;
};

/* Downloads the script at the proxy address directly from its own server. */
int FetchPacScript(const OrvistoBase& connector, const Walk& walk, const char* addressHost,
                   ByteBuffer* script)
{
    char head[REQUEST_HEAD_SIZE];
    if (FormatGetHead(head, walk.proxy.address, addressHost) < 0)
        return FailWithText(walk.error, MSG_INVALID_PARAMETER);
    const RoadRequest download = {addressHost, "", walk.proxy.port, head, nullptr};
    const ProxySettings direct = {0, nullptr, nullptr, 0, nullptr, nullptr};
    const BodyTarget toMemory = {script, nullptr};
    return SendViaProxies(connector, download, direct, toMemory, walk.error);
}

/* Fetches and runs the script; on success *list holds its answer. */
int ChooseByPacScript(const OrvistoBase& connector, const Walk& walk, const char* addressHost,
                      ProxyList* list)
{
    const char* path = TextOrEmpty(walk.road.path);
    char destination[URL_PART_SIZE];
    if (!SplitUrl(walk.road.host, destination, nullptr) || strlen(path) >= URL_PART_SIZE)
        return FailWithText(walk.error, MSG_INVALID_PARAMETER);
    /* Browsers give scripts the whole URL and the bare host name; shared
     * corporate scripts are written for that. */
    char url[PAC_URL_SIZE];
    snprintf(url, sizeof url, "http://%s/%s", destination, path);
    char hostName[URL_PART_SIZE];
    CopyHostName(destination, hostName, sizeof hostName);

    ByteBuffer script = {0, nullptr};
    int result = FetchPacScript(connector, walk, addressHost, &script);
    if (result != RESULT_OK) {
        FreeByteBuffer(&script);
        return result;
    }
    int evaluated = EvaluatePacScript(reinterpret_cast<const char*>(script.data), script.length,
                                      url, hostName, list);
    FreeByteBuffer(&script);
    if (!evaluated)
        return FailWithText(walk.error, MSG_PAC_FAILED);
    return RESULT_OK;
}

int ChooseProxyList(const OrvistoBase& connector, const Walk& walk, ProxyList* list)
{
    const ProxySettings& proxy = walk.proxy;
    if (!proxy.useProxy) {
        if (!AppendProxyEntry(list, nullptr, nullptr))
            return FailWithText(walk.error, MSG_NO_MEMORY);
        return RESULT_OK;
    }
    if (!proxy.address || !proxy.port)
        return FailWithText(walk.error, MSG_INVALID_PARAMETER);
    char addressHost[URL_PART_SIZE];
    char addressPath[URL_PART_SIZE];
    if (!SplitUrl(proxy.address, addressHost, addressPath))
        return FailWithText(walk.error, MSG_INVALID_PARAMETER);
    if (addressPath[0] != '\0')
        return ChooseByPacScript(connector, walk, addressHost, list);
    /* A given proxy. Its host field is the address without an "http://"
     * prefix or trailing '/': with them the exchange could not resolve it. */
    if (!AppendProxyEntry(list, addressHost, proxy.port))
        return FailWithText(walk.error, MSG_NO_MEMORY);
    return RESULT_OK;
}

/* Texts longer than the record's fields are refused before the record is
 * made, so that the failure is not mistaken for a lack of memory. */
int EntryTextsFit(const ProxySettings& proxy, const char* proxyHost)
{
    return ExchangeTextsFit(proxyHost != nullptr, TextOrEmpty(proxyHost), proxy.proxyAuth,
                            TextOrEmpty(proxy.user), TextOrEmpty(proxy.password));
}

/* One entry: its own record, its own authentication rounds. */
int TryEntry(const OrvistoBase& connector, const Walk& walk, const char* proxyHost,
             const char* proxyPort)
{
    const ProxySettings& proxy = walk.proxy;
    if (!EntryTextsFit(proxy, proxyHost))
        return FailWithText(walk.error, MSG_INVALID_PARAMETER);
    ExchangeState* state = nullptr;
    if (!CreateExchangeState(connector, proxyHost != nullptr, TextOrEmpty(proxyHost),
                             proxy.proxyAuth, TextOrEmpty(proxy.user), TextOrEmpty(proxy.password),
                             &state))
        return FailWithText(walk.error, MSG_NO_MEMORY);
    /* Only the last entry's message may survive the walk. */
    ClearErrorText(walk.error);
    const char* host = proxyHost ? proxyHost : walk.road.host;
    const char* port = proxyHost ? proxyPort : walk.road.port;
    const EntryRequest request = {host, ParseTextNumber(port), walk.road.head, walk.road.body,
                                  walk.target};
    int result = RunAuthenticatedExchange(connector, state, request, walk.error);
    ReleaseExchangeState(connector, state);
    return result;
}

int WalkProxyList(const OrvistoBase& connector, const Walk& walk, const ProxyList& list)
{
    int result = RESULT_FAILED;
    for (uint32_t i = 0; i < list.count; i++) {
        result = TryEntry(connector, walk, list.hosts[i], list.ports[i]);
        if (result != RESULT_CONNECT_FAILED)
            break;
    }
    return result;
}

} // namespace

int SendViaProxies(const OrvistoBase& connector, const RoadRequest& road,
                   const ProxySettings& proxy, const BodyTarget& target, const ErrorText& error)
{
    if (!road.host || !road.head)
        return FailWithText(error, MSG_INVALID_PARAMETER);
    const Walk walk = {road, proxy, target, error};
    ProxyList list = {};
    int result = ChooseProxyList(connector, walk, &list);
    if (result == RESULT_OK)
        result = WalkProxyList(connector, walk, list);
    FreeProxyList(&list);
    return result;
}
