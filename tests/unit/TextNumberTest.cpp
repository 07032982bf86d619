/*
 * Checks that number parsing skips leading white space, takes a sign, stops at the first other
 * character and clamps to 32 bits, so 2147483648 reads as 2147483647.
 */
#include <gtest/gtest.h>

#include "Common/TextNumber.h"

TEST(TextNumber, ReadsByTheLibraryRule)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"8080", 8080},
        {"  42x", 42},
        {"+7", 7},
        {"-15", -15},
        {"", 0},
        {"abc", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483649", INT32_MIN},
        {"\t\r\n 12", 12},
        {"- 3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ParseTextNumber(c.text)) << c.text;
    EXPECT_EQ(0, ParseTextNumber(nullptr));
}

TEST(TextNumber, RangeStopsAtItsEnd)
{
    // The second argument limits the characters read: 2 of "12345" give 12.
    EXPECT_EQ(12, ParseTextNumberRange("12345", 2));
    EXPECT_EQ(0, ParseTextNumberRange("12345", 0));
}
