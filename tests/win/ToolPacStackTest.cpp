// The host tool's PAC tester on scripts that recurse deep on the native
// stack: the tool evaluates on its own main thread, whose 1 MiB (as the tool
// is linked) none of them fits in, and each ends in the evaluator's error,
// never in a crash.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "ToolRun.h"

namespace {

std::string Fixture(const char* name)
{
    const char* source = getenv("ORVISTO_SOURCE_DIR");
    return WindowsPath(std::string(source ? source : "") + "/tests/pac/evaluator/" + name);
}

TEST(ToolPacStack, DeepScriptsEndInTheEvaluatorsError)
{
    const struct {
        const char* script;
        DWORD exitCode;
        const char* answer; // standard output
        const char* onStderr;
    } cases[] = {
        {"stack_regexp_groups.js", 5, "", "failed: RangeError: C stack depth limit\n"},
        {"stack_regexp_5000.js", 5, "", "failed: RangeError: C stack depth limit\n"},
        {"stack_regexp_loop.js", 5, "", "failed: RangeError: C stack depth limit\n"},
        {"stack_helper_tostring.js", 5, "", "failed: RangeError: C stack depth limit\n"},
        {"stack_nested_functions.js", 5, "", "failed: RangeError: C stack depth limit (line 1)\n"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool({"pac", "--pac", Fixture(c.script), "--url", "http://a.test/"});
        EXPECT_EQ(c.exitCode, run.exitCode) << c.script << "\n" << run.err;
        EXPECT_EQ(c.answer, run.out) << c.script;
        EXPECT_TRUE(Contains(run.err, c.onStderr)) << c.script << "\n" << run.err;
    }
}

} // namespace
