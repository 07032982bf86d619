#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"

namespace {

std::string Encode(const std::string& bytes)
{
    ByteBuffer input = {static_cast<uint32_t>(bytes.size()),
                        reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()))};
    char* text = nullptr;
    EXPECT_EQ(1, Base64EncodeToString(&input, &text));
    // An empty input must still give an allocated empty text: a null pointer would show here as
    // "<null>" and fail the first case.
    std::string result = text ? text : "<null>";
    free(text);
    return result;
}

/* Decodes into a string, or "<fail>" when the text is refused. */
std::string Decode(const std::string& text)
{
    ByteBuffer output = {0, nullptr};
    if (!Base64Decode(static_cast<uint32_t>(text.size()), text.data(), &output)) {
        EXPECT_EQ(nullptr, output.data) << "a refused text left output behind";
        return "<fail>";
    }
    std::string result(reinterpret_cast<const char*>(output.data), output.length);
    FreeByteBuffer(&output);
    return result;
}

/* Decodes into a block of the test's with room bytes of it offered, or
 * "<fail>"; no byte past those written may change. */
std::string DecodeInto(const std::string& text, uint32_t room)
{
    unsigned char block[16];
    memset(block, '#', sizeof block);
    ByteBuffer output = {99, block};
    const int decoded =
        Base64DecodeInto(static_cast<uint32_t>(text.size()), text.data(), room, &output);
    EXPECT_LE(output.length, room) << text;
    for (size_t i = output.length; i < sizeof block; i++)
        EXPECT_EQ('#', block[i]) << text << " changed byte " << i;
    if (!decoded) {
        EXPECT_EQ(0u, output.length) << text;
        return "<fail>";
    }
    return std::string(reinterpret_cast<const char*>(block), output.length);
}

} // namespace

TEST(Base64, EncodesGroupsAndPadding)
{
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xff", "+/8="},
        {"user:pa:ss", "dXNlcjpwYTpzcw=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Encode(c.bytes)) << c.text;
}

TEST(Base64, EncodeWritesExactlyItsLengthAndNoZero)
{
    const unsigned char bytes[] = {'a', 'b', 'c', 'd'};
    ByteBuffer input = {sizeof bytes, const_cast<unsigned char*>(bytes)};
    unsigned char out[12];
    // Four bytes encode to eight characters, so the last four marks must survive; a terminating
    // zero would overwrite the ninth.
    memset(out, '#', sizeof out);
    ByteBuffer output = {0, out};
    ASSERT_EQ(1, Base64Encode(&input, &output));
    EXPECT_EQ(8u, output.length);
    EXPECT_EQ(0, memcmp(out, "YWJjZA==####", sizeof out));
}

TEST(Base64, LengthRefusesInputsWhoseTextWouldOverflow)
{
    EXPECT_EQ(0u, Base64EncodedLength(0));
    EXPECT_EQ(4u, Base64EncodedLength(1));
    EXPECT_EQ(4u, Base64EncodedLength(3));
    EXPECT_EQ(8u, Base64EncodedLength(4));
    // This is 1073741823 groups of four characters. One more group would make 4294967296, which no
    // longer fits 32 bits, so the length becomes 0, the same value an empty input gives.
    EXPECT_EQ(4294967292u, Base64EncodedLength(BASE64_MAX_INPUT));
    EXPECT_EQ(0u, Base64EncodedLength(BASE64_MAX_INPUT + 1));
    EXPECT_EQ(0u, Base64EncodedLength(UINT32_MAX));

    /* The length alone decides the refusal: no byte is read or written. */
    ByteBuffer huge = {BASE64_MAX_INPUT + 1, nullptr};
    ByteBuffer output = {123, nullptr};
    EXPECT_EQ(0, Base64Encode(&huge, &output));
    EXPECT_EQ(0u, output.length);
    // Starts as a non-null pointer so that the null expected below proves the refusal resets it.
    char* text = const_cast<char*>("untouched");
    EXPECT_EQ(0, Base64EncodeToString(&huge, &text));
    EXPECT_EQ(nullptr, text);
}

TEST(Base64, DecodesByTheAcceptanceRules)
{
    // In "Q?==" the Q is 16 and the question mark 0, so the byte is 16 * 4 = 64, an "@". Padding
    // may fill only the last one or two places, and the length must be a multiple of four above 0.
    struct Case {
        std::string text, bytes;
    } cases[] = {
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"YWJjZA==", "abcd"},
        {"//79", "\xff\xfe\xfd"},
        /* Characters outside the alphabet count as 0 and do not fail. */
        {"Q?==", "@"},
        {"????", std::string("\0\0\0", 3)},
        /* Refused texts. */
        {"", "<fail>"},
        {"QQ", "<fail>"},
        {"QUJDR", "<fail>"},
        {"QQ=A", "<fail>"},
        {"Q===", "<fail>"},
        {"====", "<fail>"},
        {"QQ==QUJD", "<fail>"},
        {"Q=Q=", "<fail>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
}

TEST(Base64, DecodeIntoStopsAtItsRoomAndReadsEachGroupAlone)
{
    struct Case {
        std::string text;
        uint32_t room;
        std::string bytes;
    } cases[] = {
        {"QUJD", 3, "ABC"},
        {"QUJDRA==", 16, "ABCD"},
        /* Cut inside a group and between groups. */
        {"QUJDRA==", 2, "AB"},
        {"QUJDRA==", 3, "ABC"},
        {"QUJDRA==", 0, ""},
        /* A '=' takes a byte off its own group only, wherever it stands. */
        {"QQ==QUI=", 16, "AAB"},
        {"Q=Q=", 16, "@"},
        {"Q===", 16, "@"},
        {"====", 16, std::string(1, '\0')},
        /* Refused texts. */
        {"", 16, "<fail>"},
        {"QUJ", 16, "<fail>"},
        {"QUJDR", 16, "<fail>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, DecodeInto(c.text, c.room)) << c.text << " in " << c.room;
}

TEST(Base64, DecodeReadsOnlyItsLength)
{
    /* The text is not zero-terminated: what follows it must not count. */
    const char text[] = "QUJD=junk";
    ByteBuffer output = {0, nullptr};
    ASSERT_EQ(1, Base64Decode(4, text, &output));
    EXPECT_EQ(3u, output.length);
    EXPECT_EQ(0, memcmp(output.data, "ABC", 3));
    FreeByteBuffer(&output);
}

TEST(Base64, DecodeCharCoversTheAlphabet)
{
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned i = 0; i < 64; i++)
        EXPECT_EQ(i, Base64DecodeChar(alphabet[i])) << alphabet[i];
    for (char c : {'=', '-', '_', ' ', '\0', '\x80', '\xff'})
        EXPECT_EQ(0u, Base64DecodeChar(c)) << static_cast<int>(c);
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLength)
{
    std::string bytes;
    // As 7 is odd, the 256 products modulo 256 are all different, so each byte value occurs once.
    for (int i = 0; i < 256; i++)
        bytes += static_cast<char>(i * 7 + 3);
    // Starts at 1 because the decoder refuses the empty text that the encoder makes of no bytes.
    for (size_t n = 1; n <= bytes.size(); n += 1) {
        const std::string part = bytes.substr(0, n);
        ASSERT_EQ(part, Decode(Encode(part))) << n;
    }
}
