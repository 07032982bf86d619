// Built-ins of the script engine that loop in C over a long string or a huge
// array, each driven to outlast the deadline within the library's heap cap.
// Every one of these ran for seconds or hours past a 500 ms deadline before
// the engine was made to count their work against it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PacRun.h"

namespace {

const char CALL_FAILED[] =
    "FindProxyForURL(http://host1.dept1.lan/index.html, host1.dept1.lan) failed: ";

// A 16 MiB text, and a 1 MiB needle that matches at every start but for its
// last byte: a plain search compares it almost whole at each of 15 million
// starts.
const char LONG_TEXTS[] = "var T = 'a'.repeat(1 << 24), Q = 'a'.repeat(1 << 20) + 'b';"
                          "var U = '\\u00e9'.repeat(1 << 22), N = U.length;";

TEST(PacBuiltins, LongStepsEndAtTheDeadline)
{
    const char* bodies[] = {
        // One call that nearly matches everywhere.
        "T.indexOf(Q)",
        "T.lastIndexOf(Q)",
        "T.includes(Q)",
        "T.split(Q)",
        "T.replace(Q, 'x')",
        // Calls that each walk the whole text, a thousand between two checks
        // of the executor.
        "for (;;) T.indexOf('y')",
        "for (;;) T.replace('y', 'z')",
        "for (;;) T.split('y')",
        "for (;;) U.indexOf('y', 1)",
        "for (;;) { U.charCodeAt(1); U.charCodeAt(N - 2); U.charCodeAt(N >> 1); U.charCodeAt(N >> "
        "2); "
        "U.charCodeAt(3 * (N >> 2)); }",
        // Each step makes or reads a long string.
        "var S = T.slice(8); for (;;) S < T",
        "var A = T.slice(1 << 23); for (;;) A + A",
        "for (;;) T.slice(1)",
        "for (;;) U.toUpperCase()",
        "var W = ' '.repeat(1 << 23) + 'x'; for (;;) W.trim()",
        "var V = U.slice(0, 1 << 20); for (;;) encodeURIComponent(V)",
        "var E = '%41'.repeat(1 << 21); for (;;) decodeURIComponent(E)",
        "for (;;) escape(U)",
        "var D = '1'.repeat(1 << 23); for (;;) Number(D)",
        "var D = '1'.repeat(1 << 23); for (;;) parseFloat(D)",
        // Loops over array indices, which read properties.
        "new Array(4294967295).join('')",
        "String(new Array(4294967295))",
        "[].concat(new Array(4294967294))",
        "Array.prototype.unshift.call({ length: 4294967294 }, 1)",
        "JSON.stringify(new Array(1 << 24))",
        // Regular expressions over a long text.
        "T.replace(/a/g, 'b')",
        "T.split(/a/)",
    };
    const PacLimits limits = {500, PAC_HEAP_LIMIT_BYTES};
    for (const char* body : bodies) {
        const std::string script = std::string(LONG_TEXTS) +
                                   "function FindProxyForURL(url, host) { " + body +
                                   "; return 'DIRECT'; }";
        auto start = std::chrono::steady_clock::now();
        PacOutcome out = RunPacWithin(limits, script);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(0, out.result) << body;
        EXPECT_EQ(std::string(CALL_FAILED) + "RangeError: execution timeout\n", out.output) << body;
        EXPECT_LT(elapsed, std::chrono::seconds(3)) << body;
    }
}

TEST(PacBuiltins, OrdinaryUseOfTheSameBuiltinsIsUnchanged)
{
    // The counting must not change what the built-ins answer.
    const std::string script =
        "var T = 'a'.repeat(1 << 16), Q = 'a'.repeat(1 << 10) + 'b', U = '\\u00e9'.repeat(1 << "
        "12);" +
        Answering("[T.indexOf(Q), T.lastIndexOf('a'), T.includes('aa'), T.split('aaaa').length,"
                  " T.replace('aa', 'b').length, U.charCodeAt(4095), U.indexOf('\\u00e9', 4095),"
                  " ' x '.trim(), Number('1'.repeat(20)) > 1e19, 'b' < 'ba', T + 'x' > T,"
                  " encodeURIComponent('\\u00e9'), '%41'.repeat(3).length].join(',') == "
                  "'-1,65535,true,16385,65535,233,4095,x,true,true,true,%C3%A9,9' ? 'DIRECT' : "
                  "'PROXY wrong:1'");
    PacOutcome out = RunPacWithin({5000, PAC_HEAP_LIMIT_BYTES}, script);
    EXPECT_EQ(1, out.result) << out.output;
    EXPECT_EQ("DIRECT", out.entries);
}

} // namespace
