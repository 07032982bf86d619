/*
 * Builds a proxy's authorization lines in one exactly sized buffer. The total is summed first,
 * then a single moving pointer places the parts in the same order, so both must change together.
 */
#include "proxy/AuthorizationHeader.h"

#include <stdio.h>
#include <string.h>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"

namespace {

/* "Proxy-Connection: Keep-Alive" CR LF */
const char KEEP_ALIVE_LINE[] = "Proxy-Connection: Keep-Alive\r\n";
/* "Proxy-Authorization: " before the scheme name */
const char AUTHORIZATION_NAME[] = "Proxy-Authorization: ";
const char CRLF[] = "\r\n";
} // namespace

int BuildProxyAuthorization(int keepAlive, const char* schemeName, const ByteBuffer* token,
                            ByteBuffer* header)
{
    header->length = 0;
    header->data = nullptr;
    // Summed in 64 bits so that the check against UINT32_MAX sees the true total. "NTLM" with a
    // 3-byte token and no keep-alive line takes 21 + 4 + 1 + 4 + 2 = 32 bytes.
    const uint64_t keepLength = keepAlive ? sizeof KEEP_ALIVE_LINE - 1 : 0;
    const uint64_t nameLength = strlen(schemeName);
    const uint64_t codedLength = Base64EncodedLength(token->length);
    const uint64_t total = keepLength + (sizeof AUTHORIZATION_NAME - 1) + nameLength + 1 +
                           codedLength + (sizeof CRLF - 1);
    /* A token so long that its base64 does not fit a 32-bit length. */
    if (token->length > BASE64_MAX_INPUT || total > UINT32_MAX)
        return 0;
    if (!AllocateByteBuffer(header, static_cast<uint32_t>(total)))
        return 0;

    unsigned char* out = header->data;
    memcpy(out, KEEP_ALIVE_LINE, keepLength);
    out += keepLength;
    memcpy(out, AUTHORIZATION_NAME, sizeof AUTHORIZATION_NAME - 1);
    out += sizeof AUTHORIZATION_NAME - 1;
    memcpy(out, schemeName, nameLength);
    out += nameLength;
    *out++ = ' ';
    // A view into header's own buffer, never to be freed separately. The pointer then advances by
    // the computed codedLength, not by coded.length.
    ByteBuffer coded = {0, out};
    Base64Encode(token, &coded);
    out += codedLength;
    memcpy(out, CRLF, sizeof CRLF - 1);
    return 1;
}
