/*
 * Whole PAC evaluations on the patched engine: the input is a script, then
 * optionally a NUL and the URL, then optionally a NUL and the host (split at
 * the last two NULs, so the script itself may hold zero bytes; a missing host
 * is cut from the URL as the library does). The bounds are tight so that a
 * looping or allocating script costs little: the evaluation must end within
 * a generous margin of its deadline, and what it gives must be a proxy list
 * of well-formed entries. Each evaluation runs on a thread with a 1 MiB
 * stack, as many hosts give theirs: on the fuzzer's own 8 MiB a script
 * recursing too deep for such a host would pass unseen.
 */
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <string>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "FuzzCheck.h"
#include "proxy/SplitUrl.h"

namespace {

const uint32_t FUZZ_PAC_TIME_MS = 25;
/* An empty heap takes about 100 KB; a few MiB leave room for real scripts
 * and still end a runaway allocation quickly. */
const uint32_t FUZZ_PAC_HEAP_BYTES = 4 * 1024 * 1024;
/* An evaluation may overrun its deadline by the engine's check interval and
 * the heap's destruction; far beyond this it is not bounded at all. */
const long long FUZZ_PAC_OVERRUN_MS = 2000;
const size_t FUZZ_PAC_STACK_BYTES = 1024 * 1024;

const char DEFAULT_URL[] = "http://www.example.lan/index.html";

struct Parts {
    std::string script;
    std::string url;
    std::string host;
};

Parts Split(const uint8_t* input, size_t size)
{
    const std::string all(reinterpret_cast<const char*>(input), size);
    Parts parts;
    const size_t last = all.rfind('\0');
    if (last == std::string::npos) {
        parts.script = all;
        parts.url = DEFAULT_URL;
    } else {
        const size_t before = last ? all.rfind('\0', last - 1) : std::string::npos;
        if (before == std::string::npos) {
            parts.script = all.substr(0, last);
            parts.url = all.substr(last + 1);
        } else {
            parts.script = all.substr(0, before);
            parts.url = all.substr(before + 1, last - before - 1);
            parts.host = all.substr(last + 1);
            return parts;
        }
    }
    char host[URL_PART_SIZE];
    if (SplitUrl(parts.url.c_str(), host, nullptr))
        parts.host = host;
    return parts;
}

int IsDigits(const char* text)
{
    if (!*text)
        return 0;
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return 0;
    return 1;
}

void CheckEntries(const ProxyList& list)
{
    FUZZ_CHECK(list.count > 0 && list.hosts && list.ports);
    for (uint32_t i = 0; i < list.count; i++) {
        FUZZ_CHECK((list.hosts[i] == nullptr) == (list.ports[i] == nullptr));
        if (!list.hosts[i])
            continue;
        FUZZ_CHECK(list.hosts[i][0] != 0 && IsDigits(list.ports[i]));
        FUZZ_CHECK(!strpbrk(list.hosts[i], " \t\r\n;"));
    }
}

/* One evaluation of parts and how it ended. */
struct Evaluation {
    const Parts* parts;
    ProxyList list;
    int found;
    long long took; /* ms */
};

void* Evaluate(void* argument)
{
    Evaluation* run = static_cast<Evaluation*>(argument);
    const Parts& parts = *run->parts;
    /* Exactly the script's size, so that any read beyond it is seen. */
    char* script = static_cast<char*>(malloc(parts.script.size() + 1));
    FUZZ_CHECK(script);
    memcpy(script, parts.script.data(), parts.script.size());
    const PacLimits limits = {FUZZ_PAC_TIME_MS, FUZZ_PAC_HEAP_BYTES};
    const auto start = std::chrono::steady_clock::now();
    run->found = EvaluatePacScriptWithin(limits, script, static_cast<uint32_t>(parts.script.size()),
                                         parts.url.c_str(), parts.host.c_str(), &run->list);
    run->took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    free(script);
    return nullptr;
}

void EvaluateOnSmallStack(Evaluation* run)
{
    pthread_attr_t attributes;
    FUZZ_CHECK(pthread_attr_init(&attributes) == 0);
    FUZZ_CHECK(pthread_attr_setstacksize(&attributes, FUZZ_PAC_STACK_BYTES) == 0);
    pthread_t thread;
    FUZZ_CHECK(pthread_create(&thread, &attributes, Evaluate, run) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const Parts parts = Split(input, size);
    Evaluation run = {&parts, {0, nullptr, 0, nullptr, 0}, 0, 0};
    EvaluateOnSmallStack(&run);
    /* The deadline held, within the margin. */
    FUZZ_CHECK(run.took <= FUZZ_PAC_TIME_MS + FUZZ_PAC_OVERRUN_MS);
    if (run.found)
        CheckEntries(run.list);
    else
        FUZZ_CHECK(run.list.count == 0 && !run.list.hosts && !run.list.ports);
    FreeProxyList(&run.list);
    return 0;
}
