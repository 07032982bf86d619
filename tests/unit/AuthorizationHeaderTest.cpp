// The authorization lines of one attempt, as each scheme's token goes out.
#include <gtest/gtest.h>

#include <string>

#include "Common/ByteBuffer.h"
#include "TestText.h"
#include "proxy/AuthorizationHeader.h"

TEST(AuthorizationHeader, FormatsExactLines)
{
    struct Case {
        int keepAlive;
        const char* scheme;
        std::string token;
        const char* lines;
    };
    const Case cases[] = {
        {0, "Basic", "bob:right", "Proxy-Authorization: Basic Ym9iOnJpZ2h0\r\n"},
        {1, "NTLM", std::string("\x01\x02\x03\x04", 4),
         "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: NTLM AQIDBA==\r\n"},
        {0, "Negotiate", "ab", "Proxy-Authorization: Negotiate YWI=\r\n"},
        /* An empty token still gets the space after the name. */
        {0, "Negotiate", "", "Proxy-Authorization: Negotiate \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string token = c.token;
        ByteBuffer input = {static_cast<uint32_t>(token.size()),
                            reinterpret_cast<unsigned char*>(&token[0])};
        ByteBuffer header = {0, nullptr};
        ASSERT_EQ(1, BuildProxyAuthorization(c.keepAlive, c.scheme, &input, &header));
        EXPECT_EQ(c.lines, BufferText(header));
        FreeByteBuffer(&header);
    }
}
