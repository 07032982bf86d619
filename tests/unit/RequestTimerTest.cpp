/*
 * Checks the conversion of two counter readings and a frequency into 32-bit milliseconds,
 * including rounding, wrapping and unusable frequencies.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include "diagnostics/RequestTimer.h"

TEST(RequestTimer, ElapsedMillisecondsTruncatesAndWraps)
{
    // From INT64_MAX - 4 to INT64_MIN + 5 is 10 ticks, hence 10 ms at 1000 Hz. 2^40 ms must give
    // 0x80000000, not its low 32 bits, which are 0.
    struct Case {
        const char* what;
        int64_t frequency;
        int64_t start;
        int64_t end;
        uint32_t ms;
    } cases[] = {
        {"one second at 10 MHz", 10000000, 0, 10000000, 1000},
        {"truncated towards zero", 3, 0, 1, 333},
        {"just under a millisecond", 1000000, 0, 999, 0},
        {"no time", 1000, 5, 5, 0},
        {"the slow mark", 10000000, 123, 123 + 100000000, 10000},
        {"no frequency", 0, 0, 1000, 0},
        {"a negative frequency", -1, 0, 1000, 0},
        {"the end before the start", 1000, 10, 0, static_cast<uint32_t>(-10)},
        {"a counter that wrapped", 1000, INT64_MAX - 4, INT64_MIN + 5, 10},
        {"beyond 32 bits of milliseconds", 1000, 0, static_cast<int64_t>(1) << 40, 0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, ElapsedMilliseconds(c.frequency, c.start, c.end)) << c.what;
}
