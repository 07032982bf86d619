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

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/LineBreaks.h"
#include "Common/Messages.h"
#include "Common/TextNumber.h"
#include "Common/TextOrEmpty.h"
#include "diagnostics/RequestReport.h"
#include "http/HttpExchange.h"
#include "http/RequestHead.h"

namespace {

/* Sent after the body; servers that read by Content-Length leave it unread. */
const char BODY_END[] = "\r\n";

/* This head is measured with its blank line: the whole head must fit the
 * head buffer. */
bool FitsWithBlankLine(int headLength)
{
    return headLength >= 0 && headLength + 2 < REQUEST_HEAD_SIZE;
}

} // namespace

int SendPostRequestDirect(const OrvistoBase& connector, const char* path, const ByteBuffer* request,
                          const char* host, const char* port, ByteBuffer* response)
{
    host = TextOrEmpty(host);
    path = TextOrEmpty(path);
    const uint32_t bodyLength = request ? request->length : 0;

    char head[REQUEST_HEAD_SIZE];
    const bool oneLine = !TextHoldsLineBreak(host) && !TextHoldsLineBreak(path);
    if (!FitsWithBlankLine(FormatPostHead(head, host, path, bodyLength)) || !oneLine ||
        (request && !IsReadableBuffer(request))) {
        /* With no request built, the report carries the body the host gave. */
        const ReportedRequest refused = {host, port, nullptr, request};
        return ReportRefused(connector, refused);
    }
    ByteBuffer built = {0, nullptr};
    const RequestParts parts = {head, nullptr, request, BODY_END};
    if (!BuildRequestBytes(parts, &built))
        return RESULT_FAILED;

    const ReportedRequest reported = {host, port, nullptr, &built};
    const ExchangeCall call = {host, ParseTextNumber(port), &built, {response, nullptr}};
    const int result = RunReportedAttempt(connector, reported, [&](const ErrorText& error) {
        return HttpExchange(connector, call, nullptr, nullptr, error);
    });
    FreeByteBuffer(&built);
    return result;
}
