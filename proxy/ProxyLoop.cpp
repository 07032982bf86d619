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
#include "Common/TextNumber.h"
#include "http/ExchangeState.h"
#include "proxy/ProxyAuth.h"
#include "proxy/ProxyList.h"
#include "proxy/SplitUrl.h"

namespace {

/* The PAC download head: the GET line with the script's address, the Accept
 * line and the Host line, zero-filled; an address that does not fit is refused. */
enum { PAC_HEAD_SIZE = 2049 };

/* The URL a script sees: "http://", the host field, "/" and the path, each
 * part bounded by the URL part buffers. */
enum { PAC_URL_SIZE = 7 + (URL_PART_SIZE - 1) + 1 + (URL_PART_SIZE - 1) + 1 };

/* What one request carries through the walk, unchanged from entry to entry. */
struct Request {
    const char* host;
    const char* port;
    const char* head;
    const ByteBuffer* body;
    int proxyAuth;
    const char* proxyUser;
    const char* proxyPassword;
    ByteBuffer* response;
    const char* fileName;
    char* errorText;
    uint32_t errorCapacity;
};

int Fail(const Request& request, const char* message)
{
    SetErrorText(request.errorText, request.errorCapacity, message);
    return RESULT_FAILED;
}

const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

/* The host field without ":port": what FindProxyForURL gets as host. */
void CopyHostName(const char* hostField, char* out, size_t size)
{
    size_t length = strcspn(hostField, ":");
    if (length >= size)
        length = size - 1;
    memcpy(out, hostField, length);
    out[length] = '\0';
}

/* Downloads the script at proxyAddress directly from its own server. */
int FetchPacScript(const OrvistoBase& connector, const Request& request, const char* proxyAddress,
                   const char* addressHost, const char* proxyPort, ByteBuffer* script)
{
    char head[PAC_HEAD_SIZE];
    memset(head, 0, sizeof head);
    int length = snprintf(head, sizeof head, "GET %s HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\n",
                          proxyAddress, addressHost);
    if (length < 0 || length >= static_cast<int>(sizeof head))
        return Fail(request, MSG_INVALID_PARAMETER);
    return SendViaProxies(connector, addressHost, "", proxyPort, head, nullptr, 0, nullptr, nullptr,
                          0, nullptr, nullptr, script, nullptr, request.errorText,
                          request.errorCapacity);
}

/* Fetches and runs the script; on success *list holds its answer. */
int ChooseByPacScript(const OrvistoBase& connector, const Request& request, const char* path,
                      const char* proxyAddress, const char* addressHost, const char* proxyPort,
                      ProxyList* list)
{
    char destination[URL_PART_SIZE];
    if (!SplitUrl(request.host, destination, nullptr) || strlen(path) >= URL_PART_SIZE)
        return Fail(request, MSG_INVALID_PARAMETER);
    /* Browsers give scripts the whole URL and the bare host name; shared
     * corporate scripts are written for that. */
    char url[PAC_URL_SIZE];
    snprintf(url, sizeof url, "http://%s/%s", destination, path);
    char hostName[URL_PART_SIZE];
    CopyHostName(destination, hostName, sizeof hostName);

    ByteBuffer script = {0, nullptr};
    int result = FetchPacScript(connector, request, proxyAddress, addressHost, proxyPort, &script);
    if (result != RESULT_OK) {
        FreeByteBuffer(&script);
        return result;
    }
    int evaluated = EvaluatePacScript(reinterpret_cast<const char*>(script.data), script.length,
                                      url, hostName, list);
    FreeByteBuffer(&script);
    if (!evaluated)
        return Fail(request, MSG_PAC_FAILED);
    return RESULT_OK;
}

int ChooseProxyList(const OrvistoBase& connector, const Request& request, const char* path,
                    int useProxy, const char* proxyAddress, const char* proxyPort, ProxyList* list)
{
    if (!useProxy) {
        if (!AppendProxyEntry(list, nullptr, nullptr))
            return Fail(request, MSG_NO_MEMORY);
        return RESULT_OK;
    }
    if (!proxyAddress || !proxyPort)
        return Fail(request, MSG_INVALID_PARAMETER);
    char addressHost[URL_PART_SIZE];
    char addressPath[URL_PART_SIZE];
    if (!SplitUrl(proxyAddress, addressHost, addressPath))
        return Fail(request, MSG_INVALID_PARAMETER);
    if (addressPath[0] != '\0')
        return ChooseByPacScript(connector, request, path, proxyAddress, addressHost, proxyPort,
                                 list);
    /* A given proxy. Its host field is the address without an "http://"
     * prefix or trailing '/': with them the exchange could not resolve it. */
    if (!AppendProxyEntry(list, addressHost, proxyPort))
        return Fail(request, MSG_NO_MEMORY);
    return RESULT_OK;
}

/* Texts longer than the record's fields are refused before the record is
 * made, so that the failure is not mistaken for a lack of memory. */
int EntryTextsFit(const Request& request, const char* proxyHost)
{
    return ExchangeTextsFit(proxyHost != nullptr, TextOrEmpty(proxyHost), request.proxyAuth,
                            TextOrEmpty(request.proxyUser), TextOrEmpty(request.proxyPassword));
}

/* One entry: its own record, its own authentication rounds. */
int TryEntry(const OrvistoBase& connector, const Request& request, const char* proxyHost,
             const char* proxyPort)
{
    if (!EntryTextsFit(request, proxyHost))
        return Fail(request, MSG_INVALID_PARAMETER);
    ExchangeState* state = nullptr;
    if (!CreateExchangeState(connector, proxyHost != nullptr, TextOrEmpty(proxyHost),
                             request.proxyAuth, TextOrEmpty(request.proxyUser),
                             TextOrEmpty(request.proxyPassword), &state))
        return Fail(request, MSG_NO_MEMORY);
    /* Only the last entry's message may survive the walk. */
    if (request.errorText && request.errorCapacity)
        request.errorText[0] = '\0';
    const char* host = proxyHost ? proxyHost : request.host;
    const char* port = proxyHost ? proxyPort : request.port;
    int result = RunAuthenticatedExchange(
        connector, state, host, ParseTextNumber(port), request.head, request.body, request.response,
        request.fileName, request.errorText, request.errorCapacity);
    ReleaseExchangeState(connector, state);
    return result;
}

int WalkProxyList(const OrvistoBase& connector, const Request& request, const ProxyList& list)
{
    int result = RESULT_FAILED;
    for (uint32_t i = 0; i < list.count; i++) {
        result = TryEntry(connector, request, list.hosts[i], list.ports[i]);
        if (result != RESULT_CONNECT_FAILED)
            break;
    }
    return result;
}

} // namespace

int SendViaProxies(const OrvistoBase& connector, const char* host, const char* path,
                   const char* port, const char* head, const ByteBuffer* body, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                   const char* fileName, char* errorText, uint32_t errorCapacity)
{
    Request request = {host,          port,     head,     body,      proxyAuth,    proxyUser,
                       proxyPassword, response, fileName, errorText, errorCapacity};
    if (!host || !head)
        return Fail(request, MSG_INVALID_PARAMETER);
    ProxyList list = {};
    int result = ChooseProxyList(connector, request, TextOrEmpty(path), useProxy, proxyAddress,
                                 proxyPort, &list);
    if (result == RESULT_OK)
        result = WalkProxyList(connector, request, list);
    FreeProxyList(&list);
    return result;
}
