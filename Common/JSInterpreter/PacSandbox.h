/* The bounds of one PAC evaluation: a deadline checked by the engine while
 * it runs, and a cap on the memory its heap may hold. Platform-free. */
#ifndef ORVISTO_PACSANDBOX_H
#define ORVISTO_PACSANDBOX_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include <chrono>

#include "duktape.h"

struct PacSandbox {
    std::chrono::steady_clock::time_point deadline;
    size_t used;       /* bytes the heap holds now, block headers included */
    size_t limit;      /* bytes it may hold */
    size_t work;       /* work done since the clock was last asked (see OrvistoPacTimeoutSpend) */
    char* arena;       /* where the heap's first small blocks come from, or null */
    size_t arenaTaken; /* bytes of the arena handed out */
    bool creating;     /* the heap is being built: every block from the arena */
    void* chain;       /* the blocks taken from malloc, newest first */
    jmp_buf* escape;   /* where the engine's fatal handler jumps to, or null */
    const char* fatalMessage; /* what the engine said when it gave up */
    uintptr_t stackLimit;     /* the engine throws below this stack address; 0: never */
    bool capReached;          /* an allocation was refused at the limit */
};

/* What the engine's error says when the deadline has passed; natives that
 * give up on the deadline say the same. */
const char PAC_TIMEOUT_TEXT[] = "execution timeout";

/*
 * Creates a heap whose allocations count against sandbox->limit and whose
 * running code throws "RangeError: execution timeout" once timeLimitMs have
 * passed. The sandbox must outlive the heap: DestroySandboxHeap destroys
 * both, the heap first, so that finalizers run under the same deadline. Null
 * when the heap cannot be created (the sandbox then holds nothing). The stack
 * limit starts at 0 (no check); the caller sets it once the heap exists.
 *
 * escape is where the engine jumps when it cannot go on (an error it cannot
 * build or that nothing catches): the caller set it with setjmp and, when it
 * is taken, calls ReleaseAbandonedHeap instead of DestroySandboxHeap. Null
 * leaves the engine's own handler, which aborts the process: only for tests.
 */
duk_context* CreateSandboxHeap(PacSandbox* sandbox, uint32_t timeLimitMs, size_t heapLimit,
                               jmp_buf* escape = nullptr);

/* Destroys the heap of CreateSandboxHeap and releases what the sandbox held. */
void DestroySandboxHeap(PacSandbox* sandbox, duk_context* ctx);

/* After the engine gave up (a jump to sandbox->escape): releases every block
 * of the heap without asking the engine, which must not be called again. */
void ReleaseAbandonedHeap(PacSandbox* sandbox);

/* The engine's execution-timeout check (named in the generated duk_config.h):
 * true once the deadline of the sandbox that udata points to has passed. */
extern "C" int OrvistoPacTimeoutCheck(void* udata);

/* The engine's native stack check (named in the generated duk_config.h):
 * true once the caller's frame lies below the stack limit of the sandbox
 * that udata points to. The engine then throws a RangeError. */
extern "C" int OrvistoPacStackCheck(void* udata);

/* Called by the engine on every property read, which built-ins do in loops
 * of their own that never reach the executor's check: true, at most once
 * per 4096 reads, when the deadline has passed. */
extern "C" int OrvistoPacTimeoutTick(void* udata);

/* Called by the engine where one step handles cost bytes of a string
 * (comparing, searching, making a new string): steps that are single
 * instructions to the executor can each take milliseconds on long strings.
 * True, at most once per PAC_WORK_PER_CHECK bytes, when the deadline has
 * passed. The gap lets the error that follows be made and shown without
 * tripping again. */
extern "C" int OrvistoPacTimeoutSpend(void* udata, size_t cost);

#endif
