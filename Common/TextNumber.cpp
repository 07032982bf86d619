/*
 * Reads a decimal number from the start of a text: leading space, one optional sign, then digits
 * up to the first other byte. Without digits the result is 0, and values outside 32 bits are
 * clamped to the nearest end.
 */
#include "Common/TextNumber.h"

#include "Common/AsciiText.h"

int32_t ParseTextNumberRange(const char* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    int32_t i = 0;
    while (i < length && IsCSpace(data[i]))
        i++;
    bool negative = false;
    if (i < length && (data[i] == '+' || data[i] == '-')) {
        negative = data[i] == '-';
        i++;
    }
    /* Accumulate in 64 bits and stop growing once past the 32-bit range, so
     * that any number of digits is safe. */
    int64_t value = 0;
    const int64_t limit = static_cast<int64_t>(INT32_MAX) + 1;
    for (; i < length && data[i] >= '0' && data[i] <= '9'; i++) {
        // At most 2147483648 before this step, value ends at 21474836489 or less; later digits are
        // passed over, and the clamp below still applies.
        if (value <= limit)
            value = value * 10 + (data[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t ParseTextNumber(const char* text)
{
    if (!text)
        return 0;
    int32_t length = 0;
    while (text[length] && length < INT32_MAX)
        length++;
    return ParseTextNumberRange(text, length);
}
