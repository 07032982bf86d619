/*
 * The direct HTTP/1.0 post: one request built in one buffer and handed
 * straight to the exchange engine, with no proxy and no authentication:
 *
 *   POST http://<host>/<path> HTTP/1.0
 *   Accept: <any media type>
 *   Content-Length: <body length>
 *   <blank line>
 *   <body> CR LF
 *
 * The final CR LF is not counted in Content-Length; servers that read by
 * Content-Length leave it unread.
 */
#include "DLL/DirectPost.h"

#include <stdio.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/LineBreaks.h"
#include "Common/Messages.h"
#include "Common/TextNumber.h"
#include "diagnostics/RequestReport.h"
#include "diagnostics/RequestTimer.h"
#include "http/HttpExchange.h"

namespace {

/* The head, with its zero: 2048 bytes of text at most. */
enum { DIRECT_HEAD_SIZE = 2049 };

const char DIRECT_HEAD_FORMAT[] = "POST http://%s/%s HTTP/1.0\r\n"
                                  "Accept: */*\r\n"
                                  "Content-Length: %u\r\n"
                                  "\r\n";

const char BODY_END[] = "\r\n";

/* Formats the head into head; its length, or -1 when it does not fit. */
int FormatDirectHead(char* head, const char* host, const char* path, uint32_t bodyLength)
{
    memset(head, 0, DIRECT_HEAD_SIZE);
    const int length = snprintf(head, DIRECT_HEAD_SIZE, DIRECT_HEAD_FORMAT, host, path, bodyLength);
    if (length < 0 || length >= DIRECT_HEAD_SIZE)
        return -1;
    return length;
}

/* head, body and the final CR LF in one new block. 1, or 0 when memory runs
 * out or the sum does not fit a ByteBuffer length. */
int BuildDirectRequest(const char* head, uint32_t headLength, const ByteBuffer* body,
                       ByteBuffer* request)
{
    const uint32_t bodyLength = body ? body->length : 0;
    const uint64_t total = static_cast<uint64_t>(headLength) + bodyLength + (sizeof BODY_END - 1);
    if (total > UINT32_MAX)
        return 0;
    if (!AllocateByteBuffer(request, static_cast<uint32_t>(total)))
        return 0;
    memcpy(request->data, head, headLength);
    if (bodyLength)
        memcpy(request->data + headLength, body->data, bodyLength);
    memcpy(request->data + headLength + bodyLength, BODY_END, sizeof BODY_END - 1);
    return 1;
}

} // namespace

/*
 * path      the request path without its leading '/'
 * request   the body to post
 * host      the server; a ":port" in it wins over port
 * port      the port as decimal text
 * response  receives the body of a 2xx answer
 *
 * Returns the exchange engine's result; 1 without a report when the request
 * buffer cannot be had.
 */
int SendPostRequestDirect(const OrvistoBase& connector, const char* path, const ByteBuffer* request,
                          const char* host, const char* port, ByteBuffer* response)
{
    char errorText[ERROR_TEXT_CAPACITY];
    memset(errorText, 0, sizeof errorText);
    if (!host)
        host = "";
    if (!path)
        path = "";
    const uint32_t bodyLength = request ? request->length : 0;
    ByteBuffer built = {0, nullptr};

    char head[DIRECT_HEAD_SIZE];
    const int headLength = FormatDirectHead(head, host, path, bodyLength);
    const bool oneLine = !TextHoldsLineBreak(host) && !TextHoldsLineBreak(path);
    if (headLength < 0 || !oneLine || (request && !IsReadableBuffer(request))) {
        /* Reported like any failure; with no request built, the report
         * carries the body the host gave. */
        SetErrorText(errorText, sizeof errorText, MSG_INVALID_PARAMETER);
        ReportRequest(connector, RESULT_FAILED, errorText, host, port, 0, nullptr, nullptr, 0,
                      nullptr, request, 0);
        return RESULT_FAILED;
    }
    if (!BuildDirectRequest(head, static_cast<uint32_t>(headLength), request, &built))
        return RESULT_FAILED;

    RequestTimer timer;
    StartRequestTimer(&timer);
    const int result = HttpExchange(connector, host, ParseTextNumber(port), &built, response,
                                    nullptr, nullptr, nullptr, errorText, sizeof errorText);
    const uint32_t elapsed = StopRequestTimer(&timer);

    ReportRequest(connector, static_cast<uint32_t>(result), errorText, host, port, 0, nullptr,
                  nullptr, 0, nullptr, &built, elapsed);
    FreeByteBuffer(&built);
    return result;
}
