// The evaluator end to end: the answer it reads, the diagnostics it prints,
// and the bounds that keep a script from hanging or exhausting the host.
#include <gtest/gtest.h>

#include <fenv.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "PacRun.h"
#include "TestText.h"

namespace {

// Start of the diagnostic when the call itself fails, with the url and host that RunPac passes if
// a test names none. Tests append the text of the error to it.
const char CALL_FAILED[] =
    "FindProxyForURL(http://host1.dept1.lan/index.html, host1.dept1.lan) failed: ";

// Answering makes a script whose FindProxyForURL returns the given expression. The answer is split
// at ';' and each element is judged alone: usable ones keep their order and lose the PROXY
// keyword, and the others are dropped. 'PROXY p1; DIRECT' thus gives "DIRECT", because p1 has no
// port.
TEST(PacAnswer, KeepsTheElementsItCanUse)
{
    struct Case {
        const char* answer; // a JavaScript expression
        const char* entries;
    } cases[] = {
        {"'DIRECT'", "DIRECT"},
        {"'PROXY p1:3128; DIRECT'", "p1:3128; DIRECT"},
        {"'PROXY p1:3128; PROXY p2:8080; DIRECT'", "p1:3128; p2:8080; DIRECT"},
        // No host to connect to: skipped like any element of no use.
        {"'PROXY :3128; DIRECT'", "DIRECT"},
        {"'PROXY [::1]:8080'", "[::1]:8080"},
        {"'PROXY [2001:db8::1]:3128; DIRECT'", "[2001:db8::1]:3128; DIRECT"},
        {"'PROXY a:b:80'", "a:b:80"},
        // A bracket that is no whole IPv6 literal could not be connected to.
        {"'PROXY [::1:3128; DIRECT'", "DIRECT"},
        {"'PROXY [fe80::1%1]:3128; PROXY [fe80::1%25eth0]:3128; DIRECT'", "DIRECT"},
        {"'PROXY [::1]x:3128; PROXY [proxy1]:3128; PROXY p1:3128'", "p1:3128"},
        // What browsers accept besides the plain form.
        {"'PROXY p1:3128;'", "p1:3128"},
        {"';;DIRECT;'", "DIRECT"},
        {"'proxy p1:3128; direct'", "p1:3128; DIRECT"},
        {"'Proxy p1:3128'", "p1:3128"},
        {"'\\tPROXY\\t p1:3128 \\t; \\r\\nDIRECT\\r\\n'", "p1:3128; DIRECT"},
        {"'SOCKS s1:1080; PROXY p1:3128'", "p1:3128"},
        {"'HTTPS p1:443; SOCKS5 s:1; PROXY p1:3128; DIRECT'", "p1:3128; DIRECT"},
        {"'PROXY p1; DIRECT'", "DIRECT"},
        // A keyword inside other text is not an entry: this one would go around its proxy.
        {"'HTTPS direct-gw.corp:443; PROXY p1:3128'", "p1:3128"},
        {"'xxDIRECTxx; PROXY p1:3128'", "p1:3128"},
        // Converted answers.
        {"({ toString: function () { return 'PROXY o:1'; } })", "o:1"},
        {"new String('DIRECT')", "DIRECT"},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(Answering(c.answer));
        EXPECT_EQ(1, out.result) << c.answer << "\n" << out.output;
        EXPECT_EQ(c.entries, out.entries) << c.answer;
        // Dropping an element is silent as long as another one can be used.
        EXPECT_EQ("", out.output) << c.answer;
    }
}

// The diagnostic quotes the text before the first ';' exactly as it stands, without trimming: "' ;
// HTTPS p1:443'" is reported as a single blank, and "';'" as an empty text. A comma does not
// separate elements, so the array, which becomes "PROXY a:1,DIRECT", is one unusable element.
TEST(PacAnswer, FailsNamingTheFirstElementWhenNoneIsUsable)
{
    struct Case {
        const char* answer;
        const char* element; // as the diagnostic quotes it
    } cases[] = {
        {"'PROXY p1'", "PROXY p1"},
        {"'PROXY :3128'", "PROXY :3128"},
        {"'SOCKS s1:1080'", "SOCKS s1:1080"},
        {"'HTTPS p1:443; SOCKS s1:1080'", "HTTPS p1:443"},
        {"' ; HTTPS p1:443'", " "},
        {"''", ""},
        {"';'", ""},
        {"'xxDIRECTxx'", "xxDIRECTxx"},
        {"'DIRECT p1:3128'", "DIRECT p1:3128"},
        {"'PROXY p1:3128 p2:3128'", "PROXY p1:3128 p2:3128"},
        {"'PROXY p1:31x28'", "PROXY p1:31x28"},
        {"'PROXYp1:3128'", "PROXYp1:3128"},
        {"'PROXY p1:3128, PROXY p2:3128'", "PROXY p1:3128, PROXY p2:3128"},
        {"'PROXY [::1:3128'", "PROXY [::1:3128"},
        {"undefined", "undefined"},
        {"null", "null"},
        {"42", "42"},
        {"['PROXY a:1', 'DIRECT']", "PROXY a:1,DIRECT"},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(Answering(c.answer));
        EXPECT_EQ(0, out.result) << c.answer;
        EXPECT_EQ(std::string("\"") + c.element + "\".match() returned unexpected value: null\n",
                  out.output)
            << c.answer;
    }
}

// Turning the answer into text can run script code, so it counts as part of the call. Its errors
// carry the prefix of a failed call, not the "match()" line of an answer that was read but has no
// usable element.
TEST(PacAnswer, AnswerThatCannotBecomeTextFailsTheCall)
{
    struct Case {
        const char* answer;
        const char* error;
    } cases[] = {
        {"({ toString: function () { throw new Error('boom'); } })", "Error: boom\n"},
        {"Object.create(null)", "TypeError: coercion to primitive failed\n"},
        {"Symbol('s')", "TypeError: cannot string coerce Symbol\n"},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(Answering(c.answer));
        EXPECT_EQ(0, out.result) << c.answer;
        EXPECT_EQ(std::string(CALL_FAILED) + c.error, out.output) << c.answer;
    }
}

// Evaluation has three steps that can fail, and each has its own prefix: running the script's top
// level, looking up FindProxyForURL, and calling it. A lookup fails only if the name is undefined;
// with the value 5 the lookup passes and the call reports a TypeError.
TEST(PacEvaluator, PrintsTheDiagnosticOfTheStepThatFailed)
{
    struct Case {
        const char* script;
        const char* output; // the whole line, or its start when it ends in "..."
    } cases[] = {
        {"throw new Error('top')",
         "duk_peval_lstring(\"throw new Error('top')\") failed: Error: top\n"},
        {"function FindProxyForURL(",
         "duk_peval_lstring(\"function FindProxyForURL(\") failed: SyntaxError..."},
        {"let x = 1;", "duk_peval_lstring(\"let x = 1;\") failed: SyntaxError..."},
        {"var answer = 'DIRECT';", "duk_get_prop_string(FindProxyForURL) failed: undefined\n"},
        {"", "duk_get_prop_string(FindProxyForURL) failed: undefined\n"},
        {"var FindProxyForURL = 5;", "FindProxyForURL(http://host1.dept1.lan/index.html, "
                                     "host1.dept1.lan) failed: TypeError..."},
        {"function FindProxyForURL(url, host) { throw new Error('inner'); }",
         "FindProxyForURL(http://host1.dept1.lan/index.html, host1.dept1.lan) failed: Error: "
         "inner\n"},
        {"function FindProxyForURL(url, host) { throw 'plain'; }",
         "FindProxyForURL(http://host1.dept1.lan/index.html, host1.dept1.lan) failed: plain\n"},
        // Only the helper functions are there.
        {"function FindProxyForURL(url, host) { return proxyForToday('MON', 'FRI') ? 'DIRECT' : "
         "'DIRECT'; }",
         "FindProxyForURL(http://host1.dept1.lan/index.html, host1.dept1.lan) failed: "
         "ReferenceError..."},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(c.script);
        EXPECT_EQ(0, out.result) << c.script;
        std::string expected = c.output;
        const std::string more = "...";
        // The size is tested first because size() - 3 would wrap around for a text shorter than
        // three characters, and compare() would then throw. An expected text that ends in "..." is
        // a prefix, used where the engine's own wording follows.
        if (expected.size() > more.size() && expected.compare(expected.size() - 3, 3, more) == 0) {
            expected.resize(expected.size() - 3);
            EXPECT_TRUE(StartsWith(out.output, expected)) << c.script << "\n" << out.output;
            // A prefix says nothing about the rest, so this makes sure that the diagnostic is
            // still a single line with its end at the very end of the output.
            EXPECT_EQ(1, std::count(out.output.begin(), out.output.end(), '\n')) << out.output;
            EXPECT_EQ('\n', out.output.back());
        } else {
            EXPECT_EQ(expected, out.output) << c.script;
        }
    }
}

TEST(PacEvaluator, PassesUrlAndHostAndTakesAnyByteOfTheScript)
{
    std::string script =
        "function FindProxyForURL(url, host) { return 'PROXY ' + host + ':' + url.length; }";
    PacOutcome out = RunPac(script, "http://h.example:8080/a?b=c", "h.example");
    EXPECT_EQ("h.example:27", out.entries);

    // The script is taken by its length, not up to a zero byte.
    std::string withZero = std::string("var s = '\0';", 12) + Answering("'PROXY z:' + s.length");
    // The string was built with an explicit length of 12 to keep the zero byte, at which a plain
    // literal would end. The script then sees a text of one character, and s.length gives port 1.
    EXPECT_EQ("z:1", RunPac(withZero).entries);
    std::string cut = Answering("'DIRECT'") + "garbage that is never read";
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    // Only the size of the first part is passed. If the evaluator read on to the end of the
    // buffer, the words behind it would be a syntax error and the call would fail.
    ASSERT_EQ(1, EvaluatePacScript(cut.data(), static_cast<uint32_t>(Answering("'DIRECT'").size()),
                                   "http://a/", "a", &list));
    EXPECT_EQ(1u, list.count);
    // The caller owns the entries of a list that was filled and must release them.
    FreeProxyList(&list);
}

TEST(PacEvaluator, HelpersCanBeCalledAtTopLevel)
{
    // A corporate script that asks for its own address before FindProxyForURL.
    const std::string script = ReadFixture("corporate_own_address.js");
    struct Case {
        const char* url;
        const char* host;
        const char* entries;
    } cases[] = {
        {"http://www.example.com/", "www.example.com",
         "proxy1.corp.example:3128; proxy2.corp.example:3128; DIRECT"},
        {"http://wiki/", "wiki", "DIRECT"},
        {"http://a.Dept3.LAN/x", "a.Dept3.LAN", "DIRECT"},
        {"http://x.ads.example/banner", "x.ads.example", "127.0.0.1:9"},
        {"http://10.1.2.3/", "10.1.2.3", "DIRECT"},
        {"http://w.partner2.example/", "w.partner2.example", "pp3.corp.example:8082"},
        {"https://a.b.c.d.example/", "a.b.c.d.example",
         "deep.corp.example:3129; proxy1.corp.example:3128; proxy2.corp.example:3128; DIRECT"},
        {"http://img.cdn1.example/", "img.cdn1.example", "cdn.corp.example:3128; DIRECT"},
    };
    // The whole script is handed over again for each row, so its top-level calls have to succeed
    // every time, not just once.
    for (const Case& c : cases) {
        PacOutcome out = RunPac(script, c.url, c.host);
        EXPECT_EQ(1, out.result) << c.url << "\n" << out.output;
        EXPECT_EQ(c.entries, out.entries) << c.url;
    }
}

// print writes to standard output and alert to standard error, each joining its arguments with
// blanks. A print without arguments still ends a line, which is the second newline in the expected
// "top 1 true\n\n". The comma expression runs both helpers and then yields 'DIRECT'.
TEST(PacEvaluator, PrintAndAlertWriteOneLineEach)
{
    std::string script = "print('top', 1, true); alert('careful');" +
                         Answering("(print(), alert('called with', host), 'DIRECT')");
    // Capturing has to start before the script runs, since the top level already calls alert. The
    // output that RunPac returns holds only what print wrote.
    testing::internal::CaptureStderr();
    PacOutcome out = RunPac(script);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, out.result);
    EXPECT_EQ("top 1 true\n\n", out.output);
    EXPECT_EQ("careful\ncalled with host1.dept1.lan\n", errors);
}

TEST(PacEvaluator, DiagnosticsShowTheFirst256BytesOfLongTexts)
{
    // Every text here is a script's, a caller's or an answer's own and may be
    // megabytes long; the line shows its start and "..." when it was cut.
    const std::string big(1 << 20, 'x');
    // What a long text looks like in a diagnostic: 256 bytes and the mark, 259 in all. The row
    // with 247 letters sits exactly on the limit: "throw '" has 7 bytes and "';" has 2, which
    // makes 256, so no mark follows.
    const std::string cut = big.substr(0, 256) + "...";
    const std::string longUrl = "http://a/" + big;
    const std::string longHost = "h" + big;
    struct Case {
        std::string script;
        std::string url;
        std::string host;
        std::string output;
    } cases[] = {
        // A script that fails to compile: its start only.
        {big + " (", "http://a/", "a", "duk_peval_lstring(\"" + cut + "\") failed: SyntaxError"},
        // 256 bytes are shown whole.
        {"throw '" + std::string(247, 'w') + "';", "http://a/", "a",
         "duk_peval_lstring(\"throw '" + std::string(247, 'w') +
             "';\") failed: " + std::string(247, 'w') + "\n"},
        // The error's text, the url and host, the answer, a line the script prints.
        {"throw 'x'.repeat(1 << 20);", "http://a/", "a",
         "duk_peval_lstring(\"throw 'x'.repeat(1 << 20);\") failed: " + cut + "\n"},
        {Answering("null.x"), longUrl, longHost,
         "FindProxyForURL(" + longUrl.substr(0, 256) + "..., " + longHost.substr(0, 256) +
             "...) failed: TypeError"},
        {Answering("'x'.repeat(1 << 20)"), "http://a/", "a",
         "\"" + cut + "\".match() returned unexpected value: null\n"},
        {Answering("(print('x'.repeat(1 << 20)), 'DIRECT')"), "http://a/", "a", cut + "\n"},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(c.script, c.url.c_str(), c.host.c_str());
        // The longest line holds two cut texts, url and host, plus the fixed words and the error,
        // which stays well below 1000. The failure message is cut as well, so that a broken limit
        // does not print a megabyte.
        EXPECT_LT(out.output.size(), 1000u) << out.output.substr(0, 2000);
        EXPECT_EQ(1, std::count(out.output.begin(), out.output.end(), '\n')) << out.output;
        EXPECT_TRUE(StartsWith(out.output, c.output)) << c.output << "\n" << out.output;
    }
}

TEST(PacEvaluator, FloatingPointSettingsAreRestored)
{
    // A host with traps on, as some hosts run: the script's 1/0 must not trap,
    // and the host's traps must be back afterwards, whatever the outcome.
    struct Case {
        std::string script;
        int result;
    } cases[] = {
        {"var zero = 0; var inf = 1 / zero; var nan = zero / zero;" +
             Answering("'PROXY p:' + (inf > 0 ? 1 : 2) + (isNaN(nan) ? 1 : 2)"),
         1},
        {"var zero = 0; var x = Math.sqrt(-1) + 1e308 * 10; throw new Error('after')", 0},
    };
    for (const Case& c : cases) {
        // Flags left raised by earlier code could trap as soon as the traps are enabled, so they
        // are cleared first.
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
        PacOutcome out = RunPac(c.script);
        // Read before the traps are switched off again, otherwise the check below would see none.
        // They are switched off before the checks so that no later code in this process runs with
        // them.
        int traps = fegetexcept();
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(c.result, out.result) << out.output;
        EXPECT_EQ(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW, traps);
        if (c.result) {
            // The two digits are joined as text, not added: an infinity above zero gives 1 and a
            // NaN gives 1, so the port is 11. Any other result of the divisions would put a 2
            // there.
            EXPECT_EQ("p:11", out.entries);
        }
    }
}

// Each row spends its time in a different place: the top level, the call, the regular expression
// matcher, and the conversion of the answer to text. The prefix shows which step was cut off; the
// error itself is the same for all.
TEST(PacBounds, DeadlineEndsCodeThatWouldNotStop)
{
    struct Case {
        std::string script;
        std::string output;
    } cases[] = {
        {"for (;;) {}",
         "duk_peval_lstring(\"for (;;) {}\") failed: RangeError: execution timeout\n"},
        {ReadFixture("endless.js"), std::string(CALL_FAILED) + "RangeError: execution timeout\n"},
        // A backtracking regular expression: the matcher checks the deadline too.
        {Answering("/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa') ? 'DIRECT' "
                   ": 'DIRECT'"),
         std::string(CALL_FAILED) + "RangeError: execution timeout\n"},
        {Answering("({ toString: function () { for (;;) {} } })"),
         std::string(CALL_FAILED) + "RangeError: execution timeout\n"},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPac(c.script);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(c.output, out.output);
    }
}

TEST(PacBounds, DeadlineStillHoldsWhileTheHeapIsDestroyed)
{
    // The answer is in before the finalizer loops; destruction must still end.
    PacOutcome out = RunPac(ReadFixture("finalizer_loops.js"));
    // A finalizer that is stopped does not undo the answer: the result stays 1 and the entry is
    // kept.
    EXPECT_EQ(1, out.result) << out.output;
    EXPECT_EQ("DIRECT", out.entries);
}

// Calls EvaluatePacScript directly because RunPac brings limits of its own, while this is about
// the limit that the library applies by itself. The test therefore takes at least
// PAC_TIME_LIMIT_MS to run.
TEST(PacBounds, LibraryDeadlineIsTenSeconds)
{
    const std::string script = ReadFixture("endless.js");
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    auto start = std::chrono::steady_clock::now();
    // RunPac is not used here, so the diagnostic has to be captured by hand.
    testing::internal::CaptureStdout();
    int result = EvaluatePacScript(script.data(), static_cast<uint32_t>(script.size()), "http://a/",
                                   "a", &list);
    std::string output = testing::internal::GetCapturedStdout();
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(0, result);
    EXPECT_EQ("FindProxyForURL(http://a/, a) failed: RangeError: execution timeout\n", output);
    // Checks that the deadline does not come early. The error text above already proves that it
    // came.
    EXPECT_GE(elapsed, std::chrono::milliseconds(PAC_TIME_LIMIT_MS));
}

TEST(PacBounds, HeapCapEndsGrowthAsAnError)
{
    struct Case {
        // The message names the cap in MiB when it is a whole number of them and in bytes
        // otherwise: 3000000 is no multiple of 1048576. Doubling a text from one byte passes even
        // 64 MiB within 26 rounds, so those rows reach the cap long before a deadline.
        PacLimits limits;
        std::string script;
        int result;
        std::string output;
    } cases[] = {
        {QUICK_LIMITS, ReadFixture("allocates.js"), 0,
         std::string(CALL_FAILED) +
             "Error: alloc failed (the PAC heap cap of 8 MiB was reached)\n"},
        {{PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES},
         "var s = 'x'; for (;;) s = s + s;",
         0,
         "duk_peval_lstring(\"var s = 'x'; for (;;) s = s + s;\") failed: Error: alloc failed "
         "(the PAC heap cap of 64 MiB was reached)\n"},
        {{300, 3000000},
         "var a = []; for (;;) a.push({});",
         0,
         "duk_peval_lstring(\"var a = []; for (;;) a.push({});\") failed: Error: alloc failed "
         "(the PAC heap cap of 3000000 bytes was reached)\n"},
        // A script that catches the failure goes on with the memory it freed.
        {QUICK_LIMITS,
         "var s = 'x'; try { for (;;) s = s + s; } catch (e) { s = ''; }" + Answering("'DIRECT'"),
         1, ""},
    };
    for (const Case& c : cases) {
        PacOutcome out = RunPacWithin(c.limits, c.script);
        EXPECT_EQ(c.result, out.result);
        // The last row expects no output: a refused allocation that the script catches is an
        // ordinary error to it and leaves no diagnostic behind.
        EXPECT_EQ(c.output, out.output);
    }
}

TEST(PacBounds, FullHeapFailsTheEvaluatorsOwnStepsCleanly)
{
    // The script leaves no room for the url that the evaluator pushes: the
    // refusal comes outside the script's code and must not end the process.
    const std::string url = "http://a/" + std::string(300000, 'u');
    // The url has 300009 bytes, and with the heap already full the engine cannot take a copy of
    // it.
    PacOutcome out = RunPac(ReadFixture("fills_heap.js"), url.c_str(), "a");
    EXPECT_EQ(0, out.result);
    // The failure is reported as one of the call, and the start of the url is still shown although
    // the heap had no room for it.
    EXPECT_EQ("FindProxyForURL(" + url.substr(0, 256) +
                  "..., a) failed: Error: alloc failed (the PAC heap cap of 8 MiB was reached)\n",
              out.output);
}

TEST(PacBounds, DeadlineHoldsInsideLongBuiltins)
{
    // Loops inside built-ins that never return to the executor between steps.
    const char* answers[] = {
        "new Array(4294967295).join('')",
        "Array.prototype.join.call({ length: 4294967295 }, '')",
        "new Array(4294967295).reverse()",
    };
    // 4294967295 is 2^32 - 1, the greatest length an array can have. The arrays hold no elements
    // and the separators are empty, so these loops use up time rather than memory, and the
    // expected error is the timeout and not the heap cap.
    for (const char* answer : answers) {
        PacOutcome out = RunPac(Answering(answer));
        EXPECT_EQ(0, out.result) << answer;
        EXPECT_EQ(std::string(CALL_FAILED) + "RangeError: execution timeout\n", out.output)
            << answer;
    }
}

TEST(PacBounds, DeadlineHoldsInsideShExpMatch)
{
    // Each of these ran for minutes when the matcher did not watch the clock.
    const std::string slow = ReadFixture("slow_shexp.js");
    // The pattern nearly matches everywhere: from each of 4194304 starts a plain matcher compares
    // 40960 letters before the 'b' fails, about 170 billion steps in all.
    const std::string slowCall = "shExpMatch('a'.repeat(4194304), '*' + 'a'.repeat(40960) + 'b')";
    const std::string cases[] = {
        slow,
        // Catching the error does not buy more time.
        Answering("(function () { for (;;) { try { " + slowCall + "; } catch (e) {} } })()"),
        // Nor does a string conversion that matches.
        Answering("({ toString: function () { " + slowCall + "; return 'DIRECT'; } })"),
    };
    // A short deadline keeps the test quick, while the library's own heap cap leaves room for the
    // long texts.
    const PacLimits limits = {500, PAC_HEAP_LIMIT_BYTES};
    for (const std::string& script : cases) {
        auto start = std::chrono::steady_clock::now();
        PacOutcome out = RunPacWithin(limits, script);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(0, out.result);
        // The script that catches the error in an endless loop must end with the same diagnostic:
        // once the deadline has passed, the timeout gets through to the evaluator.
        EXPECT_EQ(std::string(CALL_FAILED) + "RangeError: execution timeout\n", out.output);
        // The bound is six times the deadline, which leaves room for a slow machine but not for a
        // matcher that runs to its end.
        EXPECT_LT(elapsed, std::chrono::seconds(3)) << script.substr(0, 200);
    }
}

} // namespace
