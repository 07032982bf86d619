// Scripts that choose how deep the engine recurses on the native stack, run
// on threads with small stacks as hosts give them: each ends in the PAC
// failure or its answer, never in a crash, and an evaluation with too little
// stack left is refused before the engine starts.
#include <gtest/gtest.h>

#include <alloca.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "Common/StackBounds.h"
#include "PacRun.h"
#include "TestText.h"

namespace {

const size_t KiB = 1024;
const char REFUSED[] = "PAC evaluation refused: ";

/* Runs work on a new thread with a stack of stackBytes, or on this thread
 * for 0. */
void RunOnStack(size_t stackBytes, const std::function<void()>& work)
{
    if (stackBytes == 0) {
        work();
        return;
    }
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, stackBytes));
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(0,
              pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string StackName(size_t stackBytes)
{
    return stackBytes ? std::to_string(stackBytes / KiB) + " KiB thread" : "main thread";
}

struct DeepShape {
    const char* name;
    std::string script;
};

TEST(PacStack, DeepScriptsFailAsAnErrorOnEveryStack)
{
    const DeepShape shapes[] = {
        {"regexp of 9,990 nested groups", ReadFixture("stack_regexp_groups.js")},
        {"regexp of 5,000 nested groups", ReadFixture("stack_regexp_5000.js")},
        {"regexp repeating a group 2,500 times", ReadFixture("stack_regexp_loop.js")},
        {"helper re-entered through toString", ReadFixture("stack_helper_tostring.js")},
        {"3,000 nested functions", ReadFixture("stack_nested_functions.js")},
        {"JSON.parse of nested arrays", Answering("JSON.parse('['.repeat(100000))")},
        {"JSON.stringify of nested arrays",
         Answering("(function () { var a = []; for (var i = 0; i < 100000; i++) a = [a];"
                   " return JSON.stringify(a); })()")},
        {"plain recursion", Answering("(function f(n) { return f(n + 1) + 1; })(0)")},
        {"recursion through a built-in", Answering("(function f() { return [0].map(f); })()")},
    };
    // 64 KiB is below what an evaluation needs in every build: refused.
    const size_t stacks[] = {64 * KiB, 256 * KiB, 1024 * KiB, 0};
    for (size_t stack : stacks) {
        for (const DeepShape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " on the " + StackName(stack));
            PacOutcome out;
            RunOnStack(stack, [&] {
                out = RunPacWithin({PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES}, shape.script);
            });
            if (stack == 64 * KiB) {
                EXPECT_EQ(0, out.result);
                EXPECT_TRUE(Contains(out.output, REFUSED)) << out.output;
            } else if (out.result) {
                // Where the stack holds the whole recursion the answer comes.
                EXPECT_EQ("DIRECT", out.entries);
            } else {
                EXPECT_TRUE(Contains(out.output, " failed: RangeError: ")) << out.output;
            }
        }
    }
}

TEST(PacStack, OrdinaryScriptAnswersWhereverTheMinimumIsLeft)
{
    const std::string script = ReadFixture("corporate_own_address.js");
    const size_t stacks[] = {256 * KiB, 1024 * KiB, 0};
    for (size_t stack : stacks) {
        PacOutcome out;
        RunOnStack(stack, [&] { out = RunPac(script); });
        EXPECT_EQ(1, out.result) << StackName(stack) << "\n" << out.output;
    }
}

/* Evaluates script with about room bytes of stack left below the caller. */
__attribute__((noinline)) PacOutcome RunWithRoom(size_t room, const std::string& script)
{
    uintptr_t lowEnd = 0;
    EXPECT_TRUE(FindStackLowEnd(&lowEnd));
    const uintptr_t here = ORVISTO_STACK_HERE();
    EXPECT_GT(here - lowEnd, room + 4 * KiB);
    volatile char* spent = static_cast<char*>(alloca(here - lowEnd - room));
    spent[0] = 0;
    return RunPac(script);
}

TEST(PacStack, RefusedAtOnceBelowTheMinimum)
{
    const std::string script = ReadFixture("corporate_own_address.js");
    struct Case {
        size_t room;
        int result;
    } cases[] = {
        // The frames between here and the evaluation's own take less than 4 KiB.
        {PAC_STACK_MINIMUM_BYTES + 4 * KiB, 1},
        {PAC_STACK_MINIMUM_BYTES - 1 * KiB, 0},
        {PAC_STACK_MARGIN_BYTES, 0},
    };
    for (const Case& c : cases) {
        PacOutcome out;
        RunOnStack(1024 * KiB, [&] { out = RunWithRoom(c.room, script); });
        SCOPED_TRACE(std::to_string(c.room) + " bytes left");
        EXPECT_EQ(c.result, out.result) << out.output;
        if (!c.result) {
            const std::string needs = "KiB of stack left, it needs " +
                                      std::to_string(PAC_STACK_MINIMUM_BYTES / KiB) + " KiB\n";
            EXPECT_TRUE(Contains(out.output, REFUSED) && Contains(out.output, needs)) << out.output;
        }
    }
}

} // namespace
