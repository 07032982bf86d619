// The time helpers at fixed moments, in a fixed local zone three hours east
// of UTC, so that "GMT" and local time differ and can cross a day, a month
// and a year apart.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "Common/JSInterpreter/PacTimeFunctions.h"
#include "PacRun.h"

namespace {

// Wednesday 2026-12-23 10:30:15 UTC, 13:30:15 local.
const int64_t WEDNESDAY = 1798021815;
// Thursday 2026-12-31 22:30:00 UTC, Friday 2027-01-01 01:30:00 local.
const int64_t NEW_YEAR = 1798756200;

// The moment the helpers take as the present, in seconds since 1970 UTC. It is shared by the tests
// here, so one that moves it relies on SetUp to put it back for the next.
int64_t now = WEDNESDAY;

// Reads the variable at each call instead of capturing a value, so a test can move the time after
// the fixture has already handed this function over.
int64_t FixedClock()
{
    return now;
}

// googletest builds a fresh fixture for each test, so the zone and clock are given anew even after
// a test that replaced the clock.
class PacTime : public testing::Test {
protected:
    // Runs after the members are constructed and before the test body, so a moment set in the body
    // stays in force for that test.
    void SetUp() override { now = WEDNESDAY; }
    // POSIX zone strings count hours west of Greenwich as positive, so the -3 means three hours
    // ahead of UTC: 10:30 UTC reads as 13:30 local.
    FixedPacTime fixedTime{"ORV-3", FixedClock};
};

// It is Wednesday both locally and in UTC at this moment, so the GMT cases here show only that the
// word is accepted as a last argument and not taken for a day.
TEST_F(PacTime, WeekdayRange)
{
    // The expected text holds the type as well as the value: invalid arguments must give a real
    // false, even when converting one throws. Of the wrapping ranges, SAT to WED runs Sat, Sun,
    // Mon, Tue, Wed and includes today, while THU to TUE leaves out Wednesday alone.
    const PacValueCase cases[] = {
        {"weekdayRange('WED')", "boolean=true"},
        {"weekdayRange('TUE')", "boolean=false"},
        {"weekdayRange('MON', 'FRI')", "boolean=true"},
        {"weekdayRange('MON', 'SUN')", "boolean=true"},
        {"weekdayRange('THU', 'SAT')", "boolean=false"},
        {"weekdayRange('WED', 'WED')", "boolean=true"},
        // Reversed ranges wrap over the weekend.
        {"weekdayRange('FRI', 'MON')", "boolean=false"},
        {"weekdayRange('SAT', 'WED')", "boolean=true"},
        {"weekdayRange('THU', 'TUE')", "boolean=false"},
        {"weekdayRange('WED', 'GMT')", "boolean=true"},
        {"weekdayRange('MON', 'WED', 'GMT')", "boolean=true"},
        // Names and "GMT" in any letter case.
        {"weekdayRange('wed')", "boolean=true"},
        {"weekdayRange('Mon', 'fRI')", "boolean=true"},
        {"weekdayRange('thu', 'sat')", "boolean=false"},
        {"weekdayRange('WED', 'gmt')", "boolean=true"},
        // Invalid: unknown names, a zero byte inside, too many arguments.
        {"weekdayRange('wed\\u0000')", "boolean=false"},
        {"weekdayRange('WED', 'GMT\\u0000')", "boolean=false"},
        {"weekdayRange('WEDNESDAY')", "boolean=false"},
        {"weekdayRange(3)", "boolean=false"},
        {"weekdayRange('GMT')", "boolean=false"},
        {"weekdayRange('MON', 'FRI', 'SUN')", "boolean=false"},
        {"weekdayRange('MON', 'XXX')", "boolean=false"},
        {"weekdayRange({toString: function() { throw 1; }})", "boolean=false"},
    };
    ExpectPacValues(cases);
}

TEST_F(PacTime, WeekdayRangeLocalAndGmtDiffer)
{
    // Must stand before the cases are evaluated; local time is now Friday while UTC is still
    // Thursday.
    now = NEW_YEAR;
    // The last case tells the zones apart through a wrap: SAT to THU leaves out only Friday, so it
    // holds for the UTC day and would fail for the local one.
    const PacValueCase cases[] = {
        {"weekdayRange('FRI')", "boolean=true"},
        {"weekdayRange('THU', 'GMT')", "boolean=true"},
        {"weekdayRange('FRI', 'GMT')", "boolean=false"},
        {"weekdayRange('SAT', 'THU', 'GMT')", "boolean=true"},
    };
    ExpectPacValues(cases);
}

// A bare number is told apart by its size, 23 being a day and 2026 a year, while a name is a
// month. Both ends of a range count.
TEST_F(PacTime, DateRange)
{
    // On the 23rd, 20 to 5 wraps over the month's end and matches, but 25 to 5 does not, as 23
    // falls in the gap from 6 to 24. With day and month together the month weighs first: 20 DEC to
    // 10 JAN wraps over the year's end and takes in 23 DEC. The two sides may order their fields
    // differently, so (1, 'DEC', 'JAN', 31) is 1 December to 31 January, but both must name the
    // same fields.
    const PacValueCase cases[] = {
        // One value: the day, the month or the year now.
        {"dateRange(23)", "boolean=true"},
        {"dateRange('23')", "boolean=true"},
        {"dateRange(24)", "boolean=false"},
        {"dateRange('DEC')", "boolean=true"},
        {"dateRange('NOV')", "boolean=false"},
        {"dateRange(2026)", "boolean=true"},
        {"dateRange(2025)", "boolean=false"},
        // Two values of one field.
        {"dateRange(1, 23)", "boolean=true"},
        {"dateRange(24, 31)", "boolean=false"},
        {"dateRange(25, 5)", "boolean=false"},
        {"dateRange(20, 5)", "boolean=true"},
        {"dateRange('OCT', 'DEC')", "boolean=true"},
        {"dateRange('NOV', 'FEB')", "boolean=true"},
        {"dateRange('JAN', 'NOV')", "boolean=false"},
        {"dateRange(2020, 2030)", "boolean=true"},
        {"dateRange(2027, 2030)", "boolean=false"},
        {"dateRange(2030, 2020)", "boolean=false"},
        // Day and month, month and year, day month year.
        {"dateRange(1, 'DEC', 23, 'DEC')", "boolean=true"},
        {"dateRange(24, 'DEC', 31, 'DEC')", "boolean=false"},
        {"dateRange(20, 'DEC', 10, 'JAN')", "boolean=true"},
        {"dateRange(10, 'JAN', 20, 'DEC')", "boolean=false"},
        {"dateRange('DEC', 1, 'DEC', 31)", "boolean=true"},
        {"dateRange('NOV', 2026, 'JAN', 2027)", "boolean=true"},
        {"dateRange('JAN', 2027, 'MAR', 2027)", "boolean=false"},
        {"dateRange(2026, 'DEC', 2027, 'JAN')", "boolean=true"},
        {"dateRange(1, 'DEC', 2026, 23, 'DEC', 2026)", "boolean=true"},
        {"dateRange(24, 'DEC', 2026, 1, 'JAN', 2027)", "boolean=false"},
        {"dateRange(1, 'JAN', 2027, 1, 'JAN', 2026)", "boolean=false"},
        {"dateRange(23, 'DEC', 2026, 23, 'DEC', 2026, 'GMT')", "boolean=true"},
        // Month names and "GMT" in any letter case.
        {"dateRange('dec')", "boolean=true"},
        {"dateRange('JAN', 'DEC')", "boolean=true"},
        {"dateRange('jan', 'dec')", "boolean=true"},
        {"dateRange('Jan', 'Nov')", "boolean=false"},
        {"dateRange(1, 'jan', 2000, 31, 'dec', 3000)", "boolean=true"},
        {"dateRange(23, 'Dec', 2026, 23, 'dEC', 2026, 'Gmt')", "boolean=true"},
        // Invalid: odd counts, unlike sides, repeated or unknown fields,
        // day 0, a zero byte in a name.
        {"dateRange('DEC\\u0000')", "boolean=false"},
        {"dateRange('GMT')", "boolean=false"},
        {"dateRange(1, 'DEC', 31)", "boolean=false"},
        {"dateRange(1, 'DEC', 'JAN', 31)", "boolean=true"},
        {"dateRange(1, 'DEC', 'JAN', 2027)", "boolean=false"},
        {"dateRange(1, 2, 3, 4)", "boolean=false"},
        {"dateRange(0)", "boolean=false"},
        {"dateRange(1, 2026, 31, 2026)", "boolean=false"},
        {"dateRange(1.5)", "boolean=false"},
        {"dateRange(-1)", "boolean=false"},
        {"dateRange(1, 2, 3, 4, 5, 6, 7)", "boolean=false"},
    };
    ExpectPacValues(cases);
}

// Day, month and year all differ between the zones here, 1 January 2027 against 31 December 2026,
// so a field taken from the wrong zone shows up in its own case.
TEST_F(PacTime, DateRangeLocalAndGmtDiffer)
{
    now = NEW_YEAR;
    // The last two cases have the same dates and differ only in the GMT argument, which alone
    // turns the answer.
    const PacValueCase cases[] = {
        {"dateRange(2027)", "boolean=true"},
        {"dateRange(2026, 'GMT')", "boolean=true"},
        {"dateRange('JAN')", "boolean=true"},
        {"dateRange('DEC', 'GMT')", "boolean=true"},
        {"dateRange(1)", "boolean=true"},
        {"dateRange(31, 'GMT')", "boolean=true"},
        {"dateRange(31, 'DEC', 2026, 31, 'DEC', 2026, 'GMT')", "boolean=true"},
        {"dateRange(31, 'DEC', 2026, 31, 'DEC', 2026)", "boolean=false"},
    };
    ExpectPacValues(cases);
}

// The end counts in full down to the finest unit given: 9 to 13 still holds at 13:30, and 12:00 to
// 13:30 still holds at 13:30:15. With seconds, a start of 13:30:16 and an end of 13:30:15 wraps
// around the whole day, and the present is its very last second.
TEST_F(PacTime, TimeRange)
{
    // 13:30:15 local, 10:30:15 UTC.
    const PacValueCase cases[] = {
        {"timeRange(13)", "boolean=true"},
        {"timeRange('13')", "boolean=true"},
        {"timeRange(10, 'GMT')", "boolean=true"},
        {"timeRange(12)", "boolean=false"},
        {"timeRange(9, 17)", "boolean=true"},
        {"timeRange(9, 13)", "boolean=true"},
        {"timeRange(14, 17)", "boolean=false"},
        {"timeRange(0, 23)", "boolean=true"},
        // Reversed ranges wrap over midnight.
        {"timeRange(22, 6)", "boolean=false"},
        {"timeRange(13, 2)", "boolean=true"},
        {"timeRange(22, 10, 'GMT')", "boolean=true"},
        {"timeRange(13, 30, 14, 0)", "boolean=true"},
        {"timeRange(13, 31, 14, 0)", "boolean=false"},
        {"timeRange(12, 0, 13, 30)", "boolean=true"},
        {"timeRange(12, 0, 13, 29)", "boolean=false"},
        {"timeRange(23, 0, 13, 30)", "boolean=true"},
        {"timeRange(13, 30, 15, 13, 30, 15)", "boolean=true"},
        {"timeRange(13, 30, 16, 13, 30, 59)", "boolean=false"},
        {"timeRange(13, 30, 16, 13, 30, 15)", "boolean=true"},
        {"timeRange(10, 30, 0, 10, 30, 20, 'GMT')", "boolean=true"},
        // Invalid: out of range, fractions, odd counts, words.
        {"timeRange('GMT')", "boolean=false"},
        {"timeRange(24)", "boolean=false"},
        {"timeRange(9, 60, 17, 0)", "boolean=false"},
        {"timeRange(9, 0, 60, 17, 0, 0)", "boolean=false"},
        {"timeRange(9, 17, 18)", "boolean=false"},
        {"timeRange(9, 0, 17, 0, 0)", "boolean=false"},
        {"timeRange(13.5)", "boolean=false"},
        {"timeRange('one')", "boolean=false"},
        {"timeRange(NaN, 23)", "boolean=false"},
        {"timeRange(1, 2, 3, 4, 5, 6, 7)", "boolean=false"},
    };
    ExpectPacValues(cases);
}

TEST_F(PacTime, SystemClockWhenNoneIsSet)
{
    // Takes away the fixed clock the fixture gave, so the answer no longer depends on the variable
    // above and the expression has to hold at whatever moment the test runs.
    SetPacClock(nullptr);
    // Every hour is in 0..23 and every weekday in SUN..SAT, whatever the time.
    EXPECT_EQ("boolean=true", PacValue("timeRange(0, 23) && weekdayRange('SUN', 'SAT')"));
}

} // namespace
