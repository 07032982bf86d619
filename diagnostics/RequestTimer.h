/* Timing a request with the performance counter. */
#ifndef ORVISTO_REQUESTTIMER_H
#define ORVISTO_REQUESTTIMER_H

#include <stdint.h>

struct RequestTimer {
    int64_t frequency;
    int64_t start;
};

/* Platform-free: ((end - start) * 1000) / frequency in double precision,
 * truncated towards zero. */
uint32_t ElapsedMilliseconds(int64_t frequency, int64_t start, int64_t end);

/* Reads the counter and its frequency into the caller's timer
 * (RequestTimerWin.cpp). */
void StartRequestTimer(RequestTimer* timer);

/* Milliseconds since StartRequestTimer, by ElapsedMilliseconds. */
uint32_t StopRequestTimer(const RequestTimer* timer);

#endif
