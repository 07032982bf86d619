/* What the process holds, as figures a test can compare over time: memory
 * and handles. Under Wine some of the usual counters read 0
 * (GetProcessHandleCount, PrivateUsage), so each figure here is the one that
 * means something there as well as on Windows. */
#ifndef ORVISTO_TEST_PROCESSFIGURES_H
#define ORVISTO_TEST_PROCESSFIGURES_H

#include <stdint.h>

struct ProcessFigures {
    uint64_t workingSet;     /* bytes in memory now (VmRSS under Wine) */
    uint64_t peakWorkingSet; /* high-water mark of that (VmHWM under Wine) */
    uint64_t pagefileUsage;  /* commit charge on Windows; under Wine the current private figure */
};

ProcessFigures TakeProcessFigures();

/* The process's open handles: GetProcessHandleCount, or under Wine (which
 * answers 0 there) the handle values this process can look up; -1 on
 * failure. Only this process's own table is read: the system-wide handle
 * list crashes Wine's server when other processes start and end beside it. */
int64_t CountProcessHandles();

#endif
