/*
 * What a large generated PAC script costs one evaluation: the whole of it
 * (heap, compilation of the script, the call, the answer) timed, and the
 * smallest heap cap under which it still answers. Shared by the Linux
 * program native_pac_large and the Windows program win_pac_large.
 *
 *   PROGRAM [RUNS]
 *
 * For each generated shape (tests/support/PacLargeScripts.h): its size, the
 * median and the slowest of RUNS evaluations with the library's bounds, the
 * answer for a listed host, and the smallest cap found by halving the
 * interval between a cap that fails and one that answers, to 16 KiB.
 */
#ifndef ORVISTO_BENCH_PACLARGECOST_H
#define ORVISTO_BENCH_PACLARGECOST_H

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "tests/support/PacLargeScripts.h"

namespace paclarge {

const int DEFAULT_RUNS = 5;
const uint32_t CAP_STEP = 16 * 1024;
const uint32_t CAP_HIGHEST = 1024u * 1024 * 1024;

struct Shape {
    const char* name;
    std::string script;
    std::string host; /* one the script names */
};

/* 1 when the script answers for host under a heap cap of heapBytes. */
inline int Answers(const Shape& shape, uint32_t heapBytes, std::string* answer = nullptr)
{
    const PacLimits limits = {PAC_TIME_LIMIT_MS, heapBytes};
    const std::string url = "http://" + shape.host + "/";
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    const int found = EvaluatePacScriptWithin(limits, shape.script.data(),
                                              static_cast<uint32_t>(shape.script.size()),
                                              url.c_str(), shape.host.c_str(), &list);
    if (found && answer)
        *answer = list.hosts[0] ? std::string(list.hosts[0]) + ":" + list.ports[0] : "DIRECT";
    FreeProxyList(&list);
    return found;
}

inline uint32_t SmallestCap(const Shape& shape)
{
    uint32_t fails = 0, answers = CAP_HIGHEST;
    if (!Answers(shape, answers))
        return 0;
    while (answers - fails > CAP_STEP) {
        const uint32_t middle = fails + (answers - fails) / 2;
        (Answers(shape, middle) ? answers : fails) = middle;
    }
    return answers;
}

inline void Measure(const Shape& shape, int runs)
{
    std::vector<double> times;
    std::string answer = "(failed)";
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        Answers(shape, PAC_HEAP_LIMIT_BYTES, &answer);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    const uint32_t cap = SmallestCap(shape);
    fprintf(stderr,
            "%-28s %9zu bytes  median %8.1f ms  slowest %8.1f ms  cap needed %7.2f MiB  %s\n",
            shape.name, shape.script.size(), times[times.size() / 2], times.back(), cap / 1048576.0,
            answer.c_str());
}

inline int RunPacLarge(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : DEFAULT_RUNS;
    const Shape shapes[] = {
        {"68,900 keys in one literal", DomainListPacScript(68900), "www." + PacListedDomain(68000)},
        {"200,000 keys in one literal", DomainListPacScript(200000),
         "www." + PacListedDomain(199999)},
        {"20,000 shExpMatch rules", ShExpRulesPacScript(20000), "a.r19999.example"},
    };
    fprintf(stderr, "heap cap now %u MiB, deadline %u ms\n", PAC_HEAP_LIMIT_BYTES / 1048576,
            PAC_TIME_LIMIT_MS);
    for (const Shape& shape : shapes)
        Measure(shape, runs);
    return 0;
}

} // namespace paclarge

#endif
