// peers: ca
// A soak of service requests: many threads on one connector, half of them
// straight to nginx and half through Squid with Basic credentials, each
// request with its thread's own identifier, which nginx sends back. Nothing
// may fail, no answer may carry another thread's identifier, and the
// process's handles and memory after the first thousand requests and after
// the last stay within 1% of each other.
//
// ORVISTO_LONG=1 runs the long form (64 threads x 1,000 requests); without
// it a short form keeps the test command quick.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaPeers.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "ProcessFigures.h"
#include "TestText.h"

namespace {

struct SoakSize {
    int threads;
    int requests;      /* per thread */
    int firstRequests; /* per thread, before the first figures */
};

/* The first figures are taken once about a thousand requests are done
 * (every thread has then made its connections, grown its heap and taken
 * its identifier buffer). */
const SoakSize LONG_SOAK = {64, 1000, 16};
const SoakSize SHORT_SOAK = {16, 20, 5};
/* Handles and memory may differ by this share between the two figures. */
const double FLAT_SHARE = 0.01;
/* A handle or two may come and go with the system's own threads between the
 * checkpoints; a leak on the request path grows with the requests (240 of
 * them between the checkpoints of the short form, 62,976 in the long one). */
const int64_t HANDLE_SLACK = 2;

SoakSize ChosenSize()
{
    const char* flag = getenv("ORVISTO_LONG");
    return flag && strcmp(flag, "1") == 0 ? LONG_SOAK : SHORT_SOAK;
}

/* Holds every worker at a point until the main thread has taken its
 * figures: after the first requests, and after the last one while the
 * threads still live (a thread that has ended no longer holds its handles
 * and stack, which would flatter the second figure). One object serves both
 * points: the lock and condition variable get their kernel objects on first
 * use, and a second pair would show as handles the library never opened. */
class Checkpoint {
public:
    explicit Checkpoint(int workers) : workers(workers) {}

    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> guard(lock);
        int round = rounds;
        if (++arrived == workers)
            changed.notify_all();
        changed.wait(guard, [&] { return rounds != round; });
    }

    void WaitForAll()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return arrived == workers; });
    }

    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        arrived = 0;
        rounds++;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    const int workers;
    int arrived = 0;
    int rounds = 0;
};

struct WorkerTally {
    int answered = 0;
    int failed = 0;
    int crossed = 0;
    std::string firstProblem;
};

/* One request with the thread's own identifier; counts what went wrong. */
void SendOne(const OrvistoHost& host, const Road& road, int thread, int request, WorkerTally* tally)
{
    char id[64];
    snprintf(id, sizeof id, "soak-t%02d-r%04d", thread, request);
    if (host.setThreadMessageId(id) != 1) {
        tally->failed++;
        return;
    }
    std::string entry = CA_FRONT "/id/soak";
    std::vector<char> servers(entry.begin(), entry.end());
    servers.push_back('\0');
    unsigned char json[] = "{}";
    ByteBuffer body = {2, json};
    ByteBuffer response = {0, nullptr};
    int result = SharedConnector()->SendServiceRequest(
        &body, servers.data(), "80", SERVICE_JSON, road.useProxy, road.proxyAddress, road.proxyPort,
        road.proxyAuth, road.user, road.password, &response);
    std::string answer;
    if (response.data)
        answer.assign(reinterpret_cast<char*>(response.data), response.length);
    SharedConnector()->FreeBuffer(&response);
    if (result != RESULT_OK) {
        tally->failed++;
        if (tally->firstProblem.empty())
            tally->firstProblem = Format("%s via %s: result %d", id, road.name, result);
    } else if (answer != std::string("id=") + id + "\n") {
        tally->crossed++;
        if (tally->firstProblem.empty())
            tally->firstProblem = std::string(id) + " got " + answer;
    } else {
        tally->answered++;
    }
}

/* What the soak compares between its two checkpoints. */
struct SoakFigures {
    ProcessFigures memory;
    int64_t handles;
};

SoakFigures TakeSoakFigures()
{
    return {TakeProcessFigures(), CountProcessHandles()};
}

void PrintFigures(const char* when, const SoakFigures& figures)
{
    printf("  %-22s handles %lld, working set %.2f MiB, pagefile usage %.2f MiB\n", when,
           static_cast<long long>(figures.handles), figures.memory.workingSet / 1048576.0,
           figures.memory.pagefileUsage / 1048576.0);
}

double Change(uint64_t first, uint64_t last)
{
    return first ? (static_cast<double>(last) - static_cast<double>(first)) / first : 1.0;
}

} // namespace

TEST(Soak, ServiceRequestsDirectAndThroughSquidStayCorrectAndFlat)
{
    const SoakSize size = ChosenSize();
    const OrvistoHost& host = LoadOrvisto();
    ASSERT_NE(nullptr, SharedConnector());
    TakeCapturedEvents();

    std::vector<WorkerTally> tallies(size.threads);
    Checkpoint checkpoint(size.threads);
    std::vector<std::thread> workers;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < size.threads; t++)
        workers.emplace_back([&, t] {
            const Road& road = t % 2 == 0 ? DIRECT : SQUID_BASIC;
            for (int r = 0; r < size.requests; r++) {
                if (r == size.firstRequests)
                    checkpoint.ArriveAndWait();
                SendOne(host, road, t, r, &tallies[t]);
            }
            checkpoint.ArriveAndWait();
        });
    checkpoint.WaitForAll();
    size_t firstErrors = ErrorEvents(TakeCapturedEvents()).size();
    SoakFigures first = TakeSoakFigures();
    checkpoint.Release();
    checkpoint.WaitForAll();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t lastErrors = ErrorEvents(TakeCapturedEvents()).size();
    SoakFigures last = TakeSoakFigures();
    checkpoint.Release();
    for (std::thread& worker : workers)
        worker.join();

    WorkerTally total;
    for (const WorkerTally& tally : tallies) {
        total.answered += tally.answered;
        total.failed += tally.failed;
        total.crossed += tally.crossed;
        if (total.firstProblem.empty())
            total.firstProblem = tally.firstProblem;
    }
    const int requests = size.threads * size.requests;
    printf("Soak: %d threads x %d service requests (half direct, half through Squid with Basic)"
           " in %.1f s, %.0f requests/s\n",
           size.threads, size.requests, seconds, requests / seconds);
    printf("  answered %d, failed %d, crossed identifiers %d, error events %zu\n", total.answered,
           total.failed, total.crossed, firstErrors + lastErrors);
    PrintFigures(Format("after %d requests", size.threads * size.firstRequests).c_str(), first);
    PrintFigures(Format("after %d requests", requests).c_str(), last);
    printf("  change: handles %+.2f%%, working set %+.2f%%\n",
           100 * Change(first.handles, last.handles),
           100 * Change(first.memory.workingSet, last.memory.workingSet));

    EXPECT_EQ(0, total.failed) << total.firstProblem;
    EXPECT_EQ(0, total.crossed) << total.firstProblem;
    EXPECT_EQ(requests, total.answered);
    EXPECT_EQ(0u, firstErrors + lastErrors);
    ASSERT_GT(first.handles, 0) << "the handle table could not be read";
    const int64_t handleRoom =
        std::max(HANDLE_SLACK, static_cast<int64_t>(FLAT_SHARE * first.handles));
    EXPECT_LE(std::abs(last.handles - first.handles), handleRoom)
        << first.handles << " -> " << last.handles << " handles";
    EXPECT_LE(std::abs(Change(first.memory.workingSet, last.memory.workingSet)), FLAT_SHARE);
}
