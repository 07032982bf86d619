/*
 * A capped allocator and a deadline for the script engine.
 *
 * Each block carries its size in a header, so that a reallocation or a
 * release knows how much to take off the count. A request that would carry
 * the heap past its limit is refused, and the engine turns that into an
 * ordinary "alloc failed" error inside the script.
 *
 * Building a heap makes some 1,500 small blocks (the built-in objects, their
 * properties and names) and compiling a script some hundreds more, and
 * nearly all of them live until the heap goes: under Wine a quarter of an
 * evaluation went to the system allocator for them. They are cut one after
 * another from an arena taken with the heap and given back with it in one
 * piece. Large blocks (value stacks, tables, string buffers: the ones that
 * grow) and all blocks once the arena is used up come from malloc.
 *
 * The count is the same whichever source a block came from: a block released
 * inside the arena comes off the count although its bytes are not used
 * again, just as malloc's own bookkeeping was never counted. So the limit
 * ends a script where it did before, and the arena adds at most its own size
 * to what the heap holds.
 */
#include "Common/JSInterpreter/PacSandbox.h"

#include "Common/StackBounds.h"

#include <setjmp.h>
#include <stdint.h>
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

/* Room for the blocks of a new heap and of compiling a script of some tens
 * of kilobytes; a larger arena measured slower (more fresh pages to touch). */
const size_t ARENA_SIZE = 384 * 1024;
/* The built-ins' blocks are far smaller than this. */
const size_t ARENA_BLOCK_MAX = 1024;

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

/* Whether size more user bytes, with their header, fit under the limit; a
 * refusal is noted for the diagnostic. */
int Fits(PacSandbox* sandbox, size_t size)
{
    size_t room = sandbox->used > sandbox->limit ? 0 : sandbox->limit - sandbox->used;
    if (room >= HEADER_SIZE && size <= room - HEADER_SIZE)
        return 1;
    sandbox->capReached = true;
    return 0;
}

void* Finish(PacSandbox* sandbox, void* block, size_t size)
{
    memcpy(block, &size, sizeof size);
    sandbox->used += size + HEADER_SIZE;
    return static_cast<char*>(block) + HEADER_SIZE;
}

/* Asked of the block's header, not of the pointer the engine holds: a block
 * of no bytes at the arena's end points just past it. */
int InArena(const PacSandbox* sandbox, void* pointer)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(BlockOf(pointer));
    uintptr_t start = reinterpret_cast<uintptr_t>(sandbox->arena);
    return sandbox->arena && at >= start && at - start < ARENA_SIZE;
}

/* Every block taken from malloc is chained in front of its header, so that a
 * heap the engine gave up on (see SandboxFatal) can be released whole: the
 * engine cannot be asked to destroy it then. */
struct ChainLink {
    ChainLink* previous;
    ChainLink* next;
};
const size_t LINK_SIZE = (sizeof(ChainLink) + HEADER_SIZE - 1) / HEADER_SIZE * HEADER_SIZE;

ChainLink* LinkOf(void* block)
{
    return reinterpret_cast<ChainLink*>(static_cast<char*>(block) - LINK_SIZE);
}

void Chain(PacSandbox* sandbox, ChainLink* link)
{
    link->previous = nullptr;
    link->next = static_cast<ChainLink*>(sandbox->chain);
    if (link->next)
        link->next->previous = link;
    sandbox->chain = link;
}

void Unchain(PacSandbox* sandbox, ChainLink* link)
{
    if (link->previous)
        link->previous->next = link->next;
    else
        sandbox->chain = link->next;
    if (link->next)
        link->next->previous = link->previous;
}

/* bytes from malloc, chained; what is returned is where the block's header
 * goes. */
void* ChainedAlloc(PacSandbox* sandbox, size_t bytes)
{
    if (bytes > SIZE_MAX - LINK_SIZE)
        return nullptr;
    char* raw = static_cast<char*>(malloc(LINK_SIZE + bytes));
    if (!raw)
        return nullptr;
    Chain(sandbox, reinterpret_cast<ChainLink*>(raw));
    return raw + LINK_SIZE;
}

void ChainedFree(PacSandbox* sandbox, void* block)
{
    ChainLink* link = LinkOf(block);
    Unchain(sandbox, link);
    free(link);
}

/* realloc of a chained block; the old block stays chained when it fails. */
void* ChainedRealloc(PacSandbox* sandbox, void* block, size_t bytes)
{
    if (bytes > SIZE_MAX - LINK_SIZE)
        return nullptr;
    ChainLink* link = LinkOf(block);
    Unchain(sandbox, link);
    char* raw = static_cast<char*>(realloc(link, LINK_SIZE + bytes));
    if (!raw) {
        Chain(sandbox, link);
        return nullptr;
    }
    Chain(sandbox, reinterpret_cast<ChainLink*>(raw));
    return raw + LINK_SIZE;
}

/* Room for a block of size user bytes and its header: cut from the arena
 * when it is small and the arena has room (rounded up, so that the next
 * block is aligned as this one), else from malloc. Null when neither has. */
void* TakeBlock(PacSandbox* sandbox, size_t size)
{
    if (sandbox->arena && (size <= ARENA_BLOCK_MAX || sandbox->creating)) {
        size_t cut = HEADER_SIZE + (size + HEADER_SIZE - 1) / HEADER_SIZE * HEADER_SIZE;
        if (cut <= ARENA_SIZE - sandbox->arenaTaken) {
            char* block = sandbox->arena + sandbox->arenaTaken;
            sandbox->arenaTaken += cut;
            return block;
        }
    }
    return ChainedAlloc(sandbox, size + HEADER_SIZE);
}

void* SandboxAlloc(void* udata, duk_size_t size)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!Fits(sandbox, size))
        return nullptr;
    void* block = TakeBlock(sandbox, size);
    return block ? Finish(sandbox, block, size) : nullptr;
}

void SandboxFree(void* udata, void* pointer)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    if (!pointer)
        return;
    sandbox->used -= SizeOf(pointer) + HEADER_SIZE;
    if (!InArena(sandbox, pointer))
        ChainedFree(sandbox, BlockOf(pointer));
}

/* A new place for an arena block of old bytes that is to hold size: the
 * block itself when it shrinks, else a new block with the old bytes (the
 * old one is left behind). Null when there is no room. */
void* MoveArenaBlock(PacSandbox* sandbox, void* pointer, size_t old, size_t size)
{
    if (size <= old)
        return BlockOf(pointer);
    void* block = TakeBlock(sandbox, size);
    if (block)
        memcpy(static_cast<char*>(block) + HEADER_SIZE, pointer, old);
    return block;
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
    void* block = InArena(sandbox, pointer)
                      ? MoveArenaBlock(sandbox, pointer, old, size)
                      : ChainedRealloc(sandbox, BlockOf(pointer), size + HEADER_SIZE);
    if (!block) {
        sandbox->used += old + HEADER_SIZE;
        return nullptr;
    }
    return Finish(sandbox, block, size);
}

/*
 * The engine calls this when it cannot go on: an error with no protected
 * call to catch it, or one it cannot even build because memory is gone for
 * good. Returning is not allowed (the engine would abort the host process),
 * so it jumps back to where the evaluation began; the heap is abandoned
 * there and released block by block.
 */
void SandboxFatal(void* udata, const char* message)
{
    PacSandbox* sandbox = static_cast<PacSandbox*>(udata);
    sandbox->fatalMessage = message ? message : "";
    longjmp(*sandbox->escape, 1);
}

} // namespace

duk_context* CreateSandboxHeap(PacSandbox* sandbox, uint32_t timeLimitMs, size_t heapLimit,
                               jmp_buf* escape)
{
    sandbox->escape = escape;
    sandbox->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    sandbox->used = 0;
    sandbox->limit = heapLimit;
    sandbox->work = 0;
    sandbox->chain = nullptr;
    sandbox->fatalMessage = nullptr;
    sandbox->stackLimit = 0;
    sandbox->capReached = false;
    /* The engine does not survive a refused allocation while it builds its
     * heap (it frees what is half made and crashes), so everything the
     * heap is built of comes from the arena, which is had in one piece or
     * not at all. */
    sandbox->arena = static_cast<char*>(malloc(ARENA_SIZE));
    sandbox->arenaTaken = 0;
    if (!sandbox->arena)
        return nullptr;
    sandbox->creating = true;
    duk_context* ctx = duk_create_heap(SandboxAlloc, SandboxRealloc, SandboxFree, sandbox,
                                       sandbox->escape ? SandboxFatal : nullptr);
    sandbox->creating = false;
    if (!ctx)
        DestroySandboxHeap(sandbox, nullptr);
    return ctx;
}

void DestroySandboxHeap(PacSandbox* sandbox, duk_context* ctx)
{
    if (ctx)
        duk_destroy_heap(ctx);
    ReleaseAbandonedHeap(sandbox);
}

void ReleaseAbandonedHeap(PacSandbox* sandbox)
{
    while (sandbox->chain) {
        ChainLink* link = static_cast<ChainLink*>(sandbox->chain);
        sandbox->chain = link->next;
        free(link);
    }
    free(sandbox->arena);
    sandbox->arena = nullptr;
    sandbox->used = 0;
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

extern "C" int OrvistoPacStackCheck(void* udata)
{
    const PacSandbox* sandbox = static_cast<const PacSandbox*>(udata);
    return sandbox && ORVISTO_STACK_HERE() < sandbox->stackLimit;
}
