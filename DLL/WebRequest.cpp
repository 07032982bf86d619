/*
 * GET and HTTP/1.0 POST of a URL, directly or through proxies.
 *
 * Neither walks a server list or carries a request identifier. The GET line
 * repeats the URL exactly as the host gave it; the POST line is rebuilt in the
 * absolute form from the URL's host field and path, and has no Host line.
 * Whatever the scheme says, both travel as plain HTTP. Each call is timed and
 * handed to the request report, which writes failures and slow successes.
 */
#include "DLL/WebRequest.h"

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "diagnostics/RequestReport.h"
#include "http/RequestHead.h"
#include "proxy/ProxyLoop.h"
#include "proxy/SplitUrl.h"

namespace {

/* A GET goes to this port unless the URL's host field names one. */
const char GET_DEFAULT_PORT[] = "80";

/* Builds the GET head and also sends it, through the proxy walk. */
int BuildGetRequest(const OrvistoBase& connector, const char* url, const ProxySettings& proxy,
                    const BodyTarget& target, const ErrorText& error)
{
    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    if (!url || !SplitUrl(url, hostField, path))
        return FailWithText(error, MSG_INVALID_PARAMETER);

    char head[REQUEST_HEAD_SIZE];
    if (FormatGetHead(head, url, hostField) < 0)
        return FailWithText(error, MSG_INVALID_PARAMETER);

    const RoadRequest road = {hostField, path, GET_DEFAULT_PORT, head, nullptr};
    return SendViaProxies(connector, road, proxy, target, error);
}

} // namespace

int SendGetRequest(const OrvistoBase& connector, const char* url, const ProxySettings& proxy,
                   const BodyTarget& target)
{
    const ReportedRequest reported = {url, "", &proxy, nullptr};
    return RunReportedAttempt(connector, reported, [&](const ErrorText& error) {
        return BuildGetRequest(connector, url, proxy, target, error);
    });
}

int SendPostRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* url,
                    const char* port, const ProxySettings& proxy, ByteBuffer* response)
{
    const ReportedRequest reported = {url, port, &proxy, request};
    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    char head[REQUEST_HEAD_SIZE];
    if (!IsReadableBuffer(request) || !url || !SplitUrl(url, hostField, path) ||
        FormatPostHead(head, hostField, path, request->length) < 0)
        return ReportRefused(connector, reported);

    const RoadRequest road = {hostField, path, port, head, request};
    const BodyTarget target = {response, nullptr};
    return RunReportedAttempt(connector, reported, [&](const ErrorText& error) {
        return SendViaProxies(connector, road, proxy, target, error);
    });
}
