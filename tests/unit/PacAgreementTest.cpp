// The corpus under tests/pac/ evaluated pair by pair by the library and by
// an independent evaluator (Debian's python3-pacparser, run under
// libfaketime), with the same clock, time zone, local address and resolver.
// Every answer must be the same unless the table marks the pair with the
// reason the two differ by design; a marked pair that agrees is a stale
// mark and fails too.
//
// Both evaluators run the scripts behind the same prologue, which makes a
// resolving helper throw for any name that could reach a name server: the
// corpus resolves only literal addresses, localhost and names with a label
// too long for a query.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/JSInterpreter/PacTimeFunctions.h"
#include "proxy/ProxyList.h"

namespace {

const std::string CORPUS = std::string(ORVISTO_TEST_DATA) + "/../pac/";
const char PYTHON[] = "/usr/bin/python3";
const char FAKETIME_LIBRARY[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Three hours east of UTC, so that "GMT" and local time differ.
const char ZONE[] = "ORV-3";
const char DEFAULT_MOMENT[] = "2026-12-23 13:30:15";
const char MY_IP[] = "10.20.30.40";
// How many rules the generated script has.
const int GENERATED_RULES = 5000;

const char SAFE_PROLOGUE[] =
    "(function() { var g = this;"
    " function safe(h) { h = String(h); return h == 'localhost' || h.indexOf(':') >= 0 ||"
    "   /^(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}$/.test(h) ||"
    "   /[^.]{64}/.test(h); }"
    " ['dnsResolve', 'isResolvable', 'dnsResolveEx', 'isResolvableEx', 'isInNet', 'isInNetEx']"
    " .forEach(function(n) { var f = g[n]; if (typeof f != 'function') return;"
    "   g[n] = function(h) { if (!safe(h)) throw new Error('unsafe name ' + h);"
    "     return f.apply(null, arguments); }; });"
    "})();\n";

// The library's own local address comes from the name service; the other
// evaluator is told it with setmyip.
const char MY_IP_PROLOGUE[] = "myIpAddress = function() { return '10.20.30.40'; };"
                              "myIpAddressEx = function() { return '10.20.30.40'; };\n";

struct Pair {
    std::string script;
    std::string moment;
    std::string url;
    std::string host;
    std::string reason; // why the answers differ by design; "" when they must agree
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rules of the shapes the corporate script has, many times over.
std::string GeneratedScript()
{
    std::string script = "function FindProxyForURL(url, host) {\n";
    for (int i = 0; i < GENERATED_RULES; i++) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0:
            script += "  if (dnsDomainIs(host, '.g" + n + ".example')) return 'PROXY p" +
                      std::to_string(i % 97) + ".gen.lan:" + std::to_string(3000 + i % 50) + "';\n";
            break;
        case 1:
            script += "  if (shExpMatch(host, '*.h" + n + ".example')) return 'PROXY q" +
                      std::to_string(i % 13) + ".gen.lan:8080; DIRECT';\n";
            break;
        case 2:
            script += "  if (shExpMatch(url, 'http://*/path" + n + "/*')) return 'DIRECT';\n";
            break;
        default:
            script += "  if (localHostOrDomainIs(host, 'box" + n + ".gen.lan')) return 'PROXY r" +
                      n + ".gen.lan:3128';\n";
            break;
        }
    }
    return script + "  return 'PROXY last.gen.lan:3128; DIRECT';\n}\n";
}

std::vector<Pair> ReadPairs()
{
    std::vector<Pair> pairs;
    std::ifstream in(CORPUS + "pairs.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        EXPECT_GE(fields.size(), 4u) << line;
        if (fields.size() < 4)
            continue;
        Pair pair = {fields[0], fields[1] == "-" ? DEFAULT_MOMENT : fields[1], fields[2], fields[3],
                     fields.size() > 4 ? fields[4] : ""};
        pairs.push_back(pair);
    }
    return pairs;
}

int64_t clockSeconds = 0;

int64_t FixedClock()
{
    return clockSeconds;
}

// A local "YYYY-MM-DD HH:MM:SS" in ZONE as seconds since 1970.
int64_t SecondsOf(const std::string& moment)
{
    struct tm parts = {};
    EXPECT_EQ(6, sscanf(moment.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon,
                        &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec))
        << moment;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = 0;
    return static_cast<int64_t>(mktime(&parts));
}

// The library's answer in the form the other side's is printed in.
std::string OurAnswer(const std::string& script, const Pair& pair)
{
    const std::string whole = std::string(SAFE_PROLOGUE) + MY_IP_PROLOGUE + script;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    testing::internal::CaptureStdout();
    const int found = EvaluatePacScript(whole.data(), static_cast<uint32_t>(whole.size()),
                                        pair.url.c_str(), pair.host.c_str(), &list);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, said.find("unsafe name")) << pair.host << ": " << said;
    if (!found)
        return "(failed)";
    std::string answer;
    for (uint32_t i = 0; i < list.count; i++) {
        answer += i ? "; " : "";
        answer += list.hosts[i] ? std::string("PROXY ") + list.hosts[i] + ":" + list.ports[i]
                                : std::string("DIRECT");
    }
    FreeProxyList(&list);
    return answer;
}

// The other evaluator's answers for pairs that share script and moment.
std::vector<std::string> TheirAnswers(const std::string& script, const std::string& moment,
                                      const std::vector<const Pair*>& pairs)
{
    const std::string dir = testing::TempDir();
    const std::string stem = dir + "/pac12-agreement-" + std::to_string(getpid());
    const std::string scriptPath = stem + ".pac";
    const std::string pairsPath = stem + ".pairs";
    std::ofstream(scriptPath, std::ios::binary) << SAFE_PROLOGUE << script;
    {
        std::ofstream out(pairsPath, std::ios::binary);
        for (const Pair* pair : pairs)
            out << pair->url << '\t' << pair->host << '\n';
    }
    const std::string command = std::string("env TZ=") + ZONE + " 'FAKETIME=@" + moment +
                                "' FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD=" + FAKETIME_LIBRARY +
                                " " + PYTHON + " " + CORPUS + "pacparser_answers.py " + scriptPath +
                                " " + MY_IP + " " + pairsPath + " 2>/dev/null";
    std::vector<std::string> answers;
    FILE* out = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, out) << command;
    if (!out)
        return answers;
    char line[4096];
    while (fgets(line, sizeof line, out)) {
        std::string answer = line;
        if (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        answers.push_back(answer);
    }
    EXPECT_EQ(0, pclose(out)) << command;
    unlink(scriptPath.c_str());
    unlink(pairsPath.c_str());
    return answers;
}

class PacAgreement : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", ZONE, 1);
        tzset();
        SetPacClock(FixedClock);
    }
    void TearDown() override { SetPacClock(nullptr); }
};

TEST_F(PacAgreement, CorpusAnswersAsTheIndependentEvaluatorDoes)
{
    ASSERT_EQ(0, access(FAKETIME_LIBRARY, R_OK)) << "libfaketime is missing: run scripts/setup";
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import pacparser' 2>/dev/null"))
        << "python3-pacparser is missing: run scripts/setup";
    const std::vector<Pair> pairs = ReadPairs();
    ASSERT_GE(pairs.size(), 500u);

    // Pairs that share a script and a moment go to one run of the other side.
    std::map<std::pair<std::string, std::string>, std::vector<const Pair*>> groups;
    for (const Pair& pair : pairs)
        groups[{pair.script, pair.moment}].push_back(&pair);
    std::map<std::string, std::string> scripts;
    int identical = 0, byDesign = 0;
    for (const auto& group : groups) {
        const std::string& name = group.first.first;
        if (!scripts.count(name))
            scripts[name] = name == "generated" ? GeneratedScript() : ReadText(CORPUS + name);
        const std::string& script = scripts[name];
        ASSERT_FALSE(script.empty()) << name;
        const std::vector<std::string> theirs =
            TheirAnswers(script, group.first.second, group.second);
        ASSERT_EQ(group.second.size(), theirs.size()) << name << " at " << group.first.second;
        clockSeconds = SecondsOf(group.first.second);
        for (size_t i = 0; i < theirs.size(); i++) {
            const Pair& pair = *group.second[i];
            const std::string ours = OurAnswer(script, pair);
            const std::string where = name + " " + pair.moment + " " + pair.url + " " + pair.host;
            if (ours == theirs[i]) {
                identical++;
                EXPECT_EQ("", pair.reason) << "marked, yet the answers agree: " << where;
            } else {
                byDesign++;
                EXPECT_NE("", pair.reason) << "answers differ: " << where << "\n  ours:   " << ours
                                           << "\n  theirs: " << theirs[i];
            }
        }
    }
    printf("%d of %zu answers identical, %d differing by design\n", identical, pairs.size(),
           byDesign);
}

} // namespace
