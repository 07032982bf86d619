/* The request timer on the performance counter. */
#include "diagnostics/RequestTimer.h"

#include <windows.h>

void StartRequestTimer(RequestTimer* timer)
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    timer->frequency = value.QuadPart;
    // Read last, so that the frequency query stays out of the measured time.
    QueryPerformanceCounter(&value);
    timer->start = value.QuadPart;
}

// The timer is left unchanged, so repeated calls measure from the same start.
uint32_t StopRequestTimer(const RequestTimer* timer)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return ElapsedMilliseconds(timer->frequency, timer->start, now.QuadPart);
}
