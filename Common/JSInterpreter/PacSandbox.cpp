/*
 * A capped allocator and a deadline for the script engine.
 *
 * Each block carries its size in a header, so that a reallocation or a
 * release knows how much to take off the count. A request that would carry
 * the heap past its limit is refused, and the engine turns that into an
 * ordinary "alloc failed" error inside the script.
 */
#include "PacSandbox.h"

#include <stdlib.h>
#include <string.h>

#include <cstddef>

namespace {

/* Work is counted in bytes handled: a memcmp or a copy does some 10 GB/s,
 * so 4 MiB is well under a millisecond, and one clock read beside it costs
 * nothing. */
const size_t PAC_WORK_PER_CHECK = 4 * 1024 * 1024;
/* A property read takes some 20-100 ns: counted as 1 KiB, the clock is asked
 * every 4096 reads, which still notices the deadline within a millisecond. */
const size_t PAC_WORK_PER_READ = PAC_WORK_PER_CHECK / 4096;

/* The header keeps the user part of every block as aligned as malloc's. */
const size_t HEADER_SIZE = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                        : sizeof(size_t);

void* BlockOf(void* pointer)
{
    return static_cast<char*>(pointer) - HEADER_SIZE;
}

size_t SizeOf(void* pointer)
{
    size_t size;
    memcpy(&size, BlockOf(pointer), sizeof size);
    return size;
}

/* Whether size more user bytes, with their header, fit under the limit. */
int Fits(const PacSandbox* sandbox, size_t size)
{
    if (sandbox->used > sandbox->limit)
        return 0;
    size_t room = sandbox->limit - sandbox->used;
    return room >= HEADER_SIZE && size <= room - HEADER_SIZE;
}

void* Finish(PacSandbox* sandbox, void* block, size_t size)
{
    memcpy(block, &size, sizeof size);
    sandbox->used += size + HEADER_SIZE;
    return static_cast<char*>(block) + HEADER_SIZE;
}

void* SandboxAlloc(void* udata, duk_size_t size)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!Fits(sandbox, size))
        return nullptr;
    void* block = malloc(size + HEADER_SIZE);
    return block ? Finish(sandbox, block, size) : nullptr;
}

void SandboxFree(void* udata, void* pointer)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!pointer)
        return;
    sandbox->used -= SizeOf(pointer) + HEADER_SIZE;
    free(BlockOf(pointer));
}

void* SandboxRealloc(void* udata, void* pointer, duk_size_t size)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!pointer)
        return SandboxAlloc(udata, size);
    if (size == 0) {
        SandboxFree(udata, pointer);
        return nullptr;
    }
    size_t old = SizeOf(pointer);
    sandbox->used -= old + HEADER_SIZE;
    if (!Fits(sandbox, size)) {
        sandbox->used += old + HEADER_SIZE; /* the old block stays as it was */
        return nullptr;
    }
    void* block = realloc(BlockOf(pointer), size + HEADER_SIZE);
    if (!block) {
        sandbox->used += old + HEADER_SIZE;
        return nullptr;
    }
    return Finish(sandbox, block, size);
}

} // namespace

duk_context* CreateSandboxHeap(PacSandbox* sandbox, uint32_t timeLimitMs, size_t heapLimit)
{
    sandbox->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    sandbox->used = 0;
    sandbox->limit = heapLimit;
    sandbox->work = 0;
    /* No fatal handler of our own: every call that can throw runs inside a
     * protected call, so the default one (abort) is never reached. */
    return duk_create_heap(SandboxAlloc, SandboxRealloc, SandboxFree, sandbox, nullptr);
}

extern "C" int OrvistoPacTimeoutCheck(void* udata)
{
    const PacSandbox* sandbox = static_cast<const PacSandbox*>(udata);
    return sandbox && std::chrono::steady_clock::now() >= sandbox->deadline;
}

extern "C" int OrvistoPacTimeoutSpend(void* udata, size_t cost)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!sandbox)
        return 0;
    if (cost < PAC_WORK_PER_CHECK - sandbox->work) {
        sandbox->work += cost;
        return 0;
    }
    sandbox->work = 0;
    return OrvistoPacTimeoutCheck(udata);
}

extern "C" int OrvistoPacTimeoutTick(void* udata)
{
    return OrvistoPacTimeoutSpend(udata, PAC_WORK_PER_READ);
}
