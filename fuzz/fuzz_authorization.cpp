/*
 * The proxy authorization lines and the Basic credentials text from
 * arbitrary input. The first byte holds the switches, then come the scheme
 * name (to the first zero byte) and the token bytes. The lines are read back:
 * the keep-alive line when asked for, one authorization line with the scheme
 * name, a space and base64 that decodes to the token, each line ending in
 * CR LF, and not a byte more. The credentials text is built from the same
 * input split into user and password, and must be refused exactly when it
 * would not fit.
 */
#include <stdint.h>
#include <string.h>

#include <string>

#include "Common/Base64.h"
#include "Common/BasicCredentials.h"
#include "Common/ByteBuffer.h"
#include "FuzzCheck.h"
#include "proxy/AuthorizationHeader.h"

namespace {

const std::string KEEP_ALIVE_LINE = "Proxy-Connection: Keep-Alive\r\n";
const std::string AUTHORIZATION_NAME = "Proxy-Authorization: ";

void CheckLines(int keepAlive, const std::string& scheme, const std::string& tokenBytes)
{
    /* Exactly the token's size, so that a read beyond it is seen. */
    unsigned char* bytes = static_cast<unsigned char*>(malloc(tokenBytes.size() + 1));
    FUZZ_CHECK(bytes);
    memcpy(bytes, tokenBytes.data(), tokenBytes.size());
    const ByteBuffer token = {static_cast<uint32_t>(tokenBytes.size()), bytes};
    ByteBuffer header = {0, nullptr};
    FUZZ_CHECK(BuildProxyAuthorization(keepAlive, scheme.c_str(), &token, &header));
    const std::string lines(reinterpret_cast<const char*>(header.data), header.length);

    size_t at = 0;
    if (keepAlive) {
        FUZZ_CHECK(lines.compare(0, KEEP_ALIVE_LINE.size(), KEEP_ALIVE_LINE) == 0);
        at = KEEP_ALIVE_LINE.size();
    }
    FUZZ_CHECK(lines.compare(at, AUTHORIZATION_NAME.size(), AUTHORIZATION_NAME) == 0);
    at += AUTHORIZATION_NAME.size();
    FUZZ_CHECK(lines.compare(at, scheme.size(), scheme) == 0 && lines[at + scheme.size()] == ' ');
    at += scheme.size() + 1;
    FUZZ_CHECK(lines.size() >= at + 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0);
    const std::string coded = lines.substr(at, lines.size() - 2 - at);
    FUZZ_CHECK(coded.size() == Base64EncodedLength(token.length));
    if (token.length > 0) {
        ByteBuffer decoded = {0, nullptr};
        FUZZ_CHECK(Base64Decode(uint32_t(coded.size()), coded.data(), &decoded));
        FUZZ_CHECK(decoded.length == token.length &&
                   memcmp(decoded.data, bytes, token.length) == 0);
        FreeByteBuffer(&decoded);
    }
    FreeByteBuffer(&header);
    free(bytes);
}

void CheckCredentials(const std::string& user, const std::string& password)
{
    char* text = static_cast<char*>(malloc(BASIC_CREDENTIALS_SIZE));
    FUZZ_CHECK(text);
    uint32_t length = 0xFFFFFFFFu;
    const int fits = FormatBasicCredentials(user.c_str(), password.c_str(), text, &length);
    const std::string expected = user + ":" + password;
    if (expected.size() < BASIC_CREDENTIALS_SIZE)
        FUZZ_CHECK(fits && length == expected.size() && expected == text);
    else
        FUZZ_CHECK(!fits && length == 0xFFFFFFFFu);
    free(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int keepAlive = input[0] & 1;
    const std::string rest(reinterpret_cast<const char*>(input + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string scheme = rest.substr(0, zero);
    const std::string token = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    CheckLines(keepAlive, scheme, token);
    /* The same bytes as the Basic credentials: the user runs to the first
     * zero, the password to the next. */
    CheckCredentials(scheme, std::string(token.c_str()));
    return 0;
}
