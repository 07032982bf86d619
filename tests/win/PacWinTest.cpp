// PAC evaluations inside the Windows build: names through Winsock, the
// deadline on this platform's clock, and the caller's floating-point control
// word as it was, whichever way the evaluation ends.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <winsock2.h>

#include <float.h>

#include <chrono>
#include <string>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"

namespace {

const PacLimits QUICK_LIMITS = {300, 8 * 1024 * 1024};

class PacWin : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The exchange that fetched the script would have started Winsock.
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    }
    static void TearDownTestSuite() { WSACleanup(); }
};

struct Outcome {
    int result = 0;
    std::string entries;
};

Outcome Evaluate(const std::string& script, const PacLimits& limits = QUICK_LIMITS)
{
    Outcome outcome;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    outcome.result =
        EvaluatePacScriptWithin(limits, script.data(), static_cast<uint32_t>(script.size()),
                                "http://host1.dept1.lan/", "host1.dept1.lan", &list);
    for (uint32_t i = 0; outcome.result && i < list.count; i++) {
        if (i)
            outcome.entries += "; ";
        outcome.entries += list.hosts[i] ? std::string(list.hosts[i]) + ":" + list.ports[i]
                                         : std::string("DIRECT");
    }
    FreeProxyList(&list);
    return outcome;
}

std::string Answering(const std::string& expression)
{
    return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

TEST_F(PacWin, HelpersResolveThroughWinsock)
{
    struct Case {
        const char* answer;
        const char* entries;
    } cases[] = {
        {"'PROXY ' + dnsResolve('localhost') + ':1'", "127.0.0.1:1"},
        {"'PROXY ' + dnsResolve('" UNRESOLVABLE_HOST "') + ':1'", "null:1"},
        {"isInNet('localhost', '127.0.0.0', '255.0.0.0') ? 'DIRECT' : 'PROXY no:1'", "DIRECT"},
        {"isInNet('" UNRESOLVABLE_HOST "', '0.0.0.0', '0.0.0.0') ? 'PROXY no:1' : 'DIRECT'",
         "DIRECT"},
        {"isResolvable('localhost') && !isResolvable('" UNRESOLVABLE_HOST
         "') ? 'DIRECT' : 'PROXY no:1'",
         "DIRECT"},
        {"shExpMatch(host, '*.dept1.lan') && dnsDomainIs(host, '.DEPT1.lan') ? 'PROXY p1:3128; "
         "DIRECT' : ''",
         "p1:3128; DIRECT"},
    };
    for (const auto& c : cases) {
        Outcome out = Evaluate(Answering(c.answer));
        EXPECT_EQ(1, out.result) << c.answer;
        EXPECT_EQ(c.entries, out.entries) << c.answer;
    }
}

TEST_F(PacWin, OwnAddressThroughWinsock)
{
    if (!OwnNameIsInHostsFile())
        GTEST_SKIP()
            << "this computer's name is not in the hosts file: a look-up would ask a name server";
    Outcome out = Evaluate(
        Answering("/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress()) ? 'DIRECT' : 'PROXY no:1'"));
    EXPECT_EQ(1, out.result);
    EXPECT_EQ("DIRECT", out.entries);
}

TEST_F(PacWin, BoundsEndTheEvaluation)
{
    EXPECT_EQ(0, Evaluate("for (;;) {}").result);
    EXPECT_EQ(
        0, Evaluate(Answering("/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')"))
               .result);
    EXPECT_EQ(0, Evaluate("var s = 'x'; for (;;) s = s + s;").result);
    // Work inside one native or built-in call: minutes each without the
    // deadline; the library's heap cap leaves room for the long texts.
    const PacLimits longTexts = {500, PAC_HEAP_LIMIT_BYTES};
    const char* longCalls[] = {
        "shExpMatch('a'.repeat(4194304), '*' + 'a'.repeat(40960) + 'b')",
        "'a'.repeat(1 << 24).indexOf('a'.repeat(1 << 20) + 'b')",
        "(function () { var s = ' '.repeat(1 << 23) + 'x'; for (;;) s.trim(); })()",
    };
    for (const char* call : longCalls) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, Evaluate(Answering(call), longTexts).result) << call;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << call;
    }
    // The heap is usable again afterwards.
    EXPECT_EQ("DIRECT", Evaluate(Answering("'DIRECT'")).entries);
}

TEST_F(PacWin, FloatingPointControlWordIsRestored)
{
    // A host that unmasked the exceptions, as some do: a script's 1/0 must
    // not trap, and the host's word must be back afterwards.
    const unsigned int original = _controlfp(0, 0);
    // Zero divide, invalid and overflow trap; the others stay masked.
    const unsigned int unmasked = _EM_INEXACT | _EM_UNDERFLOW | _EM_DENORMAL;
    const std::string cases[] = {
        "var zero = 0; var r = [1 / zero, zero / zero, 1e308 * 10, Math.sqrt(-1)];" +
            Answering("isFinite(r[0]) ? 'PROXY no:1' : 'DIRECT'"),
        "var zero = 0; var r = 1 / zero; throw new Error('after');",
        "var zero = 0; for (;;) { zero = zero / zero; }",
    };
    const int results[] = {1, 0, 0};
    for (size_t i = 0; i < sizeof results / sizeof results[0]; i++) {
        _clearfp();
        _controlfp(unmasked, _MCW_EM);
        Outcome out = Evaluate(cases[i]);
        const unsigned int after = _controlfp(0, 0) & _MCW_EM;
        _controlfp(original, _MCW_EM);
        EXPECT_EQ(results[i], out.result) << cases[i];
        EXPECT_EQ(unmasked, after) << cases[i];
    }
}

} // namespace
