#include "RequestTimer.h"

#ifdef _WIN32
#include <windows.h>
#endif

uint32_t ElapsedMilliseconds(int64_t frequency, int64_t start, int64_t end)
{
    if (frequency <= 0)
        return 0;
    double ms = static_cast<double>((end - start) * 1000) / static_cast<double>(frequency);
    return static_cast<uint32_t>(static_cast<int32_t>(ms));
}

#ifdef _WIN32
void StartRequestTimer(RequestTimer* timer)
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    timer->frequency = value.QuadPart;
    QueryPerformanceCounter(&value);
    timer->start = value.QuadPart;
}

uint32_t StopRequestTimer(const RequestTimer* timer)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return ElapsedMilliseconds(timer->frequency, timer->start, now.QuadPart);
}
#endif
