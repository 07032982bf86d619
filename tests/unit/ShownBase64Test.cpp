/*
 * Checks an encoder that produces only as much Base64 as a limited room can show. The first test
 * compares its output with a plain encoder over many lengths and rooms, the second hides a
 * password before encoding. Both go through one helper that copies the text and releases it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"
#include "Common/ShownBase64.h"
#include "PlainBase64.h"

namespace {

// The text is copied before it is freed, and a null text becomes an empty string.
std::string Encoded(const std::string& bytes, uint32_t room, const MaskSecrets* secrets)
{
    char* text = nullptr;
    EXPECT_EQ(1, EncodeShownBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size()), secrets, room, &text));
    const std::string shown = text ? text : "";
    FreeShownBase64(text);
    return shown;
}

/* Whatever the room, what is encoded is the start of the whole encoding and
 * long enough that a cut to the room falls where the whole would be cut. */
TEST(ShownBase64, EncodesTheStartThatCanShow)
{
    std::string bytes;
    for (int i = 0; i < 40; i++)
        bytes += static_cast<char>('a' + i % 26);
    for (size_t length = 0; length <= bytes.size(); length++) {
        const std::string data = bytes.substr(0, length);
        const std::string whole = Encoded(data, 1000, nullptr);
        EXPECT_EQ(PlainBase64(data), whole);
        for (uint32_t room = 0; room <= 64; room++) {
            SCOPED_TRACE(std::to_string(length) + " bytes, room " + std::to_string(room));
            const std::string shown = Encoded(data, room, nullptr);
            EXPECT_EQ(whole.substr(0, shown.size()), shown);
            // Forty bytes encode to 56 characters, so a room of 10 must yield between 14 and 18 of
            // them.
            EXPECT_GE(shown.size(), std::min(whole.size(), static_cast<size_t>(room) + 4));
            EXPECT_LE(shown.size(), static_cast<size_t>(room) + 8) << "encodes far past the room";
        }
    }
}

/* A password that straddles the end of what shows is still hidden. */
TEST(ShownBase64, SecretAtTheCutIsHidden)
{
    const MaskSecrets secrets = {"u", "hunter22", nullptr};
    const std::string data = "0123456789hunter22 and more";
    const std::string expected = "0123456789" MASK_MARKER " and more";
    // The password is bytes 10 to 17, counted from 0. Twelve characters stand for 9 bytes and
    // twenty for 15, so these rooms end just before or inside it.
    for (uint32_t room = 12; room <= 20; room++) {
        SCOPED_TRACE(room);
        const std::string shown = Encoded(data, room, &secrets);
        char* text = nullptr;
        ByteBuffer input = {static_cast<uint32_t>(expected.size()),
                            reinterpret_cast<unsigned char*>(const_cast<char*>(expected.data()))};
        ASSERT_EQ(1, Base64EncodeToString(&input, &text));
        EXPECT_EQ(std::string(text).substr(0, shown.size()), shown);
        free(text);
    }
}

} // namespace
