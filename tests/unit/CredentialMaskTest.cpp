#include <gtest/gtest.h>

#include <string>

#include "Common/CredentialMask.h"
#include "Common/Wipe.h"
#include "Orvisto.h"
#include "PlainBase64.h"
#include "SecretSearch.h"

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
    EXPECT_EQ("user " + M + ", " + M + " (" + M + ")",
              Mask(std::string("user bob:right, right (") + BOB_RIGHT + ")", nullptr, nullptr,
                   NO_LIMIT, basicFirst));
    /* A password with a colon: the user ends at the first one. */
    EXPECT_EQ(M + " / ght", Mask("ri:ght / ght", nullptr, nullptr, NO_LIMIT,
                                 "X\r\nAuthorization: Basic Ym9iOnJpOmdodA==\r\n\r\n"));
    /* Not Basic, or not base64 of a pair: only the value itself. */
    EXPECT_EQ("bob:right " + M,
              Mask(std::string("bob:right ") + BOB_RIGHT, nullptr, nullptr, NO_LIMIT,
                   std::string("X\r\nAuthorization: Bearer ") + BOB_RIGHT + "\r\n\r\n"));
    EXPECT_EQ("right " + M, Mask("right cmlnaHQ=", nullptr, nullptr, NO_LIMIT,
                                 "X\r\nAuthorization: Basic cmlnaHQ=\r\n\r\n"));
}

namespace {

/* The credentials of the forms' tables; their base64 is
 * "Ym9iOlBhJCR3MHJkLys/eA==", with both of the characters that the two
 * alphabets write differently. */
const char FORM_USER[] = "bob";
const char FORM_PASSWORD[] = "Pa$$w0rd/+?x";
const std::string FORM_CREDENTIALS = "bob:Pa$$w0rd/+?x";

/* The base64 of prefix + secret + suffix with the characters that the
 * secret decides, wholly or in part, replaced by the marker. */
std::string CodedWithSecretHidden(const std::string& prefix, const std::string& secret,
                                  const std::string& suffix)
{
    const std::string coded = PlainBase64(prefix + secret + suffix);
    const size_t first = 8 * prefix.size() / 6;
    size_t end = (8 * (prefix.size() + secret.size()) + 5) / 6;
    while (end < coded.size() && coded[end] == '=')
        end++;
    return coded.substr(0, first) + M + coded.substr(end);
}

struct ShownCase {
    const char* what;
    std::string shown;
    std::string masked;
};

} // namespace

/* Every form that decodes to the credentials in one ordinary step is
 * hidden whole, with the text around it left as it was. */
TEST(CredentialMask, HidesEveryOrdinaryFormOfTheCredentials)
{
    const std::string coded = PlainBase64(FORM_CREDENTIALS);
    ASSERT_EQ("Ym9iOlBhJCR3MHJkLys/eA==", coded);
    const std::string password = FORM_PASSWORD;
    const ShownCase cases[] = {
        {"the password", "pw=" + password + ";", "pw=" + M + ";"},
        {"user:password", "decoded: " + FORM_CREDENTIALS + "\r\n", "decoded: " + M + "\r\n"},
        {"base64", "token " + coded + " end", "token " + M + " end"},
        {"base64 without padding", "token " + WithoutPadding(coded) + " end",
         "token " + M + " end"},
        {"base64url", "t=" + UrlSafeBase64(coded) + "&", "t=" + M + "&"},
        {"base64url without padding", "t=" + WithoutPadding(UrlSafeBase64(coded)) + "&",
         "t=" + M + "&"},
        {"base64 in lines of 4", "b64:\r\n" + Wrapped(coded, 4, "\r\n") + "\r\nend",
         "b64:\r\n" + M + "\r\nend"},
        {"base64 with spaces inside", "[" + Wrapped(coded, 4, " ") + "]", "[" + M + "]"},
        {"base64 split over a folded line",
         "X-Echo: " + Wrapped(coded, 12, "\r\n ") + "\r\nNext: 1", "X-Echo: " + M + "\r\nNext: 1"},
        {"the header value percent-encoded", "q=Basic%20" + UrlQuoted(coded) + "&r",
         "q=Basic%20" + M + "&r"},
        {"percent-encoded in lower-case hex", "q=Basic%20" + UrlQuoted(coded, true) + "&r",
         "q=Basic%20" + M + "&r"},
        {"only the password percent-encoded", "u=bob:" + UrlQuoted(password) + "&", "u=" + M + "&"},
        {"every byte percent-encoded", "<" + PercentEncodeAll(FORM_CREDENTIALS, true) + ">",
         "<" + M + ">"},
        {"the password split over a folded line", "X: Pa$$\r\n\tw0rd/+?x\r\n", "X: " + M + "\r\n"},
        {"UTF-16LE of the base64", "<" + Utf16(coded) + ">", "<" + M + ">"},
        {"UTF-16BE of the password", Utf16("p " + password + " q", true),
         Utf16("p ", true) + M + Utf16(" q", true)},
        /* Read from one byte earlier, UTF-16LE is UTF-16BE: the marker
         * stands one byte early. */
        {"UTF-16LE of the percent-encoded value", Utf16("Basic%20" + UrlQuoted(coded)),
         Utf16("Basic%20").substr(0, 15) + M + std::string(1, '\0')},
        {"UTF-16BE of base64 in lines of 4", Utf16(Wrapped(coded, 4, "\r\n"), true) + "!", M + "!"},
        {"inside the base64 of a text, at each place of a group",
         PlainBase64("G" + FORM_CREDENTIALS + "\r\n"),
         CodedWithSecretHidden("G", FORM_CREDENTIALS, "\r\n")},
        {"the same, one byte further", PlainBase64("GE" + FORM_CREDENTIALS + "\r\n"),
         CodedWithSecretHidden("GE", FORM_CREDENTIALS, "\r\n")},
        {"the same, in step with the groups", PlainBase64("GET" + FORM_CREDENTIALS),
         CodedWithSecretHidden("GET", FORM_CREDENTIALS, "")},
    };
    for (const ShownCase& c : cases)
        EXPECT_EQ(c.masked, Mask(c.shown, FORM_USER, FORM_PASSWORD)) << c.what;

    /* A space may be written '+' in a form's query. */
    EXPECT_EQ("p=" + M + "&", Mask("p=open+sesame&", "u", "open sesame"));
    /* A password that holds an escape of its own is found as it stands,
     * also where "%25" would be read as its '%'. */
    EXPECT_EQ("<" + M + ">", Mask("<p%41%2541>", "u", "p%41%2541"));
    EXPECT_EQ("<" + M + ">", Mask("<" + Utf16("p%41%2541") + ">", "u", "p%41%2541"));
}

/* What only looks like a form stays: a secret needs its characters in
 * order, a gap in it is a line break, and a fragment counts only at the
 * end of the text. */
TEST(CredentialMask, LeavesWhatIsNoForm)
{
    const std::string coded = PlainBase64(FORM_CREDENTIALS);
    const std::string kept[] = {
        "Pa$$ w0rd/+?x",                            /* a space is not a folded line */
        "Ym9iOlBhJCR3MHJk and more",                /* a start that the text goes on from */
        "Ym9iOlBh" + std::string(40, ' ') + "JCR3", /* a gap far wider than a line end */
        "quote: Ym9",                               /* 3 characters tell too little */
        "Pa$",
    };
    for (const std::string& text : kept)
        EXPECT_EQ(text, Mask(text, FORM_USER, FORM_PASSWORD)) << text;
    /* A secret of two bytes has no base64 form: its 2 characters are words. */
    EXPECT_EQ(M + " YWI= YWJ", Mask("ab YWI= YWJ", "u", "ab"));
}

/* A text that ends inside a form (a peer that closed while echoing it)
 * shows its start: from 4 characters of the form on it is hidden, also
 * when the end falls inside an escape or a UTF-16 unit (whose character a
 * little-endian unit shows in its first byte). */
TEST(CredentialMask, HidesTheStartOfAFormTheTextEndsIn)
{
    const std::string coded = PlainBase64(FORM_CREDENTIALS);
    struct FragmentCase {
        const char* what;
        std::string form;
        size_t unit;         /* bytes of the text per character of the form */
        bool firstByteShows; /* a character shows from its first byte on */
    };
    const FragmentCase cases[] = {
        {"base64", coded, 1, true},
        {"base64url without padding", WithoutPadding(UrlSafeBase64(coded)), 1, true},
        {"user:password", FORM_CREDENTIALS, 1, true},
        {"the password", FORM_PASSWORD, 1, true},
        {"UTF-16LE of the base64", Utf16(coded), 2, true},
        {"UTF-16BE of the password", Utf16(FORM_PASSWORD, true), 2, false},
        {"every byte percent-encoded", PercentEncodeAll(FORM_CREDENTIALS), 3, false},
    };
    for (const FragmentCase& c : cases) {
        const size_t characters = c.form.size() / c.unit;
        for (size_t shown = 1; shown < characters; shown++) {
            for (size_t extra = 0; extra < c.unit; extra++) {
                const std::string text = "quote: " + c.form.substr(0, shown * c.unit + extra);
                const size_t seen = shown + (extra > 0 && c.firstByteShows ? 1 : 0);
                const std::string expected = seen >= 4 ? "quote: " + M : text;
                EXPECT_EQ(expected, Mask(text, FORM_USER, FORM_PASSWORD))
                    << c.what << ", " << shown << " characters and " << extra << " bytes";
            }
        }
    }
    /* Behind the last line of a wrapped form, and behind a line end. */
    EXPECT_EQ("b64: " + M, Mask("b64: Ym9i\r\nOlBh\r\n", FORM_USER, FORM_PASSWORD));
    EXPECT_EQ("b64: " + M, Mask("b64: Ym9i\r", FORM_USER, FORM_PASSWORD));
}

/* A peer that quotes the whole request in base64 quotes its authorization
 * value inside it: without a record, that value and the credentials inside
 * it are hidden there too, and the rest of the request stays readable. */
TEST(CredentialMask, RequestQuotedInBase64HidesItsValues)
{
    const std::string coded = PlainBase64(FORM_CREDENTIALS);
    const std::string head = "GET / HTTP/1.1\r\nProxy-Authorization: Basic ";
    const std::string request = head + coded + "\r\n\r\n";
    EXPECT_EQ("b64: " + CodedWithSecretHidden(head, coded, "\r\n\r\n"),
              Mask("b64: " + PlainBase64(request), nullptr, nullptr, NO_LIMIT, request));
    EXPECT_EQ("u=" + M,
              Mask("u=" + UrlQuoted(FORM_CREDENTIALS), nullptr, nullptr, NO_LIMIT, request));
}
