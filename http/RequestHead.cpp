/*
 * Formats request heads as text and joins head, authorization lines, blank line and body into one
 * block to send. The three formatters go through one bounded print, so a head is either whole or
 * reported as -1. A head ends after its last field line, which leaves room for more lines until
 * BuildRequestBytes adds the CR LF that closes it. Nothing is kept between calls.
 */
#include "http/RequestHead.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "Common/ByteBuffer.h"

namespace {

const char CRLF[] = "\r\n";

/* snprintf into a zero-filled head; its length, or -1 when it did not fit. */
int PrintHead(char* head, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

int PrintHead(char* head, const char* format, ...)
{
    memset(head, 0, REQUEST_HEAD_SIZE);
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(head, REQUEST_HEAD_SIZE, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, so 2048 is the longest accepted and 2049
    // means the last character was cut.
    return length >= 0 && length < REQUEST_HEAD_SIZE ? length : -1;
}

uint64_t LengthOf(const ByteBuffer* buffer)
{
    // A buffer with a length but no data counts as empty, so a nonzero result also means both
    // pointers can be used.
    return buffer && buffer->data ? buffer->length : 0;
}

unsigned char* Put(unsigned char* out, const void* data, size_t length)
{
    // memcpy must not be given a null pointer even for zero bytes, and absent parts arrive here as
    // null.
    if (length)
        memcpy(out, data, length);
    return out + length;
}

} // namespace

int FormatServiceHead(char* head, const char* hostField, const char* servicePath,
                      uint32_t bodyLength, const char* contentType, const char* requestId)
{
    int length = PrintHead(head,
                           "POST http://%s/%s HTTP/1.1\r\n"
                           "Accept: */*\r\n"
                           "Content-Length: %" PRIu32 "\r\n"
                           "Host: %s\r\n"
                           "Content-Transfer-Encoding: binary\r\n"
                           "Content-Type: %s\r\n",
                           hostField, servicePath, bodyLength, hostField, contentType);
    if (length < 0 || !requestId)
        return length;
    // With length 2000, room is 49: the added line may take 48 characters, since snprintf needs
    // one for the zero.
    const int room = REQUEST_HEAD_SIZE - length;
    const int more = snprintf(head + length, room, "X-Request-ID: %s\r\n", requestId);
    return more >= 0 && more < room ? length + more : -1;
}

int FormatGetHead(char* head, const char* url, const char* hostField)
{
    return PrintHead(head,
                     "GET %s HTTP/1.1\r\n"
                     "Accept: */*\r\n"
                     "Host: %s\r\n",
                     url, hostField);
}

int FormatPostHead(char* head, const char* hostField, const char* path, uint32_t bodyLength)
{
    return PrintHead(head,
                     "POST http://%s/%s HTTP/1.0\r\n"
                     "Accept: */*\r\n"
                     "Content-Length: %" PRIu32 "\r\n",
                     hostField, path, bodyLength);
}

int BuildRequestBytes(const RequestParts& parts, ByteBuffer* request)
{
    request->length = 0;
    request->data = nullptr;
    const size_t headLength = strlen(parts.head);
    const uint64_t headerLength = LengthOf(parts.header);
    const uint64_t bodyLength = LengthOf(parts.body);
    const size_t endLength = parts.bodyEnd ? strlen(parts.bodyEnd) : 0;
    // Summed in 64 bits so that two lengths near 4 GiB cannot wrap past the check below; sizeof
    // CRLF is 3 with its zero, hence the - 1.
    const uint64_t total = headLength + headerLength + (sizeof CRLF - 1) + bodyLength + endLength;
    if (total > UINT32_MAX)
        return 0;
    if (!AllocateByteBuffer(request, static_cast<uint32_t>(total)))
        return 0;
    unsigned char* out = Put(request->data, parts.head, headLength);
    out = Put(out, headerLength ? parts.header->data : nullptr, headerLength);
    out = Put(out, CRLF, sizeof CRLF - 1);
    out = Put(out, bodyLength ? parts.body->data : nullptr, bodyLength);
    Put(out, parts.bodyEnd, endLength);
    return 1;
}
