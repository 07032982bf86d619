/*
 * Cost of one PAC evaluation as the proxy loop pays it for every request:
 * a fresh heap, the script compiled and run, FindProxyForURL called, the
 * answer read, the heap destroyed. Shared by the Linux program native_pac
 * and the Windows program win_pac_eval, so that both time the same loop.
 *
 *   PROGRAM SCRIPT [RUNS]
 *
 * Prints the median, the 10th and the 90th percentile in milliseconds, and
 * the answers for the destinations used, so that a run beside another
 * evaluator can be checked for giving the same routes.
 */
#ifndef ORVISTO_BENCH_PACTIMING_H
#define ORVISTO_BENCH_PACTIMING_H

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"

namespace pactiming {

const int DEFAULT_RUNS = 2000;
const int MAX_RUNS = 100000;

struct Destination {
    const char* url;
    const char* host;
};

// One of each road through the script: default chain, direct domain,
// blocked, private address, partner, deep https, plain host.
const Destination DESTINATIONS[] = {
    {"http://www.example.com/index.html", "www.example.com"},
    {"http://a.dept7.lan/wiki/Start", "a.dept7.lan"},
    {"http://x.ads.example/banner.gif", "x.ads.example"},
    {"http://10.1.2.3/status", "10.1.2.3"},
    {"http://w.supplier17.example/orders", "w.supplier17.example"},
    {"https://a.b.c.d.example/login", "a.b.c.d.example"},
    {"http://intranet/", "intranet"},
};
const size_t DESTINATION_COUNT = sizeof DESTINATIONS / sizeof DESTINATIONS[0];

inline std::string Answer(const ProxyList& list)
{
    std::string text;
    for (uint32_t i = 0; i < list.count; i++) {
        if (i)
            text += "; ";
        text += list.hosts[i] ? std::string("PROXY ") + list.hosts[i] + ":" + list.ports[i]
                              : std::string("DIRECT");
    }
    return text;
}

inline double Percentile(std::vector<double> sorted, double fraction)
{
    size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[at];
}

/* The whole program, for either system; label names the evaluator. */
inline int RunPacTiming(int argc, char** argv, const char* label)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s SCRIPT [RUNS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string script = read.str();
    if (script.empty()) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    int runs = argc > 2 ? atoi(argv[2]) : DEFAULT_RUNS;
    runs = std::max(1, std::min(runs, MAX_RUNS));

    for (const Destination& d : DESTINATIONS) {
        ProxyList list = {0, nullptr, 0, nullptr, 0};
        if (!EvaluatePacScript(script.data(), static_cast<uint32_t>(script.size()), d.url, d.host,
                               &list)) {
            fprintf(stderr, "evaluation failed for %s\n", d.url);
            return 1;
        }
        printf("answer %s -> %s\n", d.url, Answer(list).c_str());
        FreeProxyList(&list);
    }

    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; i++) {
        const Destination& d = DESTINATIONS[static_cast<size_t>(i) % DESTINATION_COUNT];
        ProxyList list = {0, nullptr, 0, nullptr, 0};
        auto start = std::chrono::steady_clock::now();
        int ok = EvaluatePacScript(script.data(), static_cast<uint32_t>(script.size()), d.url,
                                   d.host, &list);
        FreeProxyList(&list);
        auto stop = std::chrono::steady_clock::now();
        if (!ok)
            return 1;
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    printf("%s: %d evaluations of %zu bytes, median %.3f ms, p10 %.3f ms, p90 %.3f ms\n", label,
           runs, script.size(), Percentile(times, 0.5), Percentile(times, 0.1),
           Percentile(times, 0.9));
    return 0;
}

} // namespace pactiming

#endif
