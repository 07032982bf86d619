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

/* The process's open handles, counted in the system's handle table (which
 * Wine fills although GetProcessHandleCount gives 0 there); -1 on failure.
 * The table holds every process's handles, and Wine's server has crashed
 * walking it (a segmentation fault in that walk, left as a core) while many
 * test processes started and ended beside it, which took every program of
 * the run down with it: count handles only where they are the figure. */
int64_t CountProcessHandles();

#endif
