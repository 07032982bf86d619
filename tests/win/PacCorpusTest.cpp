// peers: ca
// The PAC corpus of tests/pac/agreement/ in the Windows build: every pair of the
// scripts that do not read the clock gives the answer the table holds (the
// one both evaluators agree on natively, or the library's by-design one),
// with names through Winsock's getaddrinfo; and a sample of pairs runs
// through Orvisto.dll, the script served by the CA peers' nginx, with the
// proxy the library chose seen in the answer that came back.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "OrvistoHost.h"
#include "PacCorpus.h"
#include "PeerFiles.h"

namespace {

// The CA peers (tests/peers/ca.sh): nginx serves the scripts from its pac/
// folder, and the recording peer, used as the proxy, answers with the
// request it read, whose first line names the whole URL.
const char SCRIPTS_URL[] = "http://127.0.0.1:23260/pac/";
const char RECORDER[] = "127.0.0.1:23266";

std::string Corpus()
{
    const char* source = getenv("ORVISTO_SOURCE_DIR");
    return std::string("Z:") + (source ? source : "") + "/tests/pac/agreement/";
}

class PacCorpus : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The exchange that fetched the script would have started Winsock.
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    }
    static void TearDownTestSuite() { WSACleanup(); }
};

TEST_F(PacCorpus, AnswersAsTheTableHoldsThem)
{
    const std::vector<PacPair> pairs = ReadPacPairs(Corpus() + "pairs.tsv");
    ASSERT_GE(pairs.size(), 500u);
    std::string lastName, script;
    int compared = 0;
    for (const PacPair& pair : pairs) {
        // The scripts that read the clock are tested natively, not here: the
        // Windows build's zone is the prefix's, not the table's.
        if (pair.script == "timeofday.pac" || pair.script == "names_any_case.pac")
            continue;
        if (pair.script != lastName) {
            script = ReadPacCorpusScript(Corpus(), pair.script);
            lastName = pair.script;
            ASSERT_FALSE(script.empty()) << pair.script;
        }
        EXPECT_EQ(pair.answer, CorpusAnswer(script, pair))
            << pair.script << " " << pair.url << " " << pair.host;
        compared++;
    }
    printf("%d of %zu pairs compared in the Windows build\n", compared, pairs.size());
}

// A corpus script behind a wrapper that asks it about the pair instead of
// the real destination and points every proxy it names at proxy-a, so that
// the answer that comes back says what the library chose.
std::string Served(const std::string& script, const PacPair& pair)
{
    return std::string(PAC_SAFE_PROLOGUE) + PAC_MY_IP_PROLOGUE + script +
           "\n(function() { var inner = FindProxyForURL;"
           " FindProxyForURL = function(url, host) {"
           "   var answer = inner('" +
           pair.url + "', '" + pair.host +
           "');"
           "   return typeof answer == 'string' ?"
           "     answer.replace(/proxy\\s+[^;\\s]+/gi, 'PROXY " +
           RECORDER + "') : answer; }; })();\n";
}

struct DllCase {
    const char* script;
    const char* host;
};

TEST_F(PacCorpus, SampleThroughTheDll)
{
    const DllCase cases[] = {
        {"corporate.pac", "intranet"},
        {"corporate.pac", "www.partner7.example"},
        {"corporate.pac", "10.1.2.3"},
        {"corporate.pac", "8.8.8.8"},
        {"browser_style.pac", "www.example.com"},
        {"ipv6.pac", "::1"},
        {"ipv6.pac", "2001:db8::1"},
        {"ipv6.pac", "version.check"},
        {"generated", "any.example"},
        {"typo_octet.pac", "www.example.com"},
        {"shexp_groups.pac", "x.abcdomain.com"},
        {"shexp_groups.pac", "www.partner.example"},
        {"generated-list", "k68899.test"},
        {"odd_answers.pac", "lower.example"},
        {"odd_answers.pac", "socks.example"},
        {"odd_answers.pac", "empty.example"},
        {"odd_answers.pac", "inner.example"},
    };
    const std::vector<PacPair> pairs = ReadPacPairs(Corpus() + "pairs.tsv");
    IOrvisto* connector = SharedConnector();
    ASSERT_NE(nullptr, connector);
    for (const DllCase& c : cases) {
        const PacPair* pair = nullptr;
        for (const PacPair& p : pairs)
            if (!pair && p.script == c.script && p.host == c.host)
                pair = &p;
        ASSERT_NE(nullptr, pair) << c.script << " " << c.host;
        // A file of its own per case: other programs use the folder too.
        const std::string name = "corpus-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(&c - cases) + ".pac";
        const std::string served = Served(ReadPacCorpusScript(Corpus(), c.script), *pair);
        std::ofstream(PeerFile("ca", "www/pac/" + name), std::ios::binary) << served;

        // The script's own address is the destination too: direct, the
        // answer is the script; through the proxy, the request for it.
        const std::string url = SCRIPTS_URL + name;
        ByteBuffer response = {0, nullptr};
        const int result = connector->SendGetRequest(url.c_str(), 1, url.c_str(), "1", 0, "", "",
                                                     &response, nullptr);
        const std::string body =
            response.data ? std::string(reinterpret_cast<char*>(response.data), response.length)
                          : std::string();
        if (response.data)
            connector->FreeBuffer(&response);
        DeleteFileA(PeerFile("ca", "www/pac/" + name).c_str());
        const std::string where = std::string(c.script) + " " + c.host + ": " + pair->answer;
        if (pair->answer == "(failed)") {
            EXPECT_NE(RESULT_OK, result) << where;
            continue;
        }
        ASSERT_EQ(RESULT_OK, result) << where;
        if (pair->answer.compare(0, 6, "DIRECT") == 0)
            EXPECT_EQ(served, body) << where;
        else
            EXPECT_EQ(0u, body.find("GET " + url + " HTTP/1.1\r\n")) << where << "\n" << body;
    }
}

} // namespace
