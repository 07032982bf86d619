#include "ProcessFigures.h"

#include <windows.h>
#define PSAPI_VERSION 2
#include <psapi.h>

namespace {

/* The probe of the process's own handle values ends after this many values
 * in a row name no handle: handles are given out lowest free first, so the
 * table has few gaps, and none this long below its last handle. */
const int HANDLE_PROBE_GAP = 4096;

} // namespace

int64_t CountProcessHandles()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return count;
    /* Wine answers 0 there. Each handle value of this process is asked for
     * instead: the system-wide handle list would give the figure too, but
     * Wine's server has crashed building it while other processes started
     * and ended, and every program of the run went down with it. */
    int64_t found = 0;
    int misses = 0;
    for (uintptr_t value = 4; misses < HANDLE_PROBE_GAP; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            found++;
            misses = 0;
        } else {
            misses++;
        }
    }
    return found > 0 ? found : -1;
}

ProcessFigures TakeProcessFigures()
{
    ProcessFigures figures = {0, 0, 0};
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        figures.workingSet = counters.WorkingSetSize;
        figures.peakWorkingSet = counters.PeakWorkingSetSize;
        figures.pagefileUsage = counters.PagefileUsage;
    }
    return figures;
}
