/* The PAC corpus of tests/pac/agreement/ as the agreement tests read it: the table of
 * URL and host pairs, the scripts (three of them generated), and the
 * prologue every evaluation runs first. */
#ifndef ORVISTO_TEST_PACCORPUS_H
#define ORVISTO_TEST_PACCORPUS_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "PacLargeScripts.h"

/* Makes a resolving helper throw for any name that could reach a name
 * server: the corpus resolves only literal addresses, localhost and names
 * with a label too long for a query. */
const char PAC_SAFE_PROLOGUE[] =
    "(function() { var g = this;"
    " function safe(h) { h = String(h); return h == 'localhost' || h.indexOf(':') >= 0 ||"
    "   /^(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}$/.test(h) ||"
    "   /[^.]{64}/.test(h); }"
    " ['dnsResolve', 'isResolvable', 'dnsResolveEx', 'isResolvableEx', 'isInNet', 'isInNetEx']"
    " .forEach(function(n) { var f = g[n]; if (typeof f != 'function') return;"
    "   g[n] = function(h) { if (!safe(h)) throw new Error('unsafe name ' + h);"
    "     return f.apply(null, arguments); }; });"
    "})();\n";

/* The local address the corpus is evaluated with. */
#define PAC_CORPUS_MY_IP "10.20.30.40"

/* The library's own local address comes from the name service; this puts
 * the corpus's in its place. */
const char PAC_MY_IP_PROLOGUE[] =
    "myIpAddress = function() { return '" PAC_CORPUS_MY_IP "'; };"
    "myIpAddressEx = function() { return '" PAC_CORPUS_MY_IP "'; };\n";

/* The moment of a pair whose table row says "-" (local time). */
const char PAC_DEFAULT_MOMENT[] = "2026-12-23 13:30:15";

struct PacPair {
    std::string script;
    std::string moment;
    std::string url;
    std::string host;
    std::string reason; /* why the evaluators differ by design; "" when they agree */
    std::string answer; /* the library's answer */
};

/* The rows of the table at path: script, moment, url, host, reason ("-" for
 * none) and the library's answer, separated by tabs; '#' starts a comment. */
inline std::vector<PacPair> ReadPacPairs(const std::string& path)
{
    std::vector<PacPair> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        fields.resize(6);
        PacPair pair = {fields[0],
                        fields[1] == "-" ? PAC_DEFAULT_MOMENT : fields[1],
                        fields[2],
                        fields[3],
                        fields[4] == "-" ? "" : fields[4],
                        fields[5]};
        pairs.push_back(pair);
    }
    return pairs;
}

/* How many rules the generated script has. */
const int PAC_GENERATED_RULES = 5000;

/* The script named "generated": rules of the shapes the corporate script
 * has, many times over. */
inline std::string GeneratedPacScript()
{
    std::string script = "function FindProxyForURL(url, host) {\n";
    for (int i = 0; i < PAC_GENERATED_RULES; i++) {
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

/* The sizes of the generated lists "generated-list" (one object literal, the
 * shape of a 1.2 MB list script) and "generated-rules". */
const int PAC_GENERATED_LIST_KEYS = 68900;
const int PAC_GENERATED_LIST_RULES = 20000;

/* The script a pair names, from folder (which ends in a separator). */
inline std::string ReadPacCorpusScript(const std::string& folder, const std::string& name)
{
    if (name == "generated")
        return GeneratedPacScript();
    if (name == "generated-list")
        return DomainListPacScript(PAC_GENERATED_LIST_KEYS);
    if (name == "generated-rules")
        return ShExpRulesPacScript(PAC_GENERATED_LIST_RULES);
    std::ifstream in(folder + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A proxy list as the table writes answers: "DIRECT" or "PROXY host:port",
// joined by "; ". The list is freed.
inline std::string TakeListText(ProxyList* list)
{
    std::string answer;
    for (uint32_t i = 0; i < list->count; i++) {
        answer += i ? "; " : "";
        answer += list->hosts[i] ? std::string("PROXY ") + list->hosts[i] + ":" + list->ports[i]
                                 : std::string("DIRECT");
    }
    FreeProxyList(list);
    return answer;
}

// The library's answer for pair, in the table's form: the script behind both
// prologues, evaluated with the library's own bounds; "(failed)" when the
// evaluation failed. A look-up the prologue refused fails the test.
inline std::string CorpusAnswer(const std::string& script, const PacPair& pair)
{
    const std::string whole = std::string(PAC_SAFE_PROLOGUE) + PAC_MY_IP_PROLOGUE + script;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    testing::internal::CaptureStdout();
    const int found = EvaluatePacScript(whole.data(), static_cast<uint32_t>(whole.size()),
                                        pair.url.c_str(), pair.host.c_str(), &list);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, said.find("unsafe name")) << pair.host << ": " << said;
    if (!found)
        return "(failed)";
    return TakeListText(&list);
}

#endif
