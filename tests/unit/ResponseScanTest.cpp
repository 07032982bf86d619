/*
 * Runs tables of literal inputs through the scanners that pick a received HTTP answer apart: byte
 * searches, tokens, header fields, the status code, Content-Length, the chunked coding and chunk
 * size lines. A row's text is usually copied into a heap block of its own size, handed to the
 * scanner as pointer and length, and the return value is compared before the outputs are. The
 * outputs are compared only where the row expects a find. The tests share no state, so their order
 * does not matter. The last one compares no results and relies on the exact-size blocks alone to
 * reveal a stray read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/ResponseScan.h"

namespace {

/* A heap copy of exactly the text's bytes, with no terminator behind it, so
 * that AddressSanitizer reports any read beyond the range. */
struct Exact {
    // Owns the copy, so the pointer from data() is good only while this object lives. The tests
    // therefore keep it in a named local for as long as they scan it.
    std::vector<char> bytes;
    // A string literal passed here becomes a std::string first and so ends at its first NUL. A
    // text with a NUL inside has to arrive as a std::string built with an explicit length.
    explicit Exact(const std::string& text) : bytes(text.begin(), text.end()) {}
    const char* data() const { return bytes.data(); }
    // The scanners take signed 32-bit lengths, hence the cast. For an empty text this is 0 and
    // data() may be null, so the empty rows may also hand a scanner a null pointer.
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }
};

} // namespace

// A match must lie wholly inside the range, and the first one wins: in "aaab" the pattern "aab"
// fails at 0, where the third byte is 'a', and is found at 1. An empty pattern is expected to give
// -1, not a match at 0.
TEST(ResponseScan, FindBytesStaysInsideTheRange)
{
    // Marks a row that uses its full text. It has to differ from the lengths the rows really test,
    // and 0 and -5 are among those, so neither zero nor just any negative number would do.
    const int32_t whole = INT32_MIN;
    struct Case {
        const char* data;
        int32_t length; /* bytes of data given as the range, or whole */
        const char* pattern;
        int32_t offset;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nbody", whole, "\r\n\r\n", 15},
        {"abcabd", whole, "abd", 3},
        {"aaab", whole, "aab", 1},
        {"abc", whole, "abc", 0},
        {"abc", whole, "abcd", -1},
        {"abc", whole, "", -1},
        {"", whole, "a", -1},
        /* The pattern's first byte only within the last m - 1 bytes: the
         * rest of the pattern lies beyond the range, whatever is there. */
        {"xx\r\n\r\n", 5, "\r\n\r\n", -1},
        {"xxab", 3, "ab", -1},
        {"ab", 0, "a", -1},
        {"ab", -5, "a", -1},
        {"Content-Length", whole, "content-length", -1},
    };
    for (const Case& c : cases) {
        std::string text(c.data);
        // The block is cut to the row's length, so the bytes behind the range do not exist in it.
        // For "xx\r\n\r\n" with length 5 the copy is "xx\r\n\r": the pattern starts at 2 and would
        // need bytes 2 to 5, but the last one held is byte 4.
        if (c.length != whole)
            text = text.substr(0, static_cast<size_t>(c.length > 0 ? c.length : 0));
        Exact range(text);
        // Lengths of 0 and below go to the scanner as the row gives them. Taking range.size()
        // throughout would turn -5 into 0, and the negative length would never be tried.
        int32_t length = c.length > 0 || c.length == whole ? range.size() : c.length;
        EXPECT_EQ(c.offset, FindBytes(range.data(), length, c.pattern))
            << "'" << c.data << "' / " << c.length << " / '" << c.pattern << "'";
    }
}

// Only A to Z and a to z may pair up. 0xC0 and 0xE0 differ by 32 just as 'A' and 'a' do, so a fold
// that merely added or masked 32 would report offset 0 instead of 1 for the third row.
TEST(ResponseScan, FindBytesNoCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* data;
        const char* pattern;
        int32_t offset;
    } cases[] = {
        {"x: PROXY-authenticate", "Proxy-Authenticate", 3},
        {"aAb", "AB", 1},
        {"\xC0\xE0", "\xE0", 1}, /* bytes of 0x80 and above compare exactly */
        {"\xC0", "\xE0", -1},
        {"[", "{", -1}, /* '[' + 32 is '{': not a letter pair */
        {"ab", "abc", -1},
    };
    for (const Case& c : cases) {
        Exact range(c.data);
        EXPECT_EQ(c.offset, FindBytesNoCase(range.data(), range.size(), c.pattern))
            << c.data << " / " << c.pattern;
    }
    // Here the block does hold the third byte, so a read of it would go unreported. The -1 itself
    // proves that the length of 2 is obeyed, since the 'A' at offset 2 would match.
    Exact cut("xxA");
    EXPECT_EQ(-1, FindBytesNoCase(cut.data(), 2, "a"));
}

// The length counts quotes and backslashes as they stand: "a b" in its quotes is 5 bytes. -1 means
// the range ended before white space closed the token, also when a quote is still open, while 0
// means white space comes first and the token is empty. Callers must keep these two apart.
TEST(ResponseScan, TokenLengthHonoursQuotesAndEscapes)
{
    struct Case {
        const char* data;
        int32_t length;
    } cases[] = {
        {"abc def", 3},         {"\"a b\" c", 5}, {"a\\ b c", 4}, /* an escaped space does not end the token */
        {"\\\" x", 2}, /* an escaped quote opens no quotes */
        {"\"open quote x", -1}, {"abc", -1},      {"", -1},       {"\tx", 0}, {"a\rb", 1},
    };
    for (const Case& c : cases) {
        Exact range(c.data);
        EXPECT_EQ(c.length, TokenLength(range.data(), range.size())) << c.data;
    }
}

// The length passed in bounds the token, not the string behind it: with 7, "Chunked, gzip" is
// compared as "Chunked" alone. A token one byte shorter or longer than the word must fail, so a
// mere prefix match is not enough.
TEST(ResponseScan, TokenEqualsNoCaseNeedsTheWholeWord)
{
    EXPECT_EQ(1, TokenEqualsNoCase("CHUNKED", 7, "chunked"));
    EXPECT_EQ(1, TokenEqualsNoCase("Chunked, gzip", 7, "chunked"));
    EXPECT_EQ(0, TokenEqualsNoCase("chunke", 6, "chunked"));
    EXPECT_EQ(0, TokenEqualsNoCase("chunkedx", 8, "chunked"));
    EXPECT_EQ(0, TokenEqualsNoCase("xhunked", 7, "chunked"));
}

// The offset counts from the start of the range and the length leaves out the closing line end.
// "HTTP/1.1 200 OK" and its line end take 17 bytes, so the field after them is at 17, and
// "Content-Length: 5" is 17 long. In the folded row the inner line ends count: 4 + 2 + 2 + 2 + 6 =
// 16.
TEST(ResponseScan, FindHeaderFieldTakesWholeNamesAtLineStarts)
{
    struct Case {
        const char* head;
        const char* name;
        int found;
        int32_t offset;
        int32_t length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "content-length", 1, 17, 17},
        {"HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n", "Content-Length", 1, 17, 18},
        {"HTTP/1.1 200 OK\r\nContent-Length\t:5\r\n\r\n", "Content-Length", 1, 17, 17},
        /* folded continuation lines belong to the field */
        {"HTTP/1.1 200 OK\r\nA: 1\r\n 2\r\n\tthree\r\nB: x\r\n\r\n", "a", 1, 17, 16},
        /* the name inside another name, inside a value, or as the first line */
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", "Content-Length", 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 5\r\n\r\n", "Content-Length", 0, 0, 0},
        {"Content-Length: 5\r\nA: b\r\n\r\n", "Content-Length", 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length-X: 5\r\n\r\n", "Content-Length", 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\n", "Content-Length", 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length\r\n: 5\r\n\r\n", "Content-Length", 0, 0, 0},
        /* nothing beyond the end of the head is a field */
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 5\r\n", "Content-Length", 0, 0, 0},
        /* a lone LF ends no line */
        {"HTTP/1.1 200 OK\nContent-Length: 5\r\n\r\n", "Content-Length", 0, 0, 0},
        /* the field's line end, or a continuation's, not yet in the range */
        {"HTTP/1.1 200 OK\r\nContent-Length: 5", "Content-Length", 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nA: 1\r\n 2", "A", 0, 0, 0},
        /* the range ends right after the field's line end */
        {"HTTP/1.1 200 OK\r\nA: 1\r\n", "A", 1, 17, 4},
        /* a range that starts at the line end of an earlier field */
        {"\r\nProxy-Authenticate: NTLM\r\n\r\n", "Proxy-Authenticate", 1, 2, 24},
        {"\r\n\r\nProxy-Authenticate: NTLM\r\n", "Proxy-Authenticate", 0, 0, 0},
        {"", "A", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Exact range(c.head);
        // No row expects -7, so an output that a successful call leaves unwritten fails the
        // comparison below.
        int32_t offset = -7;
        int32_t length = -7;
        int found = FindHeaderField(range.data(), range.size(), c.name, &offset, &length);
        EXPECT_EQ(c.found, found) << c.head;
        if (found && c.found) {
            EXPECT_EQ(c.offset, offset) << c.head;
            EXPECT_EQ(c.length, length) << c.head;
        }
    }
}

// Shows how to visit repeated fields: search, take the field, then search again from its end. The
// count of three also proves that the walk stops at the blank line, because the same name stands
// once more in the body.
TEST(ResponseScan, FindHeaderFieldWalksRepeatedFields)
{
    const std::string head = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Negotiate\r\n"
                             "Via: x\r\n"
                             "proxy-authenticate: Basic realm=\"a\r\nb\"\r\n"
                             " more\r\n"
                             "Proxy-Authenticate: NTLM\r\n"
                             "\r\n"
                             "Proxy-Authenticate: in the body\r\n";
    Exact range(head);
    std::vector<std::string> fields;
    int32_t from = 0;
    int32_t offset = 0;
    int32_t length = 0;
    // Three finds and a miss need four rounds. The bound keeps a scanner that reports the same
    // field again and again from hanging the test.
    for (int round = 0; round < 10; round++) {
        if (!FindHeaderField(range.data() + from, range.size() - from, "Proxy-Authenticate",
                             &offset, &length))
            break;
        // The offset is relative to the shortened range, so from must be added to index the full
        // text.
        fields.push_back(
            head.substr(static_cast<size_t>(from + offset), static_cast<size_t>(length)));
        // Stops on the field's line end and not behind it, because the first line of a range is
        // never taken as a field, and a matching field directly after this one would be skipped.
        // The first find has offset 44 and length 29, so from becomes 73; the next has offset 10,
        // past the line end and the Via line, and starts at 83.
        from += offset + length; /* the line end that ended this field */
    }
    // Must be an ASSERT: with fewer fields the indexing below would run past the end of the
    // vector.
    ASSERT_EQ(3u, fields.size());
    EXPECT_EQ("Proxy-Authenticate: Negotiate", fields[0]);
    /* A line start inside a quoted value is still a line start; this field
     * ends there, and 'b"' is no field of its own. */
    EXPECT_EQ("proxy-authenticate: Basic realm=\"a", fields[1]);
    EXPECT_EQ("Proxy-Authenticate: NTLM", fields[2]);
}

// The code must have exactly three digits, so 20 and 2000 are both refused, and the line must
// start with the protocol name and be complete. Blanks before the slash and several blanks or tabs
// before the code are accepted.
TEST(ResponseScan, ParseStatusCodeReadsTheFirstLineOnly)
{
    struct Case {
        const char* data;
        int found;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", 1, 200},
        {"HTTP/1.1 200\r\n", 1, 200},
        {"http/1.0 404 Not Found\r\n\r\n", 1, 404},
        {"HTTP/1.1  \t407 Proxy\r\n", 1, 407},
        {"HTTP /1.1 302 Found\r\n", 1, 302},
        {"HTTP/1.1 2000 OK\r\n", 0, 0},
        {"HTTP/1.1 20\r\n", 0, 0},
        {"HTTP 200\r\n", 0, 0},
        {"HTTP/1.1\r\n", 0, 0},
        {"HTTP/1.1 200 OK", 0, 0},         /* line end not yet arrived */
        {"\r\nHTTP/1.1 200 OK\r\n", 0, 0}, /* not the first line */
        {"X-Y: HTTP/1.1 200 OK\r\n", 0, 0},
        {" HTTP/1.1 200 OK\r\n", 0, 0},
        {"HTTPS/1.1 200 OK\r\n", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        Exact range(c.data);
        int status = -1;
        EXPECT_EQ(c.found, ParseStatusCode(range.data(), range.size(), &status)) << c.data;
        if (c.found) {
            EXPECT_EQ(c.status, status) << c.data;
        }
    }
}

// Three outcomes are kept apart: a usable number, no such field, and a field that is there but
// cannot be used. One bad or differing value spoils the whole head, even after a good one, as with
// 5 followed by an empty second field.
TEST(ResponseScan, ParseContentLengthReadsTheHeadField)
{
    const int FOUND = CONTENT_LENGTH_FOUND;
    const int ABSENT = CONTENT_LENGTH_ABSENT;
    const int INVALID = CONTENT_LENGTH_INVALID;
    // Puts the digit count far beyond the width of an integer, so a limit on digits that counted
    // leading zeros would fail these rows.
    const std::string hundredZeros(100, '0');
    // Values too large read as INT32_MAX, yet 12345678901 and 12345678902 must still conflict.
    // Repeated values therefore have to be compared by their digits, since both are equal once
    // capped. The field is a std::string so that rows can be joined from parts and one can carry a
    // NUL: 17 visible bytes plus the NUL make its 18.
    struct Case {
        std::string field; /* between the status line and the blank line */
        int found;
        int32_t value;
    } cases[] = {
        {"content-length:5", FOUND, 5},
        {"Content-Length : 5", FOUND, 5},
        {"Content-Length:\r\n 5", FOUND, 5},
        {"Content-Length:  12 ", FOUND, 12},
        {"Content-Length: 0", FOUND, 0},
        {"Content-Length: 1234567890", FOUND, 1234567890},
        /* leading zeros are the number they are, however many */
        {"Content-Length: 000000001000", FOUND, 1000},
        {"Content-Length: 000", FOUND, 0},
        {"Content-Length: " + hundredZeros + "7", FOUND, 7},
        /* what no block holds reads as the largest count, never as absent */
        {"Content-Length: 2147483647", FOUND, INT32_MAX},
        {"Content-Length: 2147483648", FOUND, INT32_MAX},
        {"Content-Length: 9999999999", FOUND, INT32_MAX},
        {"Content-Length: 12345678901", FOUND, INT32_MAX},
        {"Content-Length: 99999999999999999999999999999999", FOUND, INT32_MAX},
        {"Content-Length: " + hundredZeros + "12345678901", FOUND, INT32_MAX},
        /* the same number repeated, in a list or in several fields */
        {"Content-Length: 5, 5", FOUND, 5},
        {"Content-Length: 5,5 ,  005", FOUND, 5},
        {"Content-Length: 7\r\nVia: x\r\nContent-Length: 07", FOUND, 7},
        {"Content-Length: 7\r\nContent-Length: 8", INVALID, 0},
        {"Content-Length: 5, 6", INVALID, 0},
        {"Content-Length: 12345678901\r\nContent-Length: 12345678902", INVALID, 0},
        /* present but not a non-negative decimal number */
        {"Content-Length: 12abc", INVALID, 0},
        {"Content-Length: 1 2", INVALID, 0},
        {"Content-Length: +5", INVALID, 0},
        {"Content-Length: -5", INVALID, 0},
        {"Content-Length: -0", INVALID, 0},
        {"Content-Length: 0x10", INVALID, 0},
        {"Content-Length: 1.5", INVALID, 0},
        {"Content-Length: \"5\"", INVALID, 0},
        {"Content-Length: x", INVALID, 0},
        {"Content-Length: 5,", INVALID, 0},
        {"Content-Length: ,5", INVALID, 0},
        {"Content-Length: 5,,5", INVALID, 0},
        {std::string("Content-Length: 5\0", 18), INVALID, 0},
        {"Content-Length:", INVALID, 0},
        {"Content-Length:   ", INVALID, 0},
        {"Content-Length: 5\r\nContent-Length:", INVALID, 0},
        /* no such field */
        {"Content-Length 5", ABSENT, 0},
        {"X-Content-Length: 5", ABSENT, 0},
        {"X-Content-Length: 5\r\nContent-Length: 10", FOUND, 10},
    };
    for (const Case& c : cases) {
        Exact head("HTTP/1.1 200 OK\r\n" + c.field + "\r\n\r\n");
        int32_t value = -99;
        // Keeps the rows with a hundred zeros from flooding a failure message.
        const std::string shown = c.field.substr(0, 40);
        EXPECT_EQ(c.found, ParseContentLength(head.data(), head.size(), &value)) << shown;
        if (c.found == FOUND) {
            EXPECT_EQ(c.value, value) << shown;
        }
    }
    /* only the head counts */
    Exact body("HTTP/1.1 200 OK\r\n\r\nContent-Length: x\r\n");
    // The value in the body is unreadable on purpose: a scan that ran past the blank line would
    // answer INVALID instead of ABSENT.
    EXPECT_EQ(ABSENT, ParseContentLength(body.data(), body.size(), nullptr));
}

// White space separates the tokens, a comma alone does not: "gzip, chunked" counts, while
// "gzip,chunked" is one token and does not. A single comma at the end of the token is tolerated,
// two are not.
TEST(ResponseScan, IsChunkedNeedsTheCodingAsAToken)
{
    struct Case {
        const char* field;
        int chunked;
    } cases[] = {
        {"Transfer-Encoding: chunked", 1},
        {"Transfer-Encoding: gzip, chunked", 1},
        {"Transfer-Encoding: Chunked", 1},
        {"Transfer-Encoding: chunked,", 1},
        {"transfer-encoding:chunked", 1},
        {"Transfer-Encoding: gzip,\r\n chunked", 1},
        {"Transfer-Encoding: gzip,chunked", 0},
        {"Transfer-Encoding: xchunked", 0},
        {"Transfer-Encoding: chunked,,", 0},
        {"Transfer-Encoding: \"chunked\"", 0},
        {"Transfer-Encoding: gzip", 0},
        {"Transfer-Encoding:", 0},
        {"X-Transfer-Encoding: chunked", 0},
        {"Via: Transfer-Encoding: chunked", 0},
        /* every field of the name counts */
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked", 1},
        {"Transfer-Encoding: gzip\r\nX-A: b\r\ntransfer-encoding: chunked", 1},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: identity", 0},
    };
    for (const Case& c : cases) {
        Exact head(std::string("HTTP/1.1 200 OK\r\n") + c.field + "\r\n\r\n");
        EXPECT_EQ(c.chunked, IsChunked(head.data(), head.size())) << c.field;
    }
    Exact body("HTTP/1.1 200 OK\r\n\r\nTransfer-Encoding: chunked\r\n");
    EXPECT_EQ(0, IsChunked(body.data(), body.size()));
}

// The line length includes the line end and any extension: "1a;name=value" is 13 bytes, so 15 with
// its line end, and the size is hexadecimal 1a, 26. Eight significant digits fill 32 bits, so a
// ninth is refused. An unfinished line is INCOMPLETE even when its content is already wrong, until
// it holds CHUNK_LINE_MAX bytes; then it is INVALID, which bounds the wait for a line end.
TEST(ResponseScan, ParseChunkSizeTellsIncompleteFromInvalid)
{
    struct Case {
        std::string line;
        int result;
        int32_t lineLength;
        uint32_t size;
    } cases[] = {
        {"1a;name=value\r\nxx", CHUNK_SIZE_FOUND, 15, 26},
        {"   5  \r\n", CHUNK_SIZE_FOUND, 8, 5},
        {"0\r\n\r\n", CHUNK_SIZE_FOUND, 3, 0},
        {"ffffffff\r\n", CHUNK_SIZE_FOUND, 10, 0xFFFFFFFFu},
        {"0000000A\r\n", CHUNK_SIZE_FOUND, 10, 10},
        /* leading zeros do not count towards the eight digits */
        {"000000010\r\n", CHUNK_SIZE_FOUND, 11, 16},
        {std::string(100, '0') + "1\r\n", CHUNK_SIZE_FOUND, 103, 1},
        {"0000000000\r\n", CHUNK_SIZE_FOUND, 12, 0},
        {"00000000ffffffff\r\n", CHUNK_SIZE_FOUND, 18, 0xFFFFFFFFu},
        {"5 ; ext=\"a;b\"\r\n", CHUNK_SIZE_FOUND, 15, 5},
        {"5;\r\n", CHUNK_SIZE_FOUND, 4, 5},
        {"\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"   \r\n", CHUNK_SIZE_INVALID, 0, 0},
        {";ext\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"zz\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"5x\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"5 6\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"-5\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"0x1a\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"100000000\r\n", CHUNK_SIZE_INVALID, 0, 0}, /* nine significant digits */
        {"0100000000\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"ffffffffffffffff\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"1a", CHUNK_SIZE_INCOMPLETE, 0, 0},
        {"1a\r", CHUNK_SIZE_INCOMPLETE, 0, 0},
        {"1a\n", CHUNK_SIZE_INCOMPLETE, 0, 0}, /* a lone LF ends nothing */
        {"", CHUNK_SIZE_INCOMPLETE, 0, 0},
        {"zz", CHUNK_SIZE_INCOMPLETE, 0, 0}, /* judged once the line ends */
        /* the line-length cap, line end included */
        {"5;" + std::string(CHUNK_LINE_MAX - 4, 'e') + "\r\n", CHUNK_SIZE_FOUND, CHUNK_LINE_MAX, 5},
        {"5;" + std::string(CHUNK_LINE_MAX - 3, 'e') + "\r\n", CHUNK_SIZE_INVALID, 0, 0},
        {"5;" + std::string(CHUNK_LINE_MAX - 3, 'e'), CHUNK_SIZE_INCOMPLETE, 0, 0},
        {"5;" + std::string(CHUNK_LINE_MAX - 2, 'e'), CHUNK_SIZE_INVALID, 0, 0},
    };
    for (const Case& c : cases) {
        Exact range(c.line);
        int32_t lineLength = -1;
        uint32_t size = 12345;
        int result = ParseChunkSize(range.data(), range.size(), &lineLength, &size);
        // Long rows look alike once cut to 20 bytes, so the message below adds the full byte count
        // to tell them apart.
        std::string shown = c.line.substr(0, 20);
        EXPECT_EQ(c.result, result) << shown << " (" << c.line.size() << " bytes)";
        // The zeros in the rows without a size are only fillers and are not compared.
        if (result == CHUNK_SIZE_FOUND && c.result == CHUNK_SIZE_FOUND) {
            EXPECT_EQ(c.lineLength, lineLength) << shown;
            EXPECT_EQ(c.size, size) << shown;
        }
    }
}

// Output pointers may be null when only the return value is wanted. A null text, a zero length and
// a negative length must each give the function's own answer for nothing found: 0, -1 or
// INCOMPLETE.
TEST(ResponseScan, NullOutputsAndEmptyRangesAreHarmless)
{
    Exact head("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(1, FindHeaderField(head.data(), head.size(), "Content-Length", nullptr, nullptr));
    EXPECT_EQ(1, ParseStatusCode(head.data(), head.size(), nullptr));
    EXPECT_EQ(CONTENT_LENGTH_FOUND, ParseContentLength(head.data(), head.size(), nullptr));
    EXPECT_EQ(CHUNK_SIZE_FOUND, ParseChunkSize("5\r\n", 3, nullptr, nullptr));
    EXPECT_EQ(0, ParseStatusCode(nullptr, 10, nullptr));
    // The block does contain a chunked field, so the 0 can only come from obeying the zero length.
    EXPECT_EQ(0, IsChunked(head.data(), 0));
    EXPECT_EQ(-1, TokenLength(nullptr, 3));
    EXPECT_EQ(CHUNK_SIZE_INCOMPLETE, ParseChunkSize(head.data(), -1, nullptr, nullptr));
}

/* Every scanner over every prefix of a response, each prefix in a block of
 * exactly its size: a read past the range shows up under AddressSanitizer. */
TEST(ResponseScan, EveryPrefixStaysInsideItsBlock)
{
    // Packs the awkward places into one answer: a blank before the colon, a folded value, a list,
    // and a quoted part with an escaped quote. Cutting it at each byte ends the range inside every
    // one of them, and between CR and LF too.
    const std::string response = "HTTP/1.1 200 OK\r\n"
                                 "Content-Length :\r\n 12\r\n"
                                 "Content-Length: 012, 12 \r\n"
                                 "Transfer-Encoding: gzip, \"a b\\\"\" chunked\r\n"
                                 "\r\n"
                                 "0001a;x=\"y\"\r\n";
    for (size_t n = 0; n <= response.size(); n++) {
        Exact range(response.substr(0, n));
        // These only give the scanners somewhere to write. Their values are not read, which is why
        // one variable can take both the offset and the length below.
        int32_t value = 0;
        int status = 0;
        uint32_t size = 0;
        FindBytes(range.data(), range.size(), "\r\n\r\n");
        FindBytesNoCase(range.data(), range.size(), "chunked");
        TokenLength(range.data(), range.size());
        FindHeaderField(range.data(), range.size(), "Transfer-Encoding", &value, &value);
        ParseStatusCode(range.data(), range.size(), &status);
        ParseContentLength(range.data(), range.size(), &value);
        IsChunked(range.data(), range.size());
        ParseChunkSize(range.data(), range.size(), &value, &size);
        // Found in the full answer, not in the prefix, so it is the same in each round: the index
        // of the first byte behind the blank line.
        const size_t body = response.find("\r\n\r\n") + 4;
        // A shorter prefix would put the start pointer outside its block and make the length
        // negative. At n equal to body the range is empty, and from there on it grows through the
        // size line.
        if (n >= body)
            ParseChunkSize(range.data() + body, range.size() - body, &value, &size);
    }
}
