/*
 * Checks the search for CR or LF in a text, both with a length bound and up to the terminating
 * zero; a null text holds no break.
 */
#include <gtest/gtest.h>

#include "Common/LineBreaks.h"

TEST(LineBreaks, FoundWithinTheBoundAndBeforeTheZeroOnly)
{
    struct Case {
        const char* text;
        size_t length;
        int holds;
    } cases[] = {
        {"abc", 3, 0},     {"a\rb", 3, 1},
        {"a\nb", 3, 1},    {"abc\r\n", 3, 0}, /* beyond the bytes that are kept */
        {"abc\r\n", 4, 1}, {"ab\0\r", 4, 0},  /* the text ends at its zero */
        {"", 10, 0},
    };
    // The length is only an upper bound: "" with length 10 must stop at its zero.
    for (const Case& c : cases)
        EXPECT_EQ(c.holds, HoldsLineBreak(c.text, c.length)) << c.text << " " << c.length;
    EXPECT_EQ(0, HoldsLineBreak(nullptr, 5));

    EXPECT_EQ(0, TextHoldsLineBreak("http://h/p"));
    EXPECT_EQ(1, TextHoldsLineBreak("http://h/p\r\nX: y"));
    EXPECT_EQ(1, TextHoldsLineBreak("\n"));
    EXPECT_EQ(0, TextHoldsLineBreak(""));
    EXPECT_EQ(0, TextHoldsLineBreak(nullptr));
}
