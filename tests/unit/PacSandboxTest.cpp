// The engine heap's allocator, called the way the engine calls it: blocks
// from the arena and from malloc alike keep their bytes when they move, the
// count matches what is held, and the limit refuses as it should.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/JSInterpreter/PacSandbox.h"

namespace {

const uint32_t TIME_MS = 10000;
const size_t LIMIT = 8 * 1024 * 1024;

struct Heap {
    PacSandbox sandbox;
    duk_context* ctx;
    duk_memory_functions memory;
};

void Open(Heap* heap, size_t limit = LIMIT)
{
    heap->ctx = CreateSandboxHeap(&heap->sandbox, TIME_MS, limit);
    ASSERT_NE(nullptr, heap->ctx);
    duk_get_memory_functions(heap->ctx, &heap->memory);
}

void* Alloc(Heap* heap, size_t size)
{
    return heap->memory.alloc_func(heap->memory.udata, size);
}

void* Realloc(Heap* heap, void* block, size_t size)
{
    return heap->memory.realloc_func(heap->memory.udata, block, size);
}

void Free(Heap* heap, void* block)
{
    heap->memory.free_func(heap->memory.udata, block);
}

void Fill(void* block, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; i++)
        static_cast<unsigned char*>(block)[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* block, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; i++)
        if (static_cast<const unsigned char*>(block)[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

TEST(PacSandbox, BlocksKeepTheirBytesThroughEveryMove)
{
    // Each path of one block: small (arena) or large (malloc), growing out of
    // the arena, shrinking in place, growing back after a shrink, and the
    // same after the arena is used up.
    const std::vector<std::vector<size_t>> paths = {
        {24, 5000, 100000, 40},
        {100, 1000, 40, 900},
        {1024, 1025},
        {3000, 200, 16},
        {8, 16, 32, 64, 128, 256, 512, 1024, 2048},
    };
    for (int crowded = 0; crowded < 2; crowded++) {
        Heap heap;
        Open(&heap);
        std::vector<void*> filler;
        if (crowded)
            for (int i = 0; i < 2000; i++) // far beyond the arena
                filler.push_back(Alloc(&heap, 400));
        for (const std::vector<size_t>& path : paths) {
            void* block = Alloc(&heap, path[0]);
            ASSERT_NE(nullptr, block);
            Fill(block, path[0], static_cast<unsigned char>(path[0]));
            size_t kept = path[0];
            for (size_t step = 1; step < path.size(); step++) {
                block = Realloc(&heap, block, path[step]);
                ASSERT_NE(nullptr, block);
                kept = kept < path[step] ? kept : path[step];
                EXPECT_TRUE(Holds(block, kept, static_cast<unsigned char>(path[0])))
                    << "crowded " << crowded << ", step to " << path[step];
                Fill(block, path[step], static_cast<unsigned char>(path[0]));
                kept = path[step];
            }
            Free(&heap, block);
        }
        for (void* block : filler)
            Free(&heap, block);
        DestroySandboxHeap(&heap.sandbox, heap.ctx);
    }
}

TEST(PacSandbox, BlocksOfNoBytesAreReleasedWhereverTheyLie)
{
    // The engine asks for empty blocks too; enough of them fill the arena to
    // its last byte, so that one points just past its end.
    Heap heap;
    Open(&heap);
    const size_t start = heap.sandbox.used;
    std::vector<void*> blocks;
    for (int i = 0; i < 40000; i++) {
        blocks.push_back(Alloc(&heap, 0));
        ASSERT_NE(nullptr, blocks.back());
    }
    for (void* block : blocks)
        Free(&heap, block);
    EXPECT_EQ(start, heap.sandbox.used);
    DestroySandboxHeap(&heap.sandbox, heap.ctx);
}

TEST(PacSandbox, CountFollowsWhatIsHeldAndEndsAtZero)
{
    Heap heap;
    Open(&heap);
    const size_t start = heap.sandbox.used;
    EXPECT_GT(start, 0u); // the heap's own blocks

    // Arena blocks, then malloc ones once it is used up, then large ones.
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; i++)
        blocks.push_back(Alloc(&heap, 200));
    blocks.push_back(Alloc(&heap, 100000));
    for (void*& block : blocks) {
        ASSERT_NE(nullptr, block);
        block = Realloc(&heap, block, 300);
    }
    EXPECT_GE(heap.sandbox.used, start + 3001 * 300);
    for (void* block : blocks)
        Free(&heap, block);
    EXPECT_EQ(start, heap.sandbox.used);

    // A script's garbage, collected or not, is all gone with the heap.
    EXPECT_EQ(
        0, duk_peval_string(heap.ctx,
                            "var a = []; for (var i = 0; i < 20000; i++) a.push({n: 'x' + i});"));
    DestroySandboxHeap(&heap.sandbox, heap.ctx);
    EXPECT_EQ(0u, heap.sandbox.used);
}

TEST(PacSandbox, LimitRefusesAndLeavesTheBlock)
{
    Heap heap;
    Open(&heap, 1024 * 1024);
    for (size_t size : {64, 4096}) {
        void* block = Alloc(&heap, size);
        ASSERT_NE(nullptr, block);
        Fill(block, size, 3);
        const size_t before = heap.sandbox.used;
        EXPECT_EQ(nullptr, Realloc(&heap, block, 2 * 1024 * 1024));
        EXPECT_EQ(nullptr, Alloc(&heap, 2 * 1024 * 1024));
        EXPECT_EQ(before, heap.sandbox.used);
        EXPECT_TRUE(Holds(block, size, 3)) << size;
        Free(&heap, block);
    }
    // Small blocks are refused at the limit too, from the arena or not.
    std::vector<void*> blocks;
    for (void* block; (block = Alloc(&heap, 512)) != nullptr;)
        blocks.push_back(block);
    EXPECT_LE(heap.sandbox.used, heap.sandbox.limit);
    EXPECT_GT(heap.sandbox.used + 512 + 64, heap.sandbox.limit);
    for (void* block : blocks)
        Free(&heap, block);
    DestroySandboxHeap(&heap.sandbox, heap.ctx);
    EXPECT_EQ(0u, heap.sandbox.used);
}

int finalized = 0;

duk_ret_t NoteFinalized(duk_context*)
{
    finalized++;
    return 0;
}

TEST(PacSandbox, FinalizersStillRunWhenTheHeapGoes)
{
    // Destroying a heap skips the collections for finalizers only while none
    // was ever set.
    const struct {
        const char* script;
        int beforeDestroy;
        int afterDestroy;
    } cases[] = {
        {"var kept = {}; Duktape.fin(kept, function () { note(); });", 0, 1},
        {"var gone = {}; Duktape.fin(gone, function () { note(); }); gone = null;", 1, 1},
        {"var a = {}, b = {a: a}; a.b = b; Duktape.fin(a, function () { note(); }); a = b = null;",
         0, 1},
        {"var plain = {};", 0, 0},
    };
    for (const auto& c : cases) {
        finalized = 0;
        Heap heap;
        Open(&heap);
        duk_push_c_function(heap.ctx, NoteFinalized, 0);
        duk_put_global_string(heap.ctx, "note");
        EXPECT_EQ(0, duk_peval_string(heap.ctx, c.script)) << c.script;
        EXPECT_EQ(c.beforeDestroy, finalized) << c.script;
        DestroySandboxHeap(&heap.sandbox, heap.ctx);
        EXPECT_EQ(c.afterDestroy, finalized) << c.script;
        EXPECT_EQ(0u, heap.sandbox.used) << c.script;
    }
}

TEST(PacSandbox, HeapsOnManyThreadsNeverShareAnArena)
{
    // Every heap has an arena of its own; two heaps given the same one would
    // overwrite each other's objects.
    const int THREADS = 8;
    const int HEAPS_EACH = 60;
    int failures[THREADS] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([t, &failures] {
            const std::string wanted = "h" + std::to_string(t);
            for (int i = 0; i < HEAPS_EACH; i++) {
                PacSandbox sandbox;
                duk_context* ctx = CreateSandboxHeap(&sandbox, TIME_MS, LIMIT);
                const std::string script =
                    "var o = {}; for (var k = 0; k < 2000; k++) o['k' + k] = '" + wanted +
                    "' + k; o.k1999.slice(0, -4)";
                bool right = ctx && duk_peval_string(ctx, script.c_str()) == 0 &&
                             wanted == duk_get_string(ctx, -1);
                if (ctx)
                    DestroySandboxHeap(&sandbox, ctx);
                failures[t] += !right || sandbox.used != 0;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; t++)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
}

/* An error nothing catches goes to the sandbox's fatal handler, which jumps
 * back to the caller; the abandoned heap, arena and malloc blocks alike, is
 * then released without the engine (LeakSanitizer sees anything left). */
void GiveUpWithBlocksOfEveryKind(duk_context* ctx)
{
    duk_push_string(ctx, "a small string from the arena");
    /* No C++ object may live here: the jump skips its destructor. */
    duk_push_fixed_buffer(ctx, 256 * 1024); /* from malloc */
    duk_push_object(ctx);
    duk_error(ctx, DUK_ERR_ERROR, "no protected call around this");
}

TEST(PacSandbox, AnEngineThatGivesUpIsReleasedWhole)
{
    for (int round = 0; round < 3; round++) {
        PacSandbox sandbox;
        jmp_buf escape;
        volatile bool created = false;
        if (setjmp(escape) == 0) {
            duk_context* ctx = CreateSandboxHeap(&sandbox, TIME_MS, LIMIT, &escape);
            created = ctx != nullptr;
            if (ctx)
                GiveUpWithBlocksOfEveryKind(ctx);
            ADD_FAILURE() << "the engine returned from an error nothing catches";
            continue;
        }
        EXPECT_TRUE(created);
        ASSERT_NE(nullptr, sandbox.fatalMessage);
        EXPECT_NE(nullptr, sandbox.chain);
        ReleaseAbandonedHeap(&sandbox);
        EXPECT_EQ(nullptr, sandbox.chain);
        EXPECT_EQ(nullptr, sandbox.arena);
        EXPECT_EQ(0u, sandbox.used);
    }
}

TEST(PacSandbox, AHeapIsBuiltFromItsArenaAlone)
{
    /* So that no allocation can be refused halfway through building it. */
    PacSandbox sandbox;
    duk_context* ctx = CreateSandboxHeap(&sandbox, TIME_MS, LIMIT);
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(nullptr, sandbox.chain);
    EXPECT_LT(sandbox.arenaTaken, 3 * 128 * 1024u) << "little room left for compiling";
    DestroySandboxHeap(&sandbox, ctx);
}

} // namespace
