/* A seam under a module's C allocator: the module's imports of malloc,
 * calloc, realloc, _strdup and free are routed through wrappers that count
 * the allocations one thread makes, can refuse one of them, and keep a list
 * of the blocks it got, so that a test sees what the module failed to give
 * back. The test program's own allocations never pass through it. */
#ifndef ORVISTO_TEST_ALLOCFAULT_H
#define ORVISTO_TEST_ALLOCFAULT_H

#include <windows.h>

#include <stddef.h>

/* Routes module's allocator imports through the seam. Safe to call more
 * than once. False when one of the imports could not be rewritten. */
bool InstallAllocFault(HMODULE module);

/* Starts counting the allocations of the calling thread and forgets the
 * blocks recorded before; the failAt-th allocation (1 for the first) returns
 * null, and with everyLater every one after it too, as when memory has run
 * out for good; 0 refuses none. A realloc to a new size counts as an
 * allocation. */
void ArmAllocFault(unsigned long failAt, bool everyLater = false);

enum { ALLOC_FAULT_FRAMES = 4 };

struct AllocTally {
    unsigned long calls; /* allocations asked for while armed */
    bool injected;       /* whether the refusal happened */
    /* Return addresses of the (first) refused call, innermost first, null
     * beyond the stack's end: where in the module it was asked for. */
    void* refusedBy[ALLOC_FAULT_FRAMES];
};

/* Stops counting; blocks keep being struck off the record when freed. */
AllocTally DisarmAllocFault();

/* Blocks obtained while armed and not freed since, and their bytes. */
size_t LiveAllocBlocks();
size_t LiveAllocBytes();

#endif
