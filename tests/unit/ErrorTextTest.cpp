/*
 * Checks that an error text is written whole, cut to a start plus "...", or left unwritten,
 * depending on the size of the caller's buffer. SetErrorText and SetErrorTextF return 1 only for a
 * whole text, and AppendErrorText continues behind the text already in the buffer.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "Common/ErrorText.h"

TEST(ErrorText, WholeCutOrNothingByCapacity)
{
    // A whole text needs L + 4 bytes, not L + 1. At 14 all ten digits are written; at 13 nine
    // digits, "..." and the zero fill the buffer. At 5 one digit is left, and at 4 none would be,
    // so nothing is written.
    const char* message = "0123456789"; /* L = 10 */
    struct Case {
        uint32_t capacity;
        int whole;
        const char* expected; /* null: nothing written */
    } cases[] = {
        {14, 1, "0123456789"}, {100, 1, "0123456789"}, {13, 0, "012345678..."},
        {5, 0, "0..."},        {4, 0, nullptr},        {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[128];
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(c.whole, SetErrorText(buffer, c.capacity, message)) << c.capacity;
        if (c.expected) {
            EXPECT_STREQ(c.expected, buffer) << c.capacity;
            EXPECT_LE(strlen(buffer) + 1, c.capacity);
        } else {
            EXPECT_EQ('X', buffer[0]) << c.capacity;
        }
    }
    EXPECT_EQ(0, SetErrorText(nullptr, 100, message));
}

TEST(ErrorText, AppendFillsTheBufferExactlyWhenCut)
{
    char buffer[20];
    ASSERT_EQ(1, SetErrorText(buffer, sizeof buffer, "abc: "));
    AppendErrorText(buffer, sizeof buffer, "0123456789ABCDEF");
    /* room 15: 11 answer bytes, then "..." and the zero at the very end */
    EXPECT_STREQ("abc: 0123456789A...", buffer);
    EXPECT_EQ(19u, strlen(buffer));

    ASSERT_EQ(1, SetErrorText(buffer, sizeof buffer, "abc: "));
    AppendErrorText(buffer, sizeof buffer, "01234");
    EXPECT_STREQ("abc: 01234", buffer);
}

TEST(ErrorText, FormatsBeforeMeasuring)
{
    char buffer[64];
    EXPECT_EQ(1, SetErrorTextF({buffer, sizeof buffer}, "code %d at %x", 10061, 0x100007f));
    EXPECT_STREQ("code 10061 at 100007f", buffer);
    // Cut to 16 bytes: 12 letters, "..." and the zero.
    std::string longText(3000, 'a');
    char small[16];
    EXPECT_EQ(0, SetErrorTextF({small, sizeof small}, "%s", longText.c_str()));
    EXPECT_STREQ("aaaaaaaaaaaa...", small);
}
