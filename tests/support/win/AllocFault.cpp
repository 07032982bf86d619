#include "AllocFault.h"

#include <string.h>

#include <map>

#include "tools/hooks/ImportPatchWin.h"

namespace {

using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using StrdupFn = char*(__cdecl*)(const char*);
using FreeFn = void(__cdecl*)(void*);

MallocFn originalMalloc = nullptr;
CallocFn originalCalloc = nullptr;
ReallocFn originalRealloc = nullptr;
StrdupFn originalStrdup = nullptr;
FreeFn originalFree = nullptr;

/* A critical section rather than std::mutex: the wrappers run inside the
 * module's loader notifications too, where a lazily made mutex would be a
 * risk. */
CRITICAL_SECTION lock;
bool lockReady = false;

DWORD armedThread = 0;
unsigned long failAt = 0;
bool failLater = false;
unsigned long calls = 0;
bool injected = false;
void* refusedBy[ALLOC_FAULT_FRAMES] = {};
std::map<void*, size_t> live;

struct Guard {
    Guard() { EnterCriticalSection(&lock); }
    ~Guard() { LeaveCriticalSection(&lock); }
};

/* Counts one allocation of the current thread; false when it is the one to
 * refuse. */
bool MayAllocate()
{
    Guard guard;
    if (armedThread == 0 || GetCurrentThreadId() != armedThread)
        return true;
    calls++;
    if (failAt != 0 && (calls == failAt || (failLater && calls > failAt))) {
        if (!injected) {
            /* Skipping this routine and its wrapper. */
            memset(refusedBy, 0, sizeof refusedBy);
            RtlCaptureStackBackTrace(2, ALLOC_FAULT_FRAMES, refusedBy, nullptr);
        }
        injected = true;
        return false;
    }
    return true;
}

void Record(void* block, size_t size)
{
    if (!block)
        return;
    Guard guard;
    if (armedThread != 0 && GetCurrentThreadId() == armedThread)
        live[block] = size;
}

/* Whether block was recorded; strikes it off. */
bool Forget(void* block)
{
    if (!block)
        return false;
    Guard guard;
    return live.erase(block) != 0;
}

void* __cdecl SeamMalloc(size_t size)
{
    if (!MayAllocate())
        return nullptr;
    void* block = originalMalloc(size);
    Record(block, size);
    return block;
}

void* __cdecl SeamCalloc(size_t count, size_t size)
{
    if (!MayAllocate())
        return nullptr;
    void* block = originalCalloc(count, size);
    Record(block, count * size);
    return block;
}

void* __cdecl SeamRealloc(void* old, size_t size)
{
    if (old && size == 0) {
        /* The C library frees the block and returns null. */
        Forget(old);
        return originalRealloc(old, 0);
    }
    if (!MayAllocate())
        return nullptr; /* the old block stays as it was */
    void* block = originalRealloc(old, size);
    if (!block)
        return nullptr;
    /* A block that was not recorded (made before arming) stays unrecorded
     * when it moves, so it is never counted as left behind. */
    bool recorded = Forget(old);
    if (!old || recorded)
        Record(block, size);
    return block;
}

char* __cdecl SeamStrdup(const char* text)
{
    if (!MayAllocate())
        return nullptr;
    char* copy = originalStrdup(text);
    Record(copy, text ? strlen(text) + 1 : 0);
    return copy;
}

void __cdecl SeamFree(void* block)
{
    Forget(block);
    originalFree(block);
}

template <typename T> bool Route(HMODULE module, const char* name, void* wrapper, T* original)
{
    void* previous = nullptr;
    if (!PatchImport(module, "msvcrt.dll", name, wrapper, &previous))
        return false;
    if (previous != wrapper)
        *original = reinterpret_cast<T>(previous);
    return true;
}

} // namespace

bool InstallAllocFault(HMODULE module)
{
    if (!lockReady) {
        InitializeCriticalSection(&lock);
        lockReady = true;
    }
    /* free first: a block must never reach a free that does not know it. */
    bool ok = Route(module, "free", reinterpret_cast<void*>(&SeamFree), &originalFree);
    ok = Route(module, "malloc", reinterpret_cast<void*>(&SeamMalloc), &originalMalloc) && ok;
    ok = Route(module, "calloc", reinterpret_cast<void*>(&SeamCalloc), &originalCalloc) && ok;
    ok = Route(module, "realloc", reinterpret_cast<void*>(&SeamRealloc), &originalRealloc) && ok;
    ok = Route(module, "_strdup", reinterpret_cast<void*>(&SeamStrdup), &originalStrdup) && ok;
    return ok;
}

void ArmAllocFault(unsigned long failAtCall, bool everyLater)
{
    Guard guard;
    live.clear();
    calls = 0;
    injected = false;
    memset(refusedBy, 0, sizeof refusedBy);
    failAt = failAtCall;
    failLater = everyLater;
    armedThread = GetCurrentThreadId();
}

AllocTally DisarmAllocFault()
{
    Guard guard;
    armedThread = 0;
    AllocTally tally = {calls, injected, {}};
    memcpy(tally.refusedBy, refusedBy, sizeof refusedBy);
    return tally;
}

size_t LiveAllocBlocks()
{
    Guard guard;
    return live.size();
}

size_t LiveAllocBytes()
{
    Guard guard;
    size_t bytes = 0;
    for (const auto& block : live)
        bytes += block.second;
    return bytes;
}
