// peers: ca tcp
// Every operation against the loopback peers with its N-th allocation
// refused, for N from 1 until a call needs no more than N-1: each run must
// end with a result code (never a crash or a hang), say why where the
// library knows it ran out of memory, and give back every block it took.
// The refusals come from a seam under the DLL's C allocator (AllocFault.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AllocFault.h"
#include "CaPeers.h"
#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

/* Far beyond any wait of the library that a loopback peer can cause: a run
 * that outlasts it is a hang. */
const DWORD RUN_TIME_LIMIT_MS = 60000;
/* Every allocation is refused in turn up to here; beyond it only every
 * SPARSE_STEP-th, unless ORVISTO_LONG=1 asks for the whole sweep. */
const unsigned long DENSE_RUNS = 2000;
const unsigned long SPARSE_STEP = 7;
/* A call that still allocates after this many is itself a fault. */
const unsigned long MOST_ALLOCATIONS = 200000;

const char TCP_HOST[] = "127.0.0.1";
const char TCP_ECHO_PORT[] = "23264";
const char REQUEST_ID[] = "alloc-seam";

/* Where the process is, for the crash and abort notes. */
const char* runningOperation = "";
unsigned long runningFailAt = 0;

LONG WINAPI NoteCrash(EXCEPTION_POINTERS* info)
{
    /* Only faults: C++ throws and debug prints pass by here too. */
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if ((code & 0xC0000000) != 0xC0000000)
        return EXCEPTION_CONTINUE_SEARCH;
    fprintf(stderr, "crash 0x%08lx in %s with allocation %lu refused\n",
            static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), runningOperation,
            runningFailAt);
    fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

using AbortFn = void(__cdecl*)(void);
AbortFn originalAbort = nullptr;

void __cdecl NoteAbort(void)
{
    fprintf(stderr, "abort in %s with allocation %lu refused\n", runningOperation, runningFailAt);
    fflush(stderr);
    originalAbort();
}

bool LongSweep()
{
    const char* value = getenv("ORVISTO_LONG");
    return value && strcmp(value, "1") == 0;
}

/* The file the downloads to a file write, removed after each run. */
std::string DownloadPath()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "orvisto-alloc-" + std::to_string(GetCurrentProcessId()) + ".bin";
}

enum Speech {
    SPEAKS_MEMORY, /* a failure carries the memory message (or the other one allowed) */
    SILENT,        /* no report at all: a 0 or 1 and nothing else */
};

struct Operation {
    const char* name;
    Speech speech;
    int success;      /* the result of a call that went through */
    const char* body; /* what a call that went through answers; null: not kept */
    bool identified;  /* the thread sets its request identifier first */
    /* What a failure may say instead of the memory message, where a refusal
     * becomes another failure by design (Said's words); null: nothing. */
    const char* orSays;
    /* Makes the call; the response, if any, goes into *response. */
    std::function<int(IOrvisto* connector, ByteBuffer* response)> call;
};

struct Run {
    bool finished = false;
    bool returned = false; /* the call came back to its thread */
    int result = -1;
    AllocTally tally = {0, false, {}};
    size_t leftBlocks = 0;
    size_t leftBytes = 0;
    std::string body;
    std::vector<CapturedEvent> events;
};

struct RunContext {
    const Operation* operation;
    unsigned long failAt;
    bool everyLater;
    IOrvisto* connector;
    Run* run;
};

DWORD WINAPI RunOnItsThread(void* parameter)
{
    RunContext* context = static_cast<RunContext*>(parameter);
    /* The identifier buffer is made before arming and freed as the thread
     * ends, so it never counts. */
    if (context->operation->identified)
        LoadOrvisto().setThreadMessageId(REQUEST_ID);
    ByteBuffer response = {0, nullptr};
    ArmAllocFault(context->failAt, context->everyLater);
    context->run->result = context->operation->call(context->connector, &response);
    context->run->returned = true;
    context->run->tally = DisarmAllocFault();
    if (response.data)
        context->run->body.assign(reinterpret_cast<char*>(response.data), response.length);
    context->connector->FreeBuffer(&response);
    return 0;
}

/* One call on a thread of its own: the thread's end gives back what the
 * library keeps per thread, and a hang cannot hold the test. */
Run RunOnce(const Operation& operation, unsigned long failAt, bool everyLater)
{
    Run run;
    runningOperation = operation.name;
    runningFailAt = failAt;
    TakeCapturedEvents();
    RunContext context = {&operation, failAt, everyLater, SharedConnector(), &run};
    HANDLE thread = CreateThread(nullptr, 0, RunOnItsThread, &context, 0, nullptr);
    if (!thread)
        return run;
    if (WaitForSingleObject(thread, RUN_TIME_LIMIT_MS) != WAIT_OBJECT_0) {
        /* The thread keeps the context: leave both to the process's end. */
        static std::vector<RunContext> abandoned;
        abandoned.push_back(context);
        CloseHandle(thread);
        return Run();
    }
    CloseHandle(thread);
    if (!run.returned)
        run.tally = DisarmAllocFault(); /* the thread ended inside the call */
    DeleteFileA(DownloadPath().c_str());
    run.finished = true;
    run.leftBlocks = LiveAllocBlocks();
    run.leftBytes = LiveAllocBytes();
    run.events = TakeCapturedEvents();
    return run;
}

/* What a failed run said, for the summary. */
std::string Said(const Run& run)
{
    std::vector<CapturedEvent> errors = ErrorEvents(run.events);
    if (errors.empty())
        return "no report";
    const std::string& text = errors.back().text;
    if (Contains(text, MSG_NO_MEMORY))
        return "memory";
    if (Contains(text, MSG_PAC_FAILED))
        return "PAC failure";
    if (Contains(text, MSG_PROXY_INTERACTION))
        return "proxy interaction";
    return "other";
}

std::string LastReport(const Run& run)
{
    std::vector<CapturedEvent> errors = ErrorEvents(run.events);
    return errors.empty() ? "" : errors.back().text;
}

/* The refused call's place in the DLL, for addr2line. */
std::string Where(const Run& run)
{
    auto base = reinterpret_cast<uintptr_t>(LoadOrvisto().dll);
    std::string where = "Orvisto.dll";
    for (void* frame : run.tally.refusedBy) {
        if (frame)
            where +=
                Format(" +0x%llx",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame) - base));
    }
    return where;
}

void CheckRefusedRun(const Operation& operation, unsigned long failAt, bool everyLater,
                     const Run& run)
{
    SCOPED_TRACE(Format("%s, allocation %lu%s refused at %s", operation.name, failAt,
                        everyLater ? " and every later one" : "", Where(run).c_str()));
    EXPECT_EQ(0u, run.leftBlocks) << run.leftBytes << " bytes left";
    if (operation.speech == SILENT) {
        EXPECT_TRUE(run.result == 0 || run.result == 1) << run.result;
        EXPECT_TRUE(run.events.empty()) << run.events.front().text;
        return;
    }
    EXPECT_TRUE(run.result >= RESULT_OK && run.result <= RESULT_CONNECT_FAILED) << run.result;
    /* Once memory has run out for good the report cannot be written
     * either, so only the one refusal is held to its words. */
    if (run.result != RESULT_FAILED || everyLater)
        return;
    std::string said = Said(run);
    if (operation.orSays && said == operation.orSays)
        return;
    EXPECT_EQ("memory", said) << LastReport(run);
}

struct Sweep {
    unsigned long allocations = 0; /* of the call that went through */
    unsigned long runs = 0;
    std::map<std::string, int> outcomes;
};

/* Refuses allocation 1, 2, ... (with everyLater: and all after it) until a
 * call goes through untouched. */
Sweep SweepOperation(const Operation& operation, bool everyLater)
{
    Sweep sweep;
    bool whole = LongSweep();
    Run first = RunOnce(operation, 0, false);
    EXPECT_TRUE(first.finished) << operation.name << " hangs without refusals";
    if (!first.finished)
        return sweep;
    EXPECT_EQ(operation.success, first.result) << operation.name;
    EXPECT_TRUE(ErrorEvents(first.events).empty()) << Said(first);
    EXPECT_EQ(0u, first.leftBlocks) << operation.name << ": " << first.leftBytes << " bytes";
    for (unsigned long failAt = 1; failAt <= MOST_ALLOCATIONS;
         failAt += (whole || failAt < DENSE_RUNS) ? 1 : SPARSE_STEP) {
        Run run = RunOnce(operation, failAt, everyLater);
        sweep.runs++;
        if (!run.finished) {
            ADD_FAILURE() << operation.name << " hangs with allocation " << failAt << " refused";
            return sweep;
        }
        if (!run.returned) {
            ADD_FAILURE() << operation.name << ": the thread ended inside the call with allocation "
                          << failAt << (everyLater ? " and every later one" : "") << " refused at "
                          << Where(run);
            sweep.outcomes["thread ended"]++;
            continue;
        }
        if (!run.tally.injected) {
            sweep.allocations = run.tally.calls;
            EXPECT_EQ(operation.success, run.result)
                << operation.name << " after " << run.tally.calls << " allocations";
            EXPECT_EQ(0u, run.leftBlocks) << operation.name;
            if (operation.body) {
                EXPECT_EQ(operation.body, run.body) << operation.name;
            }
            return sweep;
        }
        CheckRefusedRun(operation, failAt, everyLater, run);
        sweep.outcomes[Format("%d%s%s", run.result, operation.speech == SILENT ? "" : " ",
                              operation.speech == SILENT ? "" : Said(run).c_str())]++;
    }
    ADD_FAILURE() << operation.name << " still allocates after " << MOST_ALLOCATIONS;
    return sweep;
}

void PrintSweep(const Operation& operation, bool everyLater, const Sweep& sweep)
{
    printf("%-36s %-5s %5lu allocations, %5lu runs;", operation.name, everyLater ? "on" : "one",
           sweep.allocations, sweep.runs);
    for (const auto& outcome : sweep.outcomes)
        printf(" [%s] x%d", outcome.first.c_str(), outcome.second);
    printf("\n");
    fflush(stdout);
}

class AllocFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const OrvistoHost& host = LoadOrvisto();
        ASSERT_NE(nullptr, host.dll);
        ASSERT_NE(nullptr, SharedConnector());
        ASSERT_TRUE(InstallAllocFault(host.dll));
        void* previous = nullptr;
        if (PatchImport(host.dll, "msvcrt.dll", "abort", reinterpret_cast<void*>(&NoteAbort),
                        &previous) &&
            previous != reinterpret_cast<void*>(&NoteAbort))
            originalAbort = reinterpret_cast<AbortFn>(previous);
        AddVectoredExceptionHandler(0, NoteCrash);
    }

    /* Each operation with one refusal, then with memory gone for good. */
    void SweepAll(const std::vector<Operation>& operations, std::vector<bool> modes = {false, true})
    {
        for (const Operation& operation : operations)
            for (bool everyLater : modes)
                PrintSweep(operation, everyLater, SweepOperation(operation, everyLater));
    }
};

ByteBuffer BodyBuffer(const std::string& body)
{
    return ByteBuffer{static_cast<uint32_t>(body.size()),
                      reinterpret_cast<unsigned char*>(const_cast<char*>(body.data()))};
}

const char JSON_ANSWER[] = "{\"status\":\"ok\"}";
const std::string POST_BODY = "{\"alloc\":\"seam\"}";

std::function<int(IOrvisto*, ByteBuffer*)> ServiceCall(const Road& road)
{
    return [road](IOrvisto* connector, ByteBuffer* response) {
        char servers[] = CA_FRONT "/json/status";
        ByteBuffer request = BodyBuffer(POST_BODY);
        return connector->SendServiceRequest(&request, servers, "80", SERVICE_JSON, road.useProxy,
                                             road.proxyAddress, road.proxyPort, road.proxyAuth,
                                             road.user, road.password, response);
    };
}

} // namespace

TEST_F(AllocFailure, EntryPoints)
{
    SweepAll({
        {"OrvistoGetInterface and Release", SILENT, 1, nullptr, false, nullptr,
         [](IOrvisto*, ByteBuffer*) {
             IOrvisto* connector = nullptr;
             int made = LoadOrvisto().getInterface(&connector);
             EXPECT_EQ(made == 1, connector != nullptr);
             if (connector)
                 connector->Release();
             return made;
         }},
        {"OrvistoSetThreadMessageID", SILENT, 1, nullptr, false, nullptr,
         [](IOrvisto*, ByteBuffer*) { return LoadOrvisto().setThreadMessageId(REQUEST_ID); }},
    });
}

/* The script engine turns a refusal into a failed evaluation. */
const Operation SERVICE_PAC = {
    "SendServiceRequest PAC", SPEAKS_MEMORY, RESULT_OK, JSON_ANSWER, true, "PAC failure",
    ServiceCall(PAC)};

TEST_F(AllocFailure, ServiceRequests)
{
    SweepAll({
        {"SendServiceRequest direct", SPEAKS_MEMORY, RESULT_OK, JSON_ANSWER, true, nullptr,
         ServiceCall(DIRECT)},
        /* A Basic header that cannot be built leaves the scheme unused, and
         * the proxy failure stands. */
        {"SendServiceRequest Squid with Basic", SPEAKS_MEMORY, RESULT_OK, JSON_ANSWER, true,
         "proxy interaction", ServiceCall(SQUID_BASIC)},
    });
    SweepAll({SERVICE_PAC}, {false});
}

/* Once memory is gone for good inside the script engine it cannot build even
 * its error: that used to reach the engine's own fatal handler, which aborts
 * the host, and a refusal while the heap was being built crashed it. */
TEST_F(AllocFailure, PacRoadWhenMemoryRunsOutForGood)
{
    SweepAll({SERVICE_PAC}, {true});
}

TEST_F(AllocFailure, GetAndPost)
{
    SweepAll({
        {"SendGetRequest to memory", SPEAKS_MEMORY, RESULT_OK, JSON_ANSWER, false, nullptr,
         [](IOrvisto* connector, ByteBuffer* response) {
             return connector->SendGetRequest("http://" CA_FRONT "/json/status", 0, nullptr,
                                              nullptr, 0, nullptr, nullptr, response, nullptr);
         }},
        {"SendGetRequest to a file", SPEAKS_MEMORY, RESULT_OK, nullptr, false, nullptr,
         [](IOrvisto* connector, ByteBuffer*) {
             std::string path = DownloadPath();
             return connector->SendGetRequest("http://" CA_FRONT "/json/status", 0, nullptr,
                                              nullptr, 0, nullptr, nullptr, nullptr, path.c_str());
         }},
        {"SendPostRequest", SPEAKS_MEMORY, RESULT_OK, POST_BODY.c_str(), false, nullptr,
         [](IOrvisto* connector, ByteBuffer* response) {
             ByteBuffer request = BodyBuffer(POST_BODY);
             return connector->SendPostRequest(&request, "http://" CA_FRONT "/echo/", "80", 0,
                                               nullptr, nullptr, 0, nullptr, nullptr, response);
         }},
        /* Its request block failing ends it at once, without a report. */
        {"SendPostRequestDirect", SPEAKS_MEMORY, RESULT_OK, POST_BODY.c_str(), false, "no report",
         [](IOrvisto* connector, ByteBuffer* response) {
             ByteBuffer request = BodyBuffer(POST_BODY);
             return connector->SendPostRequestDirect("echo/", &request, CA_FRONT, "80", response);
         }},
    });
}

TEST_F(AllocFailure, TcpFrame)
{
    SweepAll({
        {"SendTcpRequest", SILENT, 0, "one frame each way", false, nullptr,
         [](IOrvisto* connector, ByteBuffer* response) {
             std::string payload = "one frame each way";
             ByteBuffer request = BodyBuffer(payload);
             return connector->SendTcpRequest(&request, TCP_HOST, TCP_ECHO_PORT, response);
         }},
    });
}
