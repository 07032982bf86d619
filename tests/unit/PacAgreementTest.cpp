// The corpus under tests/pac/agreement/ evaluated pair by pair by the library and by
// an independent evaluator (Debian's python3-pacparser, run under
// libfaketime), with the same clock, time zone, local address and resolver.
// Every answer must be the same unless the table marks the pair with the
// reason the two differ by design; a marked pair that agrees is a stale
// mark and fails too.
// The table also holds the library's answer for each pair, which the
// Windows build is held to as well.
//
// Both evaluators run the scripts behind the same prologue (PacCorpus.h),
// which keeps every name look-up off the network.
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
#include "Common/ProxyList.h"
#include "PacCorpus.h"
#include "PacRun.h"

namespace {

const std::string CORPUS = std::string(ORVISTO_TEST_PAC) + "/agreement/";
const char PYTHON[] = "/usr/bin/python3";
const char FAKETIME_LIBRARY[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Three hours east of UTC, so that "GMT" and local time differ.
const char ZONE[] = "ORV-3";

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

// The other evaluator's answers for pairs that share script and moment.
std::vector<std::string> TheirAnswers(const std::string& script, const std::string& moment,
                                      const std::vector<const PacPair*>& pairs)
{
    const std::string dir = testing::TempDir();
    const std::string stem = dir + "/pac12-agreement-" + std::to_string(getpid());
    const std::string scriptPath = stem + ".pac";
    const std::string pairsPath = stem + ".pairs";
    std::ofstream(scriptPath, std::ios::binary) << PAC_SAFE_PROLOGUE << script;
    {
        std::ofstream out(pairsPath, std::ios::binary);
        for (const PacPair* pair : pairs)
            out << pair->url << '\t' << pair->host << '\n';
    }
    const std::string command = std::string("env TZ=") + ZONE + " 'FAKETIME=@" + moment +
                                "' FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD=" + FAKETIME_LIBRARY +
                                " " + PYTHON + " " + CORPUS + "pacparser_answers.py " + scriptPath +
                                " " + PAC_CORPUS_MY_IP + " " + pairsPath + " 2>/dev/null";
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
    FixedPacTime fixedTime{ZONE, FixedClock};
};

TEST_F(PacAgreement, CorpusAnswersAsTheIndependentEvaluatorDoes)
{
    ASSERT_EQ(0, access(FAKETIME_LIBRARY, R_OK)) << "libfaketime is missing: run scripts/setup";
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import pacparser' 2>/dev/null"))
        << "python3-pacparser is missing: run scripts/setup";
    const std::vector<PacPair> pairs = ReadPacPairs(CORPUS + "pairs.tsv");
    ASSERT_GE(pairs.size(), 500u);

    // Pairs that share a script and a moment go to one run of the other side.
    std::map<std::pair<std::string, std::string>, std::vector<const PacPair*>> groups;
    for (const PacPair& pair : pairs)
        groups[{pair.script, pair.moment}].push_back(&pair);
    std::map<std::string, std::string> scripts;
    int identical = 0, byDesign = 0;
    for (const auto& group : groups) {
        const std::string& name = group.first.first;
        if (!scripts.count(name))
            scripts[name] = ReadPacCorpusScript(CORPUS, name);
        const std::string& script = scripts[name];
        ASSERT_FALSE(script.empty()) << name;
        const std::vector<std::string> theirs =
            TheirAnswers(script, group.first.second, group.second);
        ASSERT_EQ(group.second.size(), theirs.size()) << name << " at " << group.first.second;
        clockSeconds = SecondsOf(group.first.second);
        for (size_t i = 0; i < theirs.size(); i++) {
            const PacPair& pair = *group.second[i];
            const std::string ours = CorpusAnswer(script, pair);
            const std::string where = name + " " + pair.moment + " " + pair.url + " " + pair.host;
            EXPECT_EQ(pair.answer, ours) << "the library's answer changed: " << where;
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
