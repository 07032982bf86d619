// peers: hostile
// The hostile-input table: answers, frames and PAC scripts made to break the
// library, each sent through the connector as a host calls it (GET, service
// request, the hostile peer as proxy, a PAC script it serves, a TCP frame).
// Every row states the result it must end with, how long it may take and how
// much memory the process may take on for it.
//
// A process's peak working set only ever rises, so each row runs in a child
// process of its own: this program starts itself again with the row's name,
// and the child prints what it measured. The parent judges the figures.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "ProcessFigures.h"
#include "SspiBridge.h"
#include "TestText.h"

namespace {

#define HOSTILE_HOST "127.0.0.1"
#define HOSTILE_HTTP "127.0.0.1:23350"
#define HOSTILE_FRAME_PORT "23351"
/* Named as the destination behind the proxy; nothing listens there. */
#define UNREACHED_ORIGIN "127.0.0.1:23399"
#define INJECTED "\r\nX-Injected: yes"
const char PROXY_USER[] = "hostile-user";
const char PROXY_PASSWORD[] = "Hostile-Pass-1";

const uint64_t MiB = 1 << 20;
/* A child that has not finished by twice its bound (and 20 s more) is
 * stopped: the row has failed, and the run need not wait for a hang. */
const int CHILD_GRACE_SECONDS = 20;
/* Children run side by side; more would make the time bounds mean less. */
const int PARALLEL_CHILDREN = 4;
/* What the test framework prints first in a child, before any row runs. */
const char CHILD_BANNER[] = "Running main()";
/* How long a stopped child may take to go. */
const DWORD TERMINATE_WAIT_MS = 10000;
/* The library prints one line per failed PAC evaluation, never a script. */
const size_t OUTPUT_BOUND = 64 * 1024;
/* Time for a connection that should not exist to reach the peer's log. */
const DWORD CONNECTION_SETTLE_MS = 300;
const int THREAD_ROW_THREADS = 64;

const char ROW_ARGUMENT[] = "--hostile-row=";
const char FIGURES_LINE[] = "HOSTILE-FIGURES";
const char FAULT_LINE[] = "HOSTILE-FAULT";

enum HostileRoad {
    ROAD_GET,         /* SendGetRequest straight to the peer's /case/ */
    ROAD_SERVICE,     /* SendServiceRequest (JSON) to the peer's /case/ */
    ROAD_PROXY,       /* SendGetRequest with the peer as proxy, Basic credentials */
    ROAD_PAC,         /* SendGetRequest through the peer's /pac/ script */
    ROAD_TCP,         /* SendTcpRequest to the peer's frame port */
    ROAD_RAW_GET,     /* SendGetRequest of target as it is */
    ROAD_RAW_SERVICE, /* SendServiceRequest to the server entry target as it is */
    ROAD_RAW_PAC,     /* SendGetRequest with target as the PAC address */
    ROAD_IDENTIFIER,  /* the thread identifier target, then a service request to /case/echo-200 */
    ROAD_GET_THREADS, /* ROAD_GET from THREAD_ROW_THREADS threads at once */
    ROAD_PAC_THREAD,  /* ROAD_PAC from a thread with a HOST_THREAD_STACK reservation */
    ROAD_PAC_ROOMY    /* ROAD_PAC from a thread with a ROOMY_THREAD_STACK reservation */
};

/* The stack many Windows hosts give their threads (and this program its
 * main thread, as it is linked). */
const SIZE_T HOST_THREAD_STACK = 1 << 20;
/* A stack that the deepest script of the table that the engine's own depth
 * limits let through fits in. */
const SIZE_T ROOMY_THREAD_STACK = 4 << 20;

const char* RoadName(HostileRoad road)
{
    switch (road) {
    case ROAD_GET:
    case ROAD_RAW_GET:
        return "GET";
    case ROAD_SERVICE:
    case ROAD_RAW_SERVICE:
    case ROAD_IDENTIFIER:
        return "service";
    case ROAD_PROXY:
        return "proxy";
    case ROAD_PAC:
    case ROAD_RAW_PAC:
        return "PAC";
    case ROAD_TCP:
        return "TCP";
    case ROAD_GET_THREADS:
        return "GET x64";
    case ROAD_PAC_THREAD:
        return "PAC 1 MiB";
    case ROAD_PAC_ROOMY:
        return "PAC 4 MiB";
    }
    return "?";
}

enum { ANY_BODY = -1 };

struct HostileRow {
    const char* name;
    HostileRoad road;
    const char* target;
    int result;
    int seconds;          /* bound on the call's time */
    int peakMiB;          /* bound on the peak working set over the baseline */
    long long bodyLength; /* on RESULT_OK: the body's length, or ANY_BODY */
    bool quiet;           /* refused before any traffic: the peer sees no connection */
    bool absolutePeak;    /* peakMiB bounds the whole process, not the growth */
};

HostileRow Row(const char* name, HostileRoad road, const char* target, int result, int seconds,
               int peakMiB, long long bodyLength = ANY_BODY)
{
    return {name, road, target, result, seconds, peakMiB, bodyLength, false, false};
}

HostileRow Quiet(const char* name, HostileRoad road, const char* target)
{
    return {name, road, target, RESULT_FAILED, 10, 32, ANY_BODY, true, false};
}

/* The PAC deadline is 10 s: rows that run into it get 15. */
const int PAC_DEADLINE_BOUND = 15;

const std::vector<HostileRow>& Rows()
{
    static const std::vector<HostileRow> rows = {
        /* Lengths that lie, or that are not numbers. */
        Row("get ok", ROAD_GET, "ok", RESULT_OK, 10, 32, 10),
        Row("get cl 000000001000", ROAD_GET, "cl-zeros", RESULT_OK, 10, 32, 1000),
        Row("get cl 99999999999, 10 bytes", ROAD_GET, "cl-11-digits", RESULT_FAILED, 10, 32),
        Row("get cl 2^64, 10 bytes", ROAD_GET, "cl-20-digits", RESULT_FAILED, 10, 32),
        Row("get cl 2 GiB, 10 bytes", ROAD_GET, "cl-2gib", RESULT_FAILED, 10, 64),
        Row("get cl 2^31-1, 10 bytes", ROAD_GET, "cl-max", RESULT_FAILED, 10, 64),
        Row("get cl 268435000, 70 KB", ROAD_GET, "cl-256m", RESULT_FAILED, 10, 64),
        Row("get cl -5", ROAD_GET, "cl-negative", RESULT_FAILED, 10, 32),
        Row("get cl abc", ROAD_GET, "cl-text", RESULT_FAILED, 10, 32),
        /* Chunk sizes. */
        Row("get chunk 000000010", ROAD_GET, "chunk-9-digits", RESULT_OK, 10, 32, 16),
        Row("get chunk 100 zeros", ROAD_GET, "chunk-100-zeros", RESULT_OK, 10, 32, 5),
        Row("get chunk 16 f", ROAD_GET, "chunk-16-f", RESULT_FAILED, 10, 64),
        Row("get chunk ffffffff, 70 KB", ROAD_GET, "chunk-8-f", RESULT_FAILED, 10, 64),
        /* Heads. */
        Row("get 10 MB head line, close", ROAD_GET, "head-10mb-closed", RESULT_FAILED, 15, 96),
        Row("get 10 MB head line, held", ROAD_GET, "head-10mb-held", RESULT_OK, 15, 96, 2),
        Row("get 100,000 head lines", ROAD_GET, "head-100k-lines", RESULT_OK, 15, 64, 2),
        Row("get NUL in a field", ROAD_GET, "head-nul-field", RESULT_OK, 10, 32, 2),
        Row("get NUL in the status line", ROAD_GET, "head-nul-status", RESULT_FAILED, 10, 32),
        Row("get HTTP/0.9", ROAD_GET, "http09", RESULT_FAILED, 10, 32),
        Row("get LF-only lines", ROAD_GET, "lf-only", RESULT_FAILED, 10, 32),
        Row("get status line only", ROAD_GET, "status-only", RESULT_FAILED, 10, 32),
        Row("get reset mid-body", ROAD_GET, "reset-mid-body", RESULT_FAILED, 10, 32),
        Row("get 401", ROAD_GET, "401", RESULT_AUTH_FAILED, 10, 32),
        /* 64 requests each announcing 256 MiB: memory follows the bytes. */
        {"get x64 cl 268435000, 70 KB", ROAD_GET_THREADS, "cl-256m", RESULT_FAILED, 30, 200,
         ANY_BODY, false, true},

        Row("service ok", ROAD_SERVICE, "ok", RESULT_OK, 10, 32, 10),
        Row("service cl 000000001000", ROAD_SERVICE, "cl-zeros", RESULT_OK, 10, 32, 1000),
        Row("service cl 99999999999", ROAD_SERVICE, "cl-11-digits", RESULT_FAILED, 10, 32),
        Row("service cl 268435000, 70 KB", ROAD_SERVICE, "cl-256m", RESULT_FAILED, 10, 64),
        Row("service chunk 000000010", ROAD_SERVICE, "chunk-9-digits", RESULT_OK, 10, 32, 16),
        Row("service reset mid-body", ROAD_SERVICE, "reset-mid-body", RESULT_FAILED, 10, 32),
        Row("service NUL in a field", ROAD_SERVICE, "head-nul-field", RESULT_OK, 10, 32, 2),
        Row("service echoing 407", ROAD_SERVICE, "echo-407", RESULT_AUTH_FAILED, 10, 32),

        /* The peer as proxy, given Basic credentials. */
        Row("proxy ok", ROAD_PROXY, "ok", RESULT_OK, 10, 32, 10),
        Row("proxy echoing 407", ROAD_PROXY, "echo-407", RESULT_AUTH_FAILED, 10, 32),
        Row("proxy echoing 502", ROAD_PROXY, "echo-502", RESULT_FAILED, 10, 32),
        Row("proxy 407 without challenge", ROAD_PROXY, "407-none", RESULT_AUTH_FAILED, 10, 32),
        Row("proxy 407 broken NTLM", ROAD_PROXY, "407-ntlm-broken", RESULT_AUTH_FAILED, 15, 32),
        Row("proxy 407 non-base64 NTLM", ROAD_PROXY, "407-ntlm-not-base64", RESULT_AUTH_FAILED, 15,
            32),
        Row("proxy 407 4 MB NTLM", ROAD_PROXY, "407-ntlm-4mb", RESULT_AUTH_FAILED, 15, 96),
        Row("proxy 407 1,000 challenges", ROAD_PROXY, "407-1000-fields", RESULT_AUTH_FAILED, 15,
            32),
        Row("proxy cl 268435000, 70 KB", ROAD_PROXY, "cl-256m", RESULT_FAILED, 10, 64),
        Row("proxy 10 MB head line, close", ROAD_PROXY, "head-10mb-closed", RESULT_FAILED, 15, 96),

        /* PAC scripts served by the peer. */
        Row("pac DIRECT", ROAD_PAC, "direct", RESULT_OK, 10, 32, 10),
        Row("pac shExpMatch 4 MB x 40 KB", ROAD_PAC, "shexp", RESULT_FAILED, PAC_DEADLINE_BOUND,
            96),
        Row("pac endless loop", ROAD_PAC, "loop", RESULT_FAILED, PAC_DEADLINE_BOUND, 32),
        Row("pac endless top-level loop", ROAD_PAC, "loop-top", RESULT_FAILED, PAC_DEADLINE_BOUND,
            32),
        Row("pac unbounded allocation", ROAD_PAC, "alloc", RESULT_FAILED, PAC_DEADLINE_BOUND, 160),
        Row("pac join of 2^28 elements", ROAD_PAC, "join-huge", RESULT_FAILED, PAC_DEADLINE_BOUND,
            160),
        Row("pac backtracking regexp", ROAD_PAC, "regex", RESULT_FAILED, PAC_DEADLINE_BOUND, 32),
        Row("pac toString throws", ROAD_PAC, "tostring-throws", RESULT_FAILED, 10, 32),
        Row("pac 10,000 proxies", ROAD_PAC, "proxies-10000", RESULT_OK, 60, 64, 10),
        Row("pac empty answer", ROAD_PAC, "empty-answer", RESULT_FAILED, 10, 32),
        Row("pac 50 MB that fails to compile", ROAD_PAC, "compile-50mb", RESULT_FAILED, 10, 256),
        Row("pac script not found", ROAD_PAC, "missing", RESULT_FAILED, 10, 32),
        Row("pac PROXY [::1]:port", ROAD_PAC, "proxy-v6", RESULT_OK, 10, 32, 10),
        Row("pac PROXY [::1:port, unclosed", ROAD_PAC, "proxy-v6-unclosed", RESULT_FAILED, 10, 32),
        Row("pac PROXY [::1%1]:port, a zone", ROAD_PAC, "proxy-v6-zone", RESULT_OK, 10, 32, 10),
        /* Scripts that recurse deep on the native stack: an error where the
         * stack or the engine's own depth limits do not hold them, the answer
         * where they do. */
        Row("pac 9,990 nested groups", ROAD_PAC, "stack-regexp-groups", RESULT_FAILED, 10, 64),
        Row("pac 5,000 nested groups", ROAD_PAC, "stack-regexp-5000", RESULT_FAILED, 10, 64),
        Row("pac 2,500 repeated groups", ROAD_PAC, "stack-regexp-loop", RESULT_FAILED, 10, 64),
        Row("pac helper re-entered", ROAD_PAC, "stack-helper-tostring", RESULT_FAILED, 10, 64),
        Row("pac 3,000 nested functions", ROAD_PAC, "stack-nested-functions", RESULT_FAILED, 10,
            64),
        Row("pac 9,990 nested groups", ROAD_PAC_THREAD, "stack-regexp-groups", RESULT_FAILED, 10,
            64),
        Row("pac 5,000 nested groups", ROAD_PAC_THREAD, "stack-regexp-5000", RESULT_FAILED, 10, 64),
        Row("pac 2,500 repeated groups", ROAD_PAC_THREAD, "stack-regexp-loop", RESULT_FAILED, 10,
            64),
        Row("pac helper re-entered", ROAD_PAC_THREAD, "stack-helper-tostring", RESULT_FAILED, 10,
            64),
        Row("pac 3,000 nested functions", ROAD_PAC_THREAD, "stack-nested-functions", RESULT_FAILED,
            10, 64),
        Row("pac 2,500 repeated groups", ROAD_PAC_ROOMY, "stack-regexp-loop", RESULT_OK, 10, 64,
            10),

        /* Frames. */
        Row("tcp ok", ROAD_TCP, "tcp-ok", RESULT_OK, 10, 32, 4),
        Row("tcp 4 GiB announced, 70 KB", ROAD_TCP, "tcp-4gib", RESULT_FAILED, 10, 64),
        Row("tcp 4 GiB announced, 1 MB, reset", ROAD_TCP, "tcp-4gib-reset", RESULT_FAILED, 10, 64),
        Row("tcp 268435000 announced, 70 KB", ROAD_TCP, "tcp-256m", RESULT_FAILED, 10, 64),
        Row("tcp length 0", ROAD_TCP, "tcp-zero", RESULT_FAILED, 10, 32),
        Row("tcp 2 bytes of length", ROAD_TCP, "tcp-short-length", RESULT_FAILED, 10, 32),

        /* Line breaks in what the host gives: refused before any traffic. */
        Quiet("get CR LF in the URL", ROAD_RAW_GET, "http://" HOSTILE_HTTP "/case/ok" INJECTED),
        Quiet("get LF in the URL", ROAD_RAW_GET, "http://" HOSTILE_HTTP "/case/ok\nX-Injected: 1"),
        Quiet("get CR LF in the host", ROAD_RAW_GET, "http://" HOSTILE_HTTP INJECTED "/case/ok"),
        Quiet("service CR LF in the host", ROAD_RAW_SERVICE, HOSTILE_HTTP INJECTED "/case/ok"),
        Quiet("service CR LF in the path", ROAD_RAW_SERVICE, HOSTILE_HTTP "/case/ok" INJECTED),
        Quiet("pac CR LF in the address", ROAD_RAW_PAC,
              "http://" HOSTILE_HTTP "/pac/direct" INJECTED),
        /* IPv6 literals that are not whole: refused before any traffic. */
        Quiet("get [::1 unclosed", ROAD_RAW_GET, "http://[::1:23350/case/ok"),
        Quiet("get [::1%251]: a zone", ROAD_RAW_GET, "http://[::1%251]:23350/case/ok"),
        Quiet("service [::1]x: text after the bracket", ROAD_RAW_SERVICE, "[::1]x:23350/case/ok"),
        Quiet("service [] empty", ROAD_RAW_SERVICE, "http://[]:23350/case/ok"),
        Quiet("pac address [::1 unclosed", ROAD_RAW_PAC, "http://[::1:23350/pac/direct"),
        Row("get [::1]:port", ROAD_RAW_GET, "http://[::1]:23350/case/ok", RESULT_OK, 10, 32, 10),
        /* An identifier with a line break is refused and the old one kept. */
        Row("service CR LF identifier", ROAD_IDENTIFIER, "abc" INJECTED, RESULT_OK, 10, 32),
    };
    return rows;
}

/* What one child measured and printed. */
struct RowFigures {
    bool reported = false;
    int result = -1;
    double seconds = 0;
    uint64_t baseline = 0;
    uint64_t peak = 0;
    long long bodyLength = -1;
    long long newConnections = 0;
    std::vector<std::string> faults;
    size_t outputBytes = 0;
    bool finished = false;
};

/* ----- The child: one row. ----- */

std::string Body(const ByteBuffer& response)
{
    return response.data ? std::string(reinterpret_cast<char*>(response.data), response.length)
                         : std::string();
}

long long ConnectionCount()
{
    std::string log = ReadWholeFile(PeerFile("hostile", "connections.log"));
    return std::count(log.begin(), log.end(), '\n');
}

struct CallOutcome {
    int result = -1;
    std::string body;
};

CallOutcome Get(const std::string& url, int useProxy, const char* proxyAddress,
                const char* proxyPort, int proxyAuth)
{
    ByteBuffer response = {0, nullptr};
    CallOutcome outcome;
    outcome.result = SharedConnector()->SendGetRequest(
        url.c_str(), useProxy, proxyAddress, proxyPort, proxyAuth, proxyAuth ? PROXY_USER : nullptr,
        proxyAuth ? PROXY_PASSWORD : nullptr, &response, nullptr);
    outcome.body = Body(response);
    SharedConnector()->FreeBuffer(&response);
    return outcome;
}

CallOutcome Service(const std::string& servers)
{
    std::vector<char> list(servers.begin(), servers.end());
    list.push_back('\0');
    unsigned char json[] = "{}";
    ByteBuffer request = {2, json};
    ByteBuffer response = {0, nullptr};
    CallOutcome outcome;
    outcome.result =
        SharedConnector()->SendServiceRequest(&request, list.data(), "80", SERVICE_JSON, 0, nullptr,
                                              nullptr, 0, nullptr, nullptr, &response);
    outcome.body = Body(response);
    SharedConnector()->FreeBuffer(&response);
    return outcome;
}

CallOutcome Frame(const std::string& payload)
{
    std::string bytes = payload;
    ByteBuffer request = {static_cast<uint32_t>(bytes.size()),
                          reinterpret_cast<unsigned char*>(&bytes[0])};
    ByteBuffer response = {0, nullptr};
    CallOutcome outcome;
    outcome.result =
        SharedConnector()->SendTcpRequest(&request, HOSTILE_HOST, HOSTILE_FRAME_PORT, &response);
    if (outcome.result == RESULT_OK)
        outcome.body = Body(response);
    if (outcome.result == RESULT_OK && response.data)
        SharedConnector()->FreeBuffer(&response);
    return outcome;
}

CallOutcome ThroughPac(const std::string& address)
{
    return Get("http://" HOSTILE_HTTP "/case/ok", 1, address.c_str(), "23350", 0);
}

/* The identifier row: a good identifier, then one with a line break, which
 * must be refused and leave the good one in place. */
CallOutcome SendWithBrokenIdentifier(const std::string& identifier,
                                     std::vector<std::string>* faults)
{
    const OrvistoHost& host = LoadOrvisto();
    if (host.setThreadMessageId("kept-id") != 1)
        faults->push_back("a plain identifier was not stored");
    int stored = host.setThreadMessageId(identifier.c_str());
    if (stored != 0)
        faults->push_back(Format("OrvistoSetThreadMessageID returned %d", stored));
    CallOutcome outcome = Service(HOSTILE_HTTP "/case/echo-200");
    if (Contains(outcome.body, "X-Injected"))
        faults->push_back("the identifier added a header");
    if (!Contains(outcome.body, "\r\nX-Request-ID: kept-id\r\n"))
        faults->push_back("the earlier identifier was not kept");
    return outcome;
}

CallOutcome GetFromThreads(const std::string& target, std::vector<std::string>* faults)
{
    std::vector<int> results(THREAD_ROW_THREADS, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREAD_ROW_THREADS; i++)
        threads.emplace_back([&, i] {
            results[i] =
                Get("http://" HOSTILE_HTTP "/case/" + target, 0, nullptr, nullptr, 0).result;
        });
    for (std::thread& thread : threads)
        thread.join();
    CallOutcome outcome;
    outcome.result = results[0];
    for (int i = 1; i < THREAD_ROW_THREADS; i++)
        if (results[i] != results[0])
            faults->push_back(
                Format("thread %d ended with %d, thread 0 with %d", i, results[i], results[0]));
    return outcome;
}

struct ThreadCall {
    std::string address;
    CallOutcome outcome;
};

DWORD WINAPI CallThroughPac(void* argument)
{
    ThreadCall* call = static_cast<ThreadCall*>(argument);
    call->outcome = ThroughPac(call->address);
    return 0;
}

/* ThroughPac on a thread of its own with a stack reservation of stackBytes. */
CallOutcome ThroughPacOnThread(const std::string& address, SIZE_T stackBytes,
                               std::vector<std::string>* faults)
{
    ThreadCall call = {address, CallOutcome()};
    HANDLE thread = CreateThread(nullptr, stackBytes, CallThroughPac, &call,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        faults->push_back("no thread could be made");
        return call.outcome;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.outcome;
}

CallOutcome RunRoad(const HostileRow& row, std::vector<std::string>* faults)
{
    const std::string target = row.target;
    switch (row.road) {
    case ROAD_GET:
        return Get("http://" HOSTILE_HTTP "/case/" + target, 0, nullptr, nullptr, 0);
    case ROAD_SERVICE:
        return Service(HOSTILE_HTTP "/case/" + target);
    case ROAD_PROXY:
        return Get("http://" UNREACHED_ORIGIN "/case/" + target, 1, HOSTILE_HOST, "23350", 1);
    case ROAD_PAC:
        return ThroughPac("http://" HOSTILE_HTTP "/pac/" + target);
    case ROAD_TCP:
        return Frame(target);
    case ROAD_RAW_GET:
        return Get(target, 0, nullptr, nullptr, 0);
    case ROAD_RAW_SERVICE:
        return Service(target);
    case ROAD_RAW_PAC:
        return ThroughPac(target);
    case ROAD_IDENTIFIER:
        return SendWithBrokenIdentifier(target, faults);
    case ROAD_GET_THREADS:
        return GetFromThreads(target, faults);
    case ROAD_PAC_THREAD:
        return ThroughPacOnThread("http://" HOSTILE_HTTP "/pac/" + target, HOST_THREAD_STACK,
                                  faults);
    case ROAD_PAC_ROOMY:
        return ThroughPacOnThread("http://" HOSTILE_HTTP "/pac/" + target, ROOMY_THREAD_STACK,
                                  faults);
    }
    return CallOutcome();
}

void RunRowHere(const HostileRow& row)
{
    /* Everything a first request would load is loaded before the baseline. */
    ASSERT_NE(nullptr, SharedConnector());
    if (row.road == ROAD_PROXY)
        InstallSspiBridge(LoadOrvisto().dll, SSPI_ADAPT_WINE);
    Get("http://" HOSTILE_HTTP "/case/ok", 0, nullptr, nullptr, 0);
    Frame("tcp-ok");

    long long connectionsBefore = ConnectionCount();
    ProcessFigures before = TakeProcessFigures();
    std::vector<std::string> faults;
    auto start = std::chrono::steady_clock::now();
    CallOutcome outcome = RunRoad(row, &faults);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ProcessFigures after = TakeProcessFigures();
    long long newConnections = 0;
    if (row.quiet) {
        Sleep(CONNECTION_SETTLE_MS);
        newConnections = ConnectionCount() - connectionsBefore;
    }
    fflush(stdout);
    for (const std::string& fault : faults)
        printf("\n%s %s\n", FAULT_LINE, fault.c_str());
    printf("\n%s result=%d seconds=%.3f baseline=%llu peak=%llu body=%lld connections=%lld\n",
           FIGURES_LINE, outcome.result, seconds,
           static_cast<unsigned long long>(before.workingSet),
           static_cast<unsigned long long>(after.peakWorkingSet),
           static_cast<long long>(outcome.result == RESULT_OK ? outcome.body.size() : -1),
           newConnections);
    fflush(stdout);
}

/* The row a child was started for: its index, or -1. */
int RowArgument()
{
    std::string line = GetCommandLineA();
    size_t at = line.find(ROW_ARGUMENT);
    if (at == std::string::npos)
        return -1;
    int index = atoi(line.c_str() + at + strlen(ROW_ARGUMENT));
    return index >= 0 && static_cast<size_t>(index) < Rows().size() ? index : -1;
}

/* ----- The parent: one child per row. ----- */

void ReadFigures(const std::string& output, RowFigures* figures)
{
    size_t at = 0;
    while ((at = output.find(FAULT_LINE, at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        figures->faults.push_back(output.substr(
            at + sizeof FAULT_LINE,
            end == std::string::npos ? std::string::npos : end - at - sizeof FAULT_LINE));
        at += sizeof FAULT_LINE;
    }
    at = output.rfind(FIGURES_LINE);
    if (at == std::string::npos)
        return;
    unsigned long long baseline = 0, peak = 0;
    figures->reported =
        sscanf(output.c_str() + at + strlen(FIGURES_LINE),
               " result=%d seconds=%lf baseline=%llu peak=%llu body=%lld connections=%lld",
               &figures->result, &figures->seconds, &baseline, &peak, &figures->bodyLength,
               &figures->newConnections) == 6;
    figures->baseline = baseline;
    figures->peak = peak;
}

std::string OwnPath()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

std::mutex& ChildStartLock()
{
    static std::mutex lock;
    return lock;
}

RowFigures RunChildOnce(size_t index, bool* started)
{
    *started = false;
    const HostileRow& row = Rows()[index];
    RowFigures figures;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16))
        return figures;
    std::string command = "\"" + OwnPath() +
                          "\" --gtest_also_run_disabled_tests --gtest_brief=1"
                          " --gtest_filter=DISABLED_HostileChild.OneRow " +
                          ROW_ARGUMENT + std::to_string(index);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::vector<char> commandLine(command.begin(), command.end());
    commandLine.push_back('\0');
    BOOL created;
    {
        /* Children start from several threads at once: the write end is
         * inheritable only while its own child is made, so that no other
         * child takes it along and holds the pipe open past its writer. */
        std::lock_guard<std::mutex> one(ChildStartLock());
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        created = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
        CloseHandle(writeEnd);
    }
    if (!created) {
        CloseHandle(readEnd);
        return figures;
    }
    /* The child's output is drained as it comes, so that a child printing
     * a great deal never blocks on a full pipe; only its end is kept. */
    std::string output;
    std::thread reader([&] {
        char piece[65536];
        DWORD got = 0;
        while (ReadFile(readEnd, piece, sizeof piece, &got, nullptr) && got > 0) {
            figures.outputBytes += got;
            output.append(piece, got);
            if (output.size() > 2 * OUTPUT_BOUND)
                output.erase(0, output.size() - OUTPUT_BOUND);
        }
    });
    DWORD limitMs = static_cast<DWORD>((2 * row.seconds + CHILD_GRACE_SECONDS) * 1000);
    figures.finished = WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0;
    if (!figures.finished) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, TERMINATE_WAIT_MS);
    }
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ReadFigures(output, &figures);
    *started = output.find(CHILD_BANNER) != std::string::npos;
    return figures;
}

/* One row in a child process of its own. A child that never reached its
 * main (Wine now and then fails to start a process under load, with
 * 0xC0000142, and the child then prints nothing) is started once more; a
 * child that ran is judged on what it did. */
RowFigures RunRowInChild(size_t index)
{
    bool started = false;
    RowFigures figures = RunChildOnce(index, &started);
    if (!figures.reported && !started)
        figures = RunChildOnce(index, &started);
    return figures;
}

double MiBOf(uint64_t bytes)
{
    return static_cast<double>(bytes) / MiB;
}

void JudgeRow(const HostileRow& row, const RowFigures& figures)
{
    SCOPED_TRACE(std::string(row.name) + " (" + RoadName(row.road) + ")");
    ASSERT_TRUE(figures.finished) << "still running after " << 2 * row.seconds + CHILD_GRACE_SECONDS
                                  << " s; stopped";
    ASSERT_TRUE(figures.reported) << "the child printed no figures";
    EXPECT_EQ(row.result, figures.result);
    EXPECT_LE(figures.seconds, row.seconds);
    uint64_t grown = figures.peak > figures.baseline ? figures.peak - figures.baseline : 0;
    if (row.absolutePeak) {
        EXPECT_LE(MiBOf(figures.peak), row.peakMiB) << "MiB peak of the whole process";
    } else {
        EXPECT_LE(MiBOf(grown), row.peakMiB) << "MiB over the baseline";
    }
    if (row.result == RESULT_OK && figures.result == RESULT_OK && row.bodyLength != ANY_BODY) {
        EXPECT_EQ(row.bodyLength, figures.bodyLength);
    }
    if (row.quiet) {
        EXPECT_EQ(0, figures.newConnections) << "connections reached the peer";
    }
    for (const std::string& fault : figures.faults)
        ADD_FAILURE() << fault;
    EXPECT_LE(figures.outputBytes, OUTPUT_BOUND) << "bytes printed by the child";
}

void PrintRow(const HostileRow& row, const RowFigures& figures)
{
    uint64_t grown = figures.peak > figures.baseline ? figures.peak - figures.baseline : 0;
    printf("  %-36s %-8s expected %d got %2d  %7.2f s (<= %3d)  peak %+7.1f MiB (<= %3d%s)\n",
           row.name, RoadName(row.road), row.result, figures.result, figures.seconds, row.seconds,
           row.absolutePeak ? MiBOf(figures.peak) : MiBOf(grown), row.peakMiB,
           row.absolutePeak ? " whole" : "");
}

} // namespace

TEST(DISABLED_HostileChild, OneRow)
{
    int index = RowArgument();
    ASSERT_GE(index, 0) << "no row given";
    RunRowHere(Rows()[index]);
}

TEST(HostileTable, EveryRowEndsAsItMustWithinItsBounds)
{
    const std::vector<HostileRow>& rows = Rows();
    std::vector<RowFigures> figures(rows.size());
    /* Rows that must not reach the peer run alone, so that a connection
     * counted during one of them is its own. */
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].quiet)
            figures[i] = RunRowInChild(i);
    std::atomic<size_t> next{0};
    std::vector<std::thread> runners;
    for (int r = 0; r < PARALLEL_CHILDREN; r++)
        runners.emplace_back([&] {
            for (size_t i; (i = next++) < rows.size();)
                if (!rows[i].quiet)
                    figures[i] = RunRowInChild(i);
        });
    for (std::thread& runner : runners)
        runner.join();
    printf("Hostile table: %zu rows\n", rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        PrintRow(rows[i], figures[i]);
        JudgeRow(rows[i], figures[i]);
    }
}
