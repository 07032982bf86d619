// Runs a PAC script through the evaluator and keeps what a test looks at.
#ifndef ORVISTO_TESTS_PACRUN_H
#define ORVISTO_TESTS_PACRUN_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/JSInterpreter/PacTimeFunctions.h"
#include "Common/ProxyList.h"

struct PacOutcome {
    int result = 0;
    std::string entries; // "DIRECT" or "host:port", joined by "; "
    std::string output;  // what the evaluation wrote to standard output
};

// Short bounds keep the failing cases quick; the library's own are tested once.
const PacLimits QUICK_LIMITS = {300, 8 * 1024 * 1024};
const char DEFAULT_URL[] = "http://host1.dept1.lan/index.html";
const char DEFAULT_HOST[] = "host1.dept1.lan";

inline PacOutcome RunPacWithin(const PacLimits& limits, const std::string& script,
                               const char* url = DEFAULT_URL, const char* host = DEFAULT_HOST)
{
    PacOutcome outcome;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    testing::internal::CaptureStdout();
    outcome.result = EvaluatePacScriptWithin(
        limits, script.data(), static_cast<uint32_t>(script.size()), url, host, &list);
    outcome.output = testing::internal::GetCapturedStdout();
    if (!outcome.result) {
        // Nothing is handed over on failure.
        EXPECT_EQ(0u, list.count);
        EXPECT_EQ(nullptr, list.hosts);
        EXPECT_EQ(nullptr, list.ports);
        return outcome;
    }
    for (uint32_t i = 0; i < list.count; i++) {
        if (i)
            outcome.entries += "; ";
        if (!list.hosts[i]) {
            EXPECT_EQ(nullptr, list.ports[i]) << "a direct entry has no port";
            outcome.entries += "DIRECT";
        } else {
            outcome.entries +=
                std::string(list.hosts[i]) + ":" + (list.ports[i] ? list.ports[i] : "(null)");
        }
    }
    FreeProxyList(&list);
    return outcome;
}

inline PacOutcome RunPac(const std::string& script, const char* url = DEFAULT_URL,
                         const char* host = DEFAULT_HOST)
{
    return RunPacWithin(QUICK_LIMITS, script, url, host);
}

// A script whose FindProxyForURL returns the given expression.
inline std::string Answering(const std::string& expression)
{
    return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

// Evaluates expression inside FindProxyForURL and gives "type=value", or the
// name of the error that ended the call ("SyntaxError"). A ';' in the value
// comes back as '|', so that it does not split the answer.
inline std::string PacValue(const std::string& expression, const PacLimits& limits = QUICK_LIMITS)
{
    const std::string script = "function FindProxyForURL(url, host) { var v = (" + expression +
                               "); return 'PROXY ' + typeof v + '=' + "
                               "String(v).split(';').join('|') + ':1'; }";
    PacOutcome out = RunPacWithin(limits, script);
    if (out.result)
        return out.entries.substr(0, out.entries.size() - 2);
    const std::string failed = "failed: ";
    size_t at = out.output.find(failed);
    if (at == std::string::npos)
        return "unexpected output: " + out.output;
    std::string error = out.output.substr(at + failed.size());
    return error.substr(0, error.find(':'));
}

struct PacValueCase {
    const char* expression;
    const char* value;
};

template <size_t N> void ExpectPacValues(const PacValueCase (&cases)[N])
{
    for (const PacValueCase& c : cases)
        EXPECT_EQ(c.value, PacValue(c.expression)) << c.expression;
}

inline std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(ORVISTO_TEST_PAC) + "/evaluator/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// The process's time zone and the PAC clock fixed for as long as it lives,
// and given back after: a fixture's member.
class FixedPacTime {
public:
    FixedPacTime(const char* zone, PacClock clock)
    {
        const char* saved = getenv("TZ");
        hadZone = saved != nullptr;
        savedZone = saved ? saved : "";
        setenv("TZ", zone, 1);
        tzset();
        SetPacClock(clock);
    }
    ~FixedPacTime()
    {
        SetPacClock(nullptr);
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FixedPacTime(const FixedPacTime&) = delete;
    FixedPacTime& operator=(const FixedPacTime&) = delete;

private:
    bool hadZone = false;
    std::string savedZone;
};

#endif
