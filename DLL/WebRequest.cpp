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

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "diagnostics/RequestReport.h"
#include "diagnostics/RequestTimer.h"
#include "proxy/ProxyLoop.h"
#include "proxy/SplitUrl.h"

namespace {

/* The head, with its zero. A GET head holds the whole URL, so a long URL
 * can exceed it; such a request is refused, not cut. */
enum { WEB_HEAD_SIZE = 2049 };

/* A GET goes to this port unless the URL's host field names one. */
const char GET_DEFAULT_PORT[] = "80";

int Refuse(char* errorText, uint32_t errorCapacity)
{
    SetErrorText(errorText, errorCapacity, MSG_INVALID_PARAMETER);
    return RESULT_FAILED;
}

/* snprintf's length says whether it fitted; head is zero-filled first. */
bool Fits(int length)
{
    return length >= 0 && length < WEB_HEAD_SIZE;
}

int FormatGetHead(char* head, const char* url, const char* hostField)
{
    memset(head, 0, WEB_HEAD_SIZE);
    return Fits(snprintf(head, WEB_HEAD_SIZE,
                         "GET %s HTTP/1.1\r\n"
                         "Accept: */*\r\n"
                         "Host: %s\r\n",
                         url, hostField));
}

int FormatPostHead(char* head, const char* hostField, const char* path, uint32_t bodyLength)
{
    memset(head, 0, WEB_HEAD_SIZE);
    return Fits(snprintf(head, WEB_HEAD_SIZE,
                         "POST http://%s/%s HTTP/1.0\r\n"
                         "Accept: */*\r\n"
                         "Content-Length: %" PRIu32 "\r\n",
                         hostField, path, bodyLength));
}

} // namespace

int SendGetRequest(const OrvistoBase& connector, const char* url, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                   const char* fileName)
{
    char errorText[ERROR_TEXT_CAPACITY];
    memset(errorText, 0, sizeof errorText);

    RequestTimer timer;
    StartRequestTimer(&timer);
    int result =
        BuildGetRequest(connector, url, useProxy, proxyAddress, proxyPort, proxyAuth, proxyUser,
                        proxyPassword, response, fileName, errorText, ERROR_TEXT_CAPACITY);
    uint32_t elapsed = StopRequestTimer(&timer);

    ReportRequest(connector, static_cast<uint32_t>(result), errorText, url, "", useProxy,
                  proxyAddress, proxyPort, proxyAuth, proxyUser, nullptr, elapsed);
    return result;
}

int BuildGetRequest(const OrvistoBase& connector, const char* url, int useProxy,
                    const char* proxyAddress, const char* proxyPort, int proxyAuth,
                    const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                    const char* fileName, char* errorText, uint32_t errorCapacity)
{
    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    if (!url || !SplitUrl(url, hostField, path))
        return Refuse(errorText, errorCapacity);

    char head[WEB_HEAD_SIZE];
    if (!FormatGetHead(head, url, hostField))
        return Refuse(errorText, errorCapacity);

    return SendViaProxies(connector, hostField, path, GET_DEFAULT_PORT, head, nullptr, useProxy,
                          proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword, response,
                          fileName, errorText, errorCapacity);
}

int SendPostRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* url,
                    const char* port, int useProxy, const char* proxyAddress, const char* proxyPort,
                    int proxyAuth, const char* proxyUser, const char* proxyPassword,
                    ByteBuffer* response)
{
    char errorText[ERROR_TEXT_CAPACITY];
    memset(errorText, 0, sizeof errorText);

    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    char head[WEB_HEAD_SIZE];
    int result;
    uint32_t elapsed = 0;
    if (!IsReadableBuffer(request) || !url || !SplitUrl(url, hostField, path) ||
        !FormatPostHead(head, hostField, path, request->length)) {
        /* Refused before anything was sent: reported with no time spent. */
        result = Refuse(errorText, ERROR_TEXT_CAPACITY);
    } else {
        RequestTimer timer;
        StartRequestTimer(&timer);
        result = SendViaProxies(connector, hostField, path, port, head, request, useProxy,
                                proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword,
                                response, nullptr, errorText, ERROR_TEXT_CAPACITY);
        elapsed = StopRequestTimer(&timer);
    }

    ReportRequest(connector, static_cast<uint32_t>(result), errorText, url, port, useProxy,
                  proxyAddress, proxyPort, proxyAuth, proxyUser, request, elapsed, proxyPassword);
    return result;
}
