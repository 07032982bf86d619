#include <gtest/gtest.h>

#include <string>

#include "Common/CredentialMask.h"
#include "Orvisto.h"

namespace {

/* base64 of "bob:right", of "right" and of "bob:" (empty password). */
const char BOB_RIGHT[] = "Ym9iOnJpZ2h0";
const char RIGHT_CODED[] = "cmlnaHQ=";
const char BOB_EMPTY[] = "Ym9iOg==";

const uint32_t NO_LIMIT = 1u << 20;

std::string Mask(const std::string& data, const char* user, const char* password,
                 uint32_t limit = NO_LIMIT, const std::string& request = "")
{
    ByteBuffer sent = {static_cast<uint32_t>(request.size()),
                       reinterpret_cast<unsigned char*>(const_cast<char*>(request.data()))};
    MaskSecrets secrets = {user, password, &sent};
    ByteBuffer out = {0, nullptr};
    const bool any = user || password || !request.empty();
    EXPECT_EQ(1, MaskCredentials(reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<uint32_t>(data.size()), any ? &secrets : nullptr,
                                 limit, &out));
    std::string masked(reinterpret_cast<const char*>(out.data), out.length);
    WipeAndFreeByteBuffer(&out);
    EXPECT_EQ(nullptr, out.data);
    return masked;
}

struct MaskCase {
    const char* what;
    std::string input;
    const char* user;
    const char* password;
    std::string expected;
};

const std::string M = MASK_MARKER;

} // namespace

TEST(CredentialMask, HidesFieldValuesAndSecrets)
{
    const MaskCase cases[] = {
        {"no secret, no field: unchanged", "HTTP/1.1 502 Bad Gateway\r\nX: y\r\n\r\nbody", "bob",
         "right", "HTTP/1.1 502 Bad Gateway\r\nX: y\r\n\r\nbody"},
        {"no secrets given: unchanged", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", nullptr, nullptr,
         "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"empty input", "", "bob", "right", ""},
        {"Basic field value, scheme kept",
         "GET / HTTP/1.1\r\nProxy-Authorization: Basic Ym9iOnJpZ2h0\r\nHost: a\r\n\r\n", nullptr,
         nullptr, "GET / HTTP/1.1\r\nProxy-Authorization: Basic " + M + "\r\nHost: a\r\n\r\n"},
        {"lower-case names, blanks before the colon, LF lines",
         "proxy-authorization : NTLM TlRMTVNTUAAB\nauthorization:\tNegotiate YIIC\nx", nullptr,
         nullptr, "proxy-authorization : NTLM " + M + "\nauthorization:\tNegotiate " + M + "\nx"},
        {"folded value hidden to its last line",
         "Authorization: Basic Ym9i\r\n OnJp\r\n\tZ2h0\r\nNext: 1\r\n", nullptr, nullptr,
         "Authorization: Basic " + M + "\r\nNext: 1\r\n"},
        {"value with no scheme word hidden whole", "Authorization: Ym9iOnJpZ2h0\r\n", nullptr,
         nullptr, "Authorization: " + M + "\r\n"},
        {"a value that runs to the end of the bytes",
         "<pre>Proxy-Authorization: Digest x=\"1\", y=2", nullptr, nullptr,
         "<pre>Proxy-Authorization: Digest " + M},
        {"a field name without a colon is no field", "Authorization required for Basic tokens",
         nullptr, nullptr, "Authorization required for Basic tokens"},
        {"credentials at the start", std::string(BOB_RIGHT) + " was sent", "bob", "right",
         M + " was sent"},
        {"password at the end", "your password is right", "bob", "right", "your password is " + M},
        {"several occurrences of each form",
         std::string("right/") + BOB_RIGHT + "/" + RIGHT_CODED + "/right-right", "bob", "right",
         M + "/" + M + "/" + M + "/" + M + "-" + M},
        {"a secret inside a field name is still hidden", "Proxy-Authorization: Basic zz\r\n", "u",
         "Auth", "Proxy-" + M + "orization: Basic " + M + "\r\n"},
        {"empty password: only the base64 of \"user:\"",
         std::string("Basic ") + BOB_EMPTY + " and bob", "bob", "", "Basic " + M + " and bob"},
        {"binary bytes around a secret",
         std::string("\0\xff"
                     "right\0",
                     8),
         "bob", "right", std::string("\0\xff", 2) + M + std::string("\0", 1)},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(c.expected, Mask(c.input, c.user, c.password)) << c.what;
}

/* Whatever the limit, the output is the start of the masking of all the
 * bytes: a secret or value cut by the limit shows at most a part of the
 * marker, never a part of itself. */
TEST(CredentialMask, LimitCutsTheMaskedFormNotTheSecret)
{
    const std::string input = std::string("HTTP/1.1 407 x\r\nEcho: ") + BOB_RIGHT +
                              "\r\nProxy-Authorization: Basic " + BOB_RIGHT + "\r\n\r\nright";
    const std::string whole = Mask(input, "bob", "right");
    ASSERT_EQ("HTTP/1.1 407 x\r\nEcho: " + M + "\r\nProxy-Authorization: Basic " + M + "\r\n\r\n" +
                  M,
              whole);
    for (uint32_t limit = 0; limit <= whole.size() + 2; limit++) {
        const std::string cut = Mask(input, "bob", "right", limit);
        EXPECT_EQ(whole.substr(0, limit), cut) << "limit " << limit;
    }
}

/* A value far longer than what shows is still recognised from its start,
 * and the walk ends when the output is full. */
TEST(CredentialMask, LongValueBehindTheLimit)
{
    const std::string token(1 << 20, 'A');
    const std::string input = "Proxy-Authorization: NTLM " + token + "\r\nafter";
    EXPECT_EQ("Proxy-Authorization: NTLM " + M + "\r\naf",
              Mask(input, nullptr, nullptr, 26 + MASK_MARKER_LENGTH + 4));
    EXPECT_EQ("Proxy-Authorization: NTLM " + M + "\r\nafter", Mask(input, nullptr, nullptr));
}

/* A peer may quote a token without its field name: the values the request
 * carried in its head are secrets of their own; its body is not searched. */
TEST(CredentialMask, RequestValuesAreSecrets)
{
    const std::string request = "GET http://a/ HTTP/1.1\r\nProxy-Connection: Keep-Alive\r\n"
                                "Proxy-Authorization: NTLM TlRMTVNTUAABAAAAB4IIog==\r\n"
                                "authorization: Negotiate YIIFzgYGKwYBBQUCoIIF\r\n\r\n"
                                "Authorization: Basic Ym9keQ==\r\n";
    EXPECT_EQ("token " + M + ", " + M + "; Ym9keQ==",
              Mask("token TlRMTVNTUAABAAAAB4IIog==, YIIFzgYGKwYBBQUCoIIF; Ym9keQ==", nullptr,
                   nullptr, NO_LIMIT, request));
}

/* Without a record the password is known only from the request's Basic
 * value: a peer that quotes the credentials decoded must not show it. */
TEST(CredentialMask, PasswordInsideARequestBasicValue)
{
    const std::string basicFirst =
        std::string("GET / HTTP/1.1\r\nAuthorization:  basic  ") + BOB_RIGHT + "\r\n\r\n";
    EXPECT_EQ("user bob:" + M + " (" + M + ")",
              Mask(std::string("user bob:right (") + BOB_RIGHT + ")", nullptr, nullptr, NO_LIMIT,
                   basicFirst));
    /* A password with a colon: the user ends at the first one. */
    EXPECT_EQ("bob:" + M, Mask("bob:ri:ght", nullptr, nullptr, NO_LIMIT,
                               "X\r\nAuthorization: Basic Ym9iOnJpOmdodA==\r\n\r\n"));
    /* Not Basic, or not base64 of a pair: only the value itself. */
    EXPECT_EQ("bob:right " + M,
              Mask(std::string("bob:right ") + BOB_RIGHT, nullptr, nullptr, NO_LIMIT,
                   std::string("X\r\nAuthorization: Bearer ") + BOB_RIGHT + "\r\n\r\n"));
    EXPECT_EQ("right " + M, Mask("right cmlnaHQ=", nullptr, nullptr, NO_LIMIT,
                                 "X\r\nAuthorization: Basic cmlnaHQ=\r\n\r\n"));
}
