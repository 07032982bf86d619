/*
 * The bytes of every HTTP request the library sends: the heads, and the one
 * way a head, its authorization lines, the blank line and the body are
 * joined. Platform-free.
 */
#ifndef ORVISTO_REQUESTHEAD_H
#define ORVISTO_REQUESTHEAD_H

#include <stdint.h>

#include "Orvisto.h"

/* A head with its zero. 2048 bytes of text hold every head that the entry,
 * identifier and URL-part limits allow, with room to spare; a longer one
 * (a very long GET URL) is refused, never cut. */
enum { REQUEST_HEAD_SIZE = 2049 };

/*
 * Each formatter writes one head into head (REQUEST_HEAD_SIZE bytes,
 * zero-filled first), ending with the CR LF of its last header line and no
 * blank line. Returns the head's length, or -1 when it does not fit.
 */

/* A service request: HTTP/1.1 POST in the absolute form, with Host, the
 * service's Content-Type and, when requestId is not null, X-Request-ID. */
int FormatServiceHead(char* head, const char* hostField, const char* servicePath,
                      uint32_t bodyLength, const char* contentType, const char* requestId);

/* A GET of url exactly as given, with Host: the host's GET and the PAC
 * script's download. */
int FormatGetHead(char* head, const char* url, const char* hostField);

/* An HTTP/1.0 POST in the absolute form, with no Host line. */
int FormatPostHead(char* head, const char* hostField, const char* path, uint32_t bodyLength);

/* What one request is made of; header and body may be null or empty. */
struct RequestParts {
    const char* head;         /* a formatted head */
    const ByteBuffer* header; /* authorization lines, each with its CR LF */
    const ByteBuffer* body;   /* sent after the blank line */
    const char* bodyEnd;      /* sent after the body, not counted in its length; or null */
};

/* head, header, CR LF, body and bodyEnd in one new block (free it with
 * FreeByteBuffer). 1, or 0 when memory runs out or the sum would not fit a
 * ByteBuffer length (request then stays empty). */
int BuildRequestBytes(const RequestParts& parts, ByteBuffer* request);

#endif
