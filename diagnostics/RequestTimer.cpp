#include "diagnostics/RequestTimer.h"

uint32_t ElapsedMilliseconds(int64_t frequency, int64_t start, int64_t end)
{
    if (frequency <= 0)
        return 0;
    /* The difference and the product wrap as 64-bit counts do, without the
     * undefined behaviour of signed overflow: a counter that wrapped between
     * the two readings still gives the time between them. */
    const uint64_t ticks = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    const int64_t scaled = static_cast<int64_t>(ticks * 1000u);
    const double ms = static_cast<double>(scaled) / static_cast<double>(frequency);
    /* Out of the 32-bit range a truncation has no value of its own; the
     * processor's conversion gives the lowest one, which reads as very slow. */
    if (!(ms > -2147483649.0 && ms < 2147483648.0))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(ms));
}
