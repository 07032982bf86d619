/*
 * A Windows thread's stack is one reservation, committed downwards from
 * its top as it grows. Any address inside it names the reservation, so the
 * frame of the caller gives its base, on every thread and every version
 * from Windows 7 on.
 *
 * The system keeps the lowest pages for itself: the last page is never
 * committed, one guard page above it raises the overflow, and a thread may
 * have asked for more room to be guaranteed to its overflow handler. Three
 * pages and the guarantee are counted off, a page more than the smallest
 * figure, since the exact point of the overflow is not documented.
 */
#include "Common/StackBounds.h"

#include <windows.h>

namespace {

const uintptr_t SYSTEM_PAGES = 3;

} // namespace

int FindStackLowEnd(uintptr_t* lowEnd)
{
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(__builtin_frame_address(0), &region, sizeof region))
        return 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    ULONG guarantee = 0; /* 0 asks for the guarantee without changing it */
    if (!SetThreadStackGuarantee(&guarantee))
        guarantee = 0;
    const uintptr_t guaranteed = (guarantee + page - 1) / page * page;
    *lowEnd = reinterpret_cast<uintptr_t>(region.AllocationBase) + SYSTEM_PAGES * page + guaranteed;
    return 1;
}
