// Generated scripts of the sizes real domain lists reach: more than 65,535
// constants in one function, each loaded as its own value by every road a
// constant takes, and whole lists answering within the library's bounds.
#include <gtest/gtest.h>

#include <string>

#include "PacLargeScripts.h"
#include "PacRun.h"

namespace {

// More constants than the short index holds, before the code under test.
const int FILLER = 70000;

// count items, before + i + after each, between commas.
std::string Items(int count, const std::string& before, const std::string& after)
{
    std::string items;
    for (int i = 0; i < count; i++)
        items += (i ? "," : "") + before + std::to_string(i) + after;
    return items;
}

// A script whose FindProxyForURL first makes FILLER string constants, then
// runs body, which returns 'PROXY ok:1' when every value it reads is right.
std::string AfterManyConstants(const std::string& body)
{
    return "function FindProxyForURL(url, host) {\n  var filler = [" + Items(FILLER, "'f", "'") +
           "];\n  if (filler[69999] !== 'f69999') return 'PROXY bad-filler:1';\n" + body + "\n}\n";
}

TEST(PacLargeScript, ConstantsBeyondTheShortIndexLoadTheirOwnValues)
{
    struct Case {
        const char* road;
        std::string body;
    } cases[] = {
        {"into a register and as an operand",
         "  var s = [], d = [];\n"
         "  for (var i = 0; i < 100000; i++) { s.push('s' + i); d.push(i + 0.25); }\n"
         "  var s2 = [" +
             Items(100000, "'s", "'") + "];\n  var d2 = [" + Items(100000, "", ".25") +
             "];\n"
             "  for (var i = 0; i < 100000; i++)\n"
             "    if (s2[i] !== s[i] || d2[i] !== d[i]) return 'PROXY bad-' + i + ':1';\n"
             "  return 'PROXY ok:1';"},
        {"returned as it is", "  return 'PROXY ok:1';"},
        {"as a condition", "  if ('a late constant') return 'PROXY ok:1';"},
        {"compared", "  var t = 'late' + 'x'; return t === 'latex' ? 'PROXY ok:1' : 'DIRECT';"},
        {"a regular expression", "  return /^la+te$/.test('laaate') ? 'PROXY ok:1' : 'DIRECT';"},
        {"a property name", "  var o = {}; o['late key'] = 'late value';\n"
                            "  return o['late key'] === 'late value' ? 'PROXY ok:1' : 'DIRECT';"},
        {"a register past 255",
         "  var " + Items(300, "v", "") + ";" +
             "\n  v299 = 'late value'; v298 = 12345.5;\n"
             "  return v299 + v298 === 'late value12345.5' ? 'PROXY ok:1' : 'DIRECT';"},
        // Names keep the short index: they are read by their instruction itself.
        {"a global's name", "  return dnsDomainIs('a.ok', '.ok') ? 'PROXY ok:1' : 'DIRECT';"},
        {"a catch binding",
         "  try { throw 'late'; } catch (lateError) { return lateError === 'late' ? 'PROXY ok:1' : "
         "'DIRECT'; }"},
        {"typeof and delete of names",
         "  lateGlobal = 1; var gone = delete lateGlobal;\n"
         "  return gone && typeof lateGlobal === 'undefined' ? 'PROXY ok:1' : 'DIRECT';"},
    };
    const PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    for (const Case& c : cases) {
        PacOutcome out = RunPacWithin(limits, AfterManyConstants(c.body));
        EXPECT_EQ("ok:1", out.entries) << c.road << "\n" << out.output;
    }
}

TEST(PacLargeScript, NamesBeyondTheirShortIndicesStillFailToCompile)
{
    // 4,096 short indices stay for names once values take long ones.
    std::string body;
    for (int i = 0; i < 4200; i++)
        body += "  if (typeof n" + std::to_string(i) + " == 'x') return 'DIRECT';\n";
    const PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    PacOutcome out = RunPacWithin(limits, AfterManyConstants(body + "  return 'PROXY ok:1';"));
    EXPECT_EQ(0, out.result);
    EXPECT_NE(std::string::npos, out.output.find("failed: RangeError: const limit")) << out.output;
}

TEST(PacLargeScript, GeneratedListsAnswerWithinTheLibrarysBounds)
{
    const std::string list = DomainListPacScript(200000);
    const std::string rules = ShExpRulesPacScript(20000);
    struct Case {
        const char* shape;
        const std::string& script;
        const char* host;
        const char* entries;
    } cases[] = {
        {"200,000 keys", list, "k0.test", "list-proxy.corp.lan:3128"},
        {"200,000 keys", list, "www.k199999.test", "list-proxy.corp.lan:3128"},
        {"200,000 keys", list, "k200000.test", "DIRECT"},
        {"20,000 rules", rules, "a.r0.example", "p0.corp.lan:3000"},
        {"20,000 rules", rules, "a.r19999.example", "p99.corp.lan:3000"},
        {"20,000 rules", rules, "r19999.example", "DIRECT"},
    };
    const PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    for (const Case& c : cases) {
        const std::string url = std::string("http://") + c.host + "/";
        PacOutcome out = RunPacWithin(limits, c.script, url.c_str(), c.host);
        EXPECT_EQ(1, out.result) << c.shape << " " << c.host << "\n" << out.output;
        EXPECT_EQ(c.entries, out.entries) << c.shape << " " << c.host;
    }
}

} // namespace
