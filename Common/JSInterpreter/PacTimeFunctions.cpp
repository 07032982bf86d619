/*
 * The PAC time helpers with the semantics browsers give them today:
 *
 *   weekdayRange(wd1 [, wd2] [, "GMT"])      SUN MON TUE WED THU FRI SAT
 *   dateRange(day | month | year [, "GMT"])  one value: equal to today's
 *   dateRange(from..., to... [, "GMT"])      1, 2 or 3 fields on each side:
 *                                            day, month, day month,
 *                                            month year, day month year
 *   timeRange(hour [, "GMT"])                the hour now
 *   timeRange(h1, h2 | h1, m1, h2, m2 | h1, m1, s1, h2, m2, s2 [, "GMT"])
 *
 * Both ends of a range are in it: timeRange(9, 17) holds until 17:59:59,
 * timeRange(9, 0, 17, 30) until 17:30:59. A range written from a later
 * point to an earlier one wraps around (FRI to MON, 22 to 6, DEC to FEB);
 * with a year on both sides it cannot, and is then empty. Days are 1..31 and
 * years 32 and more, so a number says which field it is; months and
 * weekdays are English abbreviations, and they and "GMT" may come in any
 * letter case, as browsers take them ("JAN", "jan", "Jan"). Numbers may come
 * as script numbers or as texts of decimal digits. Anything else gives false.
 */
#include "Common/JSInterpreter/PacTimeFunctions.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "Common/AsciiText.h"
#include "Common/BrokenDownTime.h"
#include "Common/JSInterpreter/PacArguments.h"

namespace {

const char GMT_TEXT[] = "GMT";
const char* const WEEKDAYS[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char* const MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
/* Days are 1..31: a number beyond is a year. */
const int LAST_DAY = 31;
/* A year beyond this is no year a clock shows. */
const int LAST_YEAR = 9999;
/* The most arguments any form takes, "GMT" not counted. */
const duk_idx_t MOST_FIELDS = 6;

PacClock clockNow = nullptr;

/* The parts of the moment the helpers compare with. */
struct Moment {
    int year;
    int month;   /* 0..11 */
    int day;     /* 1..31 */
    int weekday; /* 0 (SUN)..6 */
    int secondOfDay;
};

Moment ReadClock(bool utc)
{
    const time_t now = clockNow ? static_cast<time_t>(clockNow()) : time(nullptr);
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    BreakDownTime(now, utc, &parts);
    const Moment moment = {parts.tm_year + 1900, parts.tm_mon, parts.tm_mday, parts.tm_wday,
                           parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec};
    return moment;
}

/* The index in names of the argument's text, letter case aside, or -1; -1
 * too for an argument that is no string. */
int FindName(duk_context* ctx, duk_idx_t index, const char* const* names, int count)
{
    const char* text = duk_is_string(ctx, index) ? ReadWholeText(ctx, index) : nullptr;
    for (int i = 0; text && i < count; i++)
        if (AsciiTextsEqualNoCase(text, names[i]))
            return i;
    return -1;
}

/* How many arguments there are before an optional last "GMT", and whether
 * it was there. */
duk_idx_t CountFields(duk_context* ctx, bool* utc)
{
    duk_idx_t count = duk_get_top(ctx);
    const char* const gmt[] = {GMT_TEXT};
    *utc = count > 0 && FindName(ctx, count - 1, gmt, 1) == 0;
    return *utc ? count - 1 : count;
}

/* A whole number from 0 to LAST_YEAR, as a script number or a text of
 * decimal digits. 1, or 0 for anything else. */
int ReadNumber(duk_context* ctx, duk_idx_t index, int* value)
{
    if (duk_is_number(ctx, index)) {
        const double number = duk_get_number(ctx, index);
        if (!(number >= 0 && number <= LAST_YEAR) || floor(number) != number)
            return 0;
        *value = static_cast<int>(number);
        return 1;
    }
    if (!duk_is_string(ctx, index))
        return 0;
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    if (length == 0 || length > 4 || strspn(text, "0123456789") != length)
        return 0;
    *value = 0;
    for (duk_size_t i = 0; i < length; i++)
        *value = *value * 10 + (text[i] - '0');
    return 1;
}

/* start..end, both in, wrapping around when start lies after end. */
bool InRange(int value, int start, int end)
{
    return start <= end ? start <= value && value <= end : value >= start || value <= end;
}

void PushFalse(duk_context* ctx)
{
    duk_push_false(ctx);
}

/* weekdayRange(wd1 [, wd2] [, "GMT"]) */
duk_ret_t WeekdayRange(duk_context* ctx)
{
    bool utc = false;
    const duk_idx_t count = CountFields(ctx, &utc);
    const int first = count >= 1 ? FindName(ctx, 0, WEEKDAYS, 7) : -1;
    const int last = count == 2 ? FindName(ctx, 1, WEEKDAYS, 7) : first;
    if (count < 1 || count > 2 || first < 0 || last < 0) {
        PushFalse(ctx);
        return 1;
    }
    duk_push_boolean(ctx, InRange(ReadClock(utc).weekday, first, last));
    return 1;
}

/* Which fields one side of a dateRange names; -1 for a field it leaves out. */
struct DateSide {
    int day;
    int month;
    int year;
};

/* Reads count arguments from index on as one side. 1, or 0 when one is no
 * field or a field comes twice. */
int ReadDateSide(duk_context* ctx, duk_idx_t index, duk_idx_t count, DateSide* side)
{
    *side = {-1, -1, -1};
    for (duk_idx_t i = index; i < index + count; i++) {
        const int month = FindName(ctx, i, MONTHS, 12);
        int number = 0;
        int* field = nullptr;
        if (month >= 0) {
            field = &side->month;
            number = month;
        } else if (!ReadNumber(ctx, i, &number) || number == 0) {
            return 0;
        } else {
            field = number <= LAST_DAY ? &side->day : &side->year;
        }
        if (*field >= 0)
            return 0;
        *field = number;
    }
    return 1;
}

/* The fields a side names, packed so that a later date is a larger number:
 * the ones left out count as 0 on both sides alike. */
int DateKey(const DateSide& fields, bool useDay, bool useMonth, bool useYear)
{
    return (useYear ? fields.year : 0) * 10000 + (useMonth ? fields.month : 0) * 100 +
           (useDay ? fields.day : 0);
}

/* The named fields must be the same on both sides and a run without gaps
 * (day, month, year, day month, month year, day month year). */
int IsDateForm(const DateSide& from, const DateSide& to)
{
    const bool day = from.day >= 0, month = from.month >= 0, year = from.year >= 0;
    if (day != (to.day >= 0) || month != (to.month >= 0) || year != (to.year >= 0))
        return 0;
    return !(day && year && !month);
}

/* dateRange(...) */
duk_ret_t DateRange(duk_context* ctx)
{
    bool utc = false;
    const duk_idx_t count = CountFields(ctx, &utc);
    DateSide from, to;
    const bool single = count == 1;
    const bool paired = count >= 2 && count <= MOST_FIELDS && count % 2 == 0;
    if (!(single || paired) || !ReadDateSide(ctx, 0, single ? 1 : count / 2, &from) ||
        !ReadDateSide(ctx, single ? 0 : count / 2, single ? 1 : count / 2, &to) ||
        !IsDateForm(from, to)) {
        PushFalse(ctx);
        return 1;
    }
    const Moment moment = ReadClock(utc);
    const DateSide today = {moment.day, moment.month, moment.year};
    const bool useDay = from.day >= 0, useMonth = from.month >= 0, useYear = from.year >= 0;
    const int start = DateKey(from, useDay, useMonth, useYear);
    const int end = DateKey(to, useDay, useMonth, useYear);
    const int key = DateKey(today, useDay, useMonth, useYear);
    /* Years do not come round again: a range that runs backwards over
     * them is empty. */
    const bool inside = useYear ? start <= key && key <= end : InRange(key, start, end);
    duk_push_boolean(ctx, inside);
    return 1;
}

/* Reads count numbers from index on: hour, then minute and second when
 * count says so, each in its range. Gives the second of the day. */
int ReadTimeSide(duk_context* ctx, duk_idx_t index, duk_idx_t count, int* second)
{
    const int limits[] = {23, 59, 59};
    const int weights[] = {3600, 60, 1};
    *second = 0;
    for (duk_idx_t i = 0; i < count; i++) {
        int value = 0;
        if (!ReadNumber(ctx, index + i, &value) || value > limits[i])
            return 0;
        *second += value * weights[i];
    }
    return 1;
}

/* timeRange(...) */
duk_ret_t TimeRange(duk_context* ctx)
{
    bool utc = false;
    const duk_idx_t count = CountFields(ctx, &utc);
    const duk_idx_t side = count == 1 ? 1 : count / 2;
    int start = 0, end = 0;
    const bool form = count == 1 || count == 2 || count == 4 || count == 6;
    if (!form || !ReadTimeSide(ctx, 0, side, &start) ||
        !ReadTimeSide(ctx, count == 1 ? 0 : side, side, &end)) {
        PushFalse(ctx);
        return 1;
    }
    /* The fields a side leaves out run to the end of the last unit named:
     * an hour to its 59:59, a minute to its 59th second. */
    const int rest[] = {0, 3599, 59, 0};
    end += rest[side];
    duk_push_boolean(ctx, InRange(ReadClock(utc).secondOfDay, start, end));
    return 1;
}

const PacNative PAC_TIME_FUNCTIONS[] = {
    {"weekdayRange", WeekdayRange, DUK_VARARGS},
    {"dateRange", DateRange, DUK_VARARGS},
    {"timeRange", TimeRange, DUK_VARARGS},
};

} // namespace

void SetPacClock(PacClock clock)
{
    clockNow = clock;
}

void InstallPacTimeFunctions(duk_context* ctx)
{
    /* Their forms are told apart by how many arguments there are. */
    InstallPacNatives(ctx, PAC_TIME_FUNCTIONS,
                      sizeof PAC_TIME_FUNCTIONS / sizeof PAC_TIME_FUNCTIONS[0]);
}
