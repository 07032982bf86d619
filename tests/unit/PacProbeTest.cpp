// A tester's probe of one evaluation: its code runs before the script's own
// top level without becoming part of the script's text, and it sees what
// FindProxyForURL returned before the answer is read.
#include <gtest/gtest.h>

#include <string>

#include "PacRun.h"

namespace {

struct Probed {
    int result = 0;
    std::string output; // what the evaluation wrote to standard output
    bool returned = false;
    std::string raw; // what FindProxyForURL returned
};

void Keep(void* context, const char* text, size_t length)
{
    Probed* probed = static_cast<Probed*>(context);
    probed->returned = true;
    probed->raw.assign(text, length);
}

Probed RunProbed(const std::string& prelude, const std::string& script)
{
    Probed probed;
    const PacProbe probe = {prelude.empty() ? nullptr : prelude.data(),
                            static_cast<uint32_t>(prelude.size()), Keep, &probed};
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    testing::internal::CaptureStdout();
    probed.result = EvaluatePacScriptProbed(QUICK_LIMITS, probe, script.data(),
                                            static_cast<uint32_t>(script.size()), DEFAULT_URL,
                                            DEFAULT_HOST, &list);
    probed.output = testing::internal::GetCapturedStdout();
    FreeProxyList(&list);
    return probed;
}

// The script's top level already sees what the prelude put in place.
TEST(PacProbe, PreludeRunsBeforeTheScriptsTopLevel)
{
    Probed out = RunProbed("myIpAddress = function () { return '10.9.9.9'; };",
                           "var me = myIpAddress();\n"
                           "function FindProxyForURL(url, host) { return 'PROXY ' + me + ':1'; }");
    EXPECT_EQ(1, out.result) << out.output;
    EXPECT_EQ("PROXY 10.9.9.9:1", out.raw);
}

// A broken script is quoted from its own first byte, its lines counted from
// its own first line.
TEST(PacProbe, ScriptErrorsQuoteTheScriptAlone)
{
    const std::string prelude = "var fromTheTester = 1;\nvar more = 2;\n";
    Probed out = RunProbed(prelude, "// rules\nfunction FindProxyForURL(url, host) {\n"
                                    "  retrun 'DIRECT';\n}\n");
    EXPECT_EQ(0, out.result);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(0u, out.output.find("duk_peval_lstring(\"// rules\nfunction")) << out.output;
    EXPECT_NE(std::string::npos, out.output.find("SyntaxError")) << out.output;
    EXPECT_NE(std::string::npos, out.output.find("(line 3)")) << out.output;
    EXPECT_EQ(std::string::npos, out.output.find("fromTheTester")) << out.output;
}

// The returned text as it was, also when the library can use none of it.
TEST(PacProbe, SeesWhatTheScriptReturned)
{
    const struct {
        const char* expression;
        int result;
        const char* raw;
    } cases[] = {
        {"'PROXY a:1; SOCKS b:2'", 1, "PROXY a:1; SOCKS b:2"},
        {"'SOCKS b:2'", 0, "SOCKS b:2"},
        {"''", 0, ""},
        {"null", 0, "null"},
    };
    for (const auto& c : cases) {
        Probed out = RunProbed("", Answering(c.expression));
        EXPECT_EQ(c.result, out.result) << c.expression << "\n" << out.output;
        EXPECT_TRUE(out.returned) << c.expression;
        EXPECT_EQ(c.raw, out.raw) << c.expression;
    }
}

} // namespace
