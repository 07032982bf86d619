// peers: ca
// Service requests through the connector, as a host sends them: every CA
// service against OpenSSL's real servers on every road (directly, through
// Squid, through Squid with Basic credentials, through a PAC script), the
// walk over a server list, the exact heads on the wire, and many threads at
// once. Answers are checked by OpenSSL itself (CaPeers.h).
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CaPeers.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "DLL/OrvistoBase.h"
#include "DLL/ServiceRequest.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"

namespace {

/* Straight to the server: no proxy parameters. */
const ProxySettings NO_PROXY = {0, nullptr, nullptr, 0, nullptr, nullptr};

struct Outcome {
    int result = -1;
    std::string servers;
    std::string body;
    std::vector<CapturedEvent> events;
};

Outcome SendService(const std::string& servers, int type, const std::string& body, const Road& road,
                    const char* port = "80")
{
    TakeCapturedEvents();
    std::vector<char> list(servers.begin(), servers.end());
    list.push_back('\0');
    std::string bytes = body;
    ByteBuffer request = {static_cast<uint32_t>(bytes.size()),
                          reinterpret_cast<unsigned char*>(&bytes[0])};
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    outcome.result = SharedConnector()->SendServiceRequest(
        &request, list.data(), port, type, road.useProxy, road.proxyAddress, road.proxyPort,
        road.proxyAuth, road.user, road.password, &response);
    outcome.servers = list.data();
    if (response.data)
        outcome.body.assign(reinterpret_cast<char*>(response.data), response.length);
    SharedConnector()->FreeBuffer(&response);
    outcome.events = TakeCapturedEvents();
    return outcome;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

std::string FailedPiece(int result)
{
    char piece[256];
    snprintf(piece, sizeof piece, REPORT_FAILED, result);
    return piece;
}

std::string BodyOf(const char* file)
{
    return ReadWholeFile(CaPeerPath(file));
}

struct Service {
    const char* name;
    int type;
    const char* path; /* appended to the front's host field */
    const char* bodyFile;
    const char* checkKind; /* null: the answer is compared as it is */
    const char* expected;  /* in OpenSSL's verdict, or the whole answer; null: the body */
};

const Service SERVICES[] = {
    {"OCSP", SERVICE_OCSP, "", "ca/ocsp.req", "ocsp", "leaf.crt: good"},
    {"CMP genm", SERVICE_CMP, "", "ca/genm.der", "cmp-genm", "received GENP"},
    {"CMP ir", SERVICE_CMP, "", "ca/ir.der", "cmp-ir", "received IP"},
    {"CMP p10cr", SERVICE_CMP, "", "ca/p10cr.der", "cmp-p10cr", "received CP"},
    {"TSP", SERVICE_TSP, "", "ca/query.tsq", "tsp", "Verification: OK"},
    {"JSON", SERVICE_JSON, "/json/status", "ca/request.json", nullptr, "{\"status\":\"ok\"}"},
    /* nginx's echo answers in chunks. */
    {"JSON echo", SERVICE_JSON, "/echo/", "ca/request.json", nullptr, nullptr},
};

void ExpectAnswered(const Service& service, const std::string& body, const Outcome& outcome)
{
    ASSERT_EQ(RESULT_OK, outcome.result);
    EXPECT_TRUE(outcome.events.empty()) << outcome.events.front().text;
    if (service.checkKind) {
        std::string verdict = CheckAnswer(service.checkKind, outcome.body);
        EXPECT_TRUE(Contains(verdict, service.expected)) << verdict;
        EXPECT_FALSE(Contains(Lower(verdict), "error")) << verdict;
        EXPECT_FALSE(Contains(Lower(verdict), "fail")) << verdict;
    } else {
        EXPECT_EQ(service.expected ? std::string(service.expected) : body, outcome.body);
    }
}

} // namespace

TEST(ServiceRoundTrip, EveryServiceOnEveryRoad)
{
    ASSERT_NE(nullptr, SharedConnector());
    for (const Road& road : {DIRECT, SQUID, SQUID_BASIC, PAC, PAC_BASIC}) {
        for (const Service& service : SERVICES) {
            SCOPED_TRACE(std::string(service.name) + " " + road.name);
            std::string body = BodyOf(service.bodyFile);
            ASSERT_FALSE(body.empty());
            std::string entry = std::string(CA_FRONT) + service.path;
            Outcome outcome = SendService(entry, service.type, body, road);
            ExpectAnswered(service, body, outcome);
            EXPECT_EQ(entry, outcome.servers);
        }
    }
}

TEST(ServiceRoundTrip, ThroughSquidStraightToTheResponders)
{
    /* Squid passes the origin form on, which OpenSSL's servers accept. */
    const Service ocsp = SERVICES[0];
    const Service genm = SERVICES[1];
    Outcome answer = SendService("http://" CA_OCSP, ocsp.type, BodyOf(ocsp.bodyFile), SQUID);
    ExpectAnswered(ocsp, "", answer);
    answer = SendService(CA_CMP "/pkix/", genm.type, BodyOf(genm.bodyFile), SQUID_BASIC);
    ExpectAnswered(genm, "", answer);
}

TEST(ServiceRoundTrip, EachRoadReachesTheServerAsItShould)
{
    for (const Road& road : {DIRECT, SQUID, SQUID_BASIC, PAC, PAC_BASIC}) {
        SCOPED_TRACE(road.name);
        Outcome outcome = SendService(CA_RECORDER "/json/road", SERVICE_JSON, "{}", road);
        ASSERT_EQ(RESULT_OK, outcome.result);
        /* Squid rewrites the request line to the origin form and says so. */
        std::string line = road.throughSquid ? "POST /json/road HTTP/1.1\r\n"
                                             : "POST http://" CA_RECORDER "/json/road HTTP/1.1\r\n";
        EXPECT_EQ(0u, outcome.body.find(line)) << outcome.body;
        EXPECT_EQ(road.throughSquid, Contains(outcome.body, "\r\nVia: ")) << outcome.body;
        EXPECT_FALSE(Contains(outcome.body, "Proxy-Authorization")) << outcome.body;
        EXPECT_TRUE(Contains(outcome.body, "\r\nContent-Type: application/json\r\n"));
    }
}

TEST(ServerWalk, ListsOfFailingAndAnsweringServers)
{
    const std::string good = CA_FRONT;
    const std::string broken = CA_FRONT "/fail/"; /* answers 500 */
    const std::string refused = CA_REFUSED;
    struct Case {
        const char* name;
        std::string servers;
        int result;
        std::string serversAfter;
        std::vector<std::string> reported; /* entries, one report each, in order */
        std::vector<int> reportedResults;
    };
    const Case cases[] = {
        {"refused, broken, then an answer",
         refused + ";;" + broken + ";" + good + ";",
         RESULT_OK,
         good,
         {refused, broken},
         {RESULT_CONNECT_FAILED, RESULT_FAILED}},
        {"leading separator tries an empty entry", ";" + good, RESULT_OK, good, {""}, {-1}},
        {"empty list makes one attempt", "", -1, "", {""}, {-1}},
        {"all fail: the last result",
         refused + ";" + broken,
         RESULT_FAILED,
         refused + ";" + broken,
         {refused, broken},
         {RESULT_CONNECT_FAILED, RESULT_FAILED}},
        {"all fail, refused last",
         broken + ";;" + refused + ";",
         RESULT_CONNECT_FAILED,
         broken + ";;" + refused + ";",
         {broken, refused},
         {RESULT_FAILED, RESULT_CONNECT_FAILED}},
        {"the answering entry is first", good + ";" + refused, RESULT_OK, good, {}, {}},
    };
    std::string body = BodyOf("ca/ocsp.req");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = SendService(c.servers, SERVICE_OCSP, body, DIRECT, "23260");
        if (c.result >= 0) {
            EXPECT_EQ(c.result, outcome.result);
        } else {
            EXPECT_NE(RESULT_OK, outcome.result);
        }
        EXPECT_EQ(c.serversAfter, outcome.servers);
        ASSERT_EQ(c.reported.size(), outcome.events.size());
        for (size_t i = 0; i < c.reported.size(); i++) {
            const std::string& text = outcome.events[i].text;
            EXPECT_TRUE(Contains(text, ServerPiece(c.reported[i], "23260"))) << text;
            if (c.reportedResults[i] >= 0) {
                EXPECT_EQ(0u, text.find(FailedPiece(c.reportedResults[i]))) << text;
            }
        }
        if (outcome.result == RESULT_OK) {
            EXPECT_TRUE(Contains(CheckAnswer("ocsp", outcome.body), "leaf.crt: good"));
        }
    }
}

TEST(ServerWalk, UnusableRequestsAreRefusedForEveryEntry)
{
    const std::string invalid = MSG_INVALID_PARAMETER;
    /* One character more than an entry holds, then a good server. */
    const std::string longEntry = CA_FRONT "/echo/" + std::string(272 - 21, 'a');
    ASSERT_EQ(272u, longEntry.size());
    struct Case {
        const char* name;
        std::string servers;
        int type;
        int result;
        std::string serversAfter;
        size_t invalidReports;
    };
    const Case cases[] = {
        {"JSON to entries without a path", "http://" CA_FRONT ";http://" CA_RECORDER, SERVICE_JSON,
         RESULT_FAILED, "http://" CA_FRONT ";http://" CA_RECORDER, 2},
        {"service type 4", CA_FRONT, 4, RESULT_FAILED, CA_FRONT, 1},
        {"service type 0", CA_FRONT "/json/x", 0, RESULT_FAILED, CA_FRONT "/json/x", 1},
        {"an entry too long for its buffer, then an answer", longEntry + ";" CA_FRONT "/json/x",
         SERVICE_JSON, RESULT_OK, CA_FRONT "/json/x", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = SendService(c.servers, c.type, "{}", DIRECT);
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_EQ(c.serversAfter, outcome.servers);
        ASSERT_EQ(c.invalidReports, outcome.events.size());
        for (const CapturedEvent& event : outcome.events) {
            EXPECT_TRUE(Contains(event.text, REPORT_INFO + invalid)) << event.text;
            EXPECT_EQ(0u, event.text.find(FailedPiece(RESULT_FAILED))) << event.text;
        }
    }

    /* The refused entry is reported by its start, marked as cut. */
    Outcome outcome = SendService(longEntry, SERVICE_JSON, "{}", DIRECT);
    ASSERT_EQ(1u, outcome.events.size());
    EXPECT_TRUE(
        Contains(outcome.events[0].text, ServerPiece(longEntry.substr(0, 268) + "...", "80")))
        << outcome.events[0].text;

    /* The longest entry that fits is sent. */
    std::string longest = longEntry.substr(0, 271);
    outcome = SendService(longest, SERVICE_JSON, "{}", DIRECT);
    EXPECT_EQ(RESULT_OK, outcome.result);
    EXPECT_EQ("{}", outcome.body);
    EXPECT_EQ(longest, outcome.servers);
}

TEST(ServerWalk, ReportsNameTheProxyUserButNeverThePassword)
{
    Outcome outcome =
        SendService(CA_FRONT "/fail/", SERVICE_OCSP, BodyOf("ca/ocsp.req"), SQUID_BASIC);
    EXPECT_EQ(RESULT_FAILED, outcome.result);
    ASSERT_EQ(1u, outcome.events.size());
    const std::string& text = outcome.events[0].text;
    EXPECT_TRUE(Contains(text, CA_SQUID_USER)) << text;
    EXPECT_FALSE(Contains(text, CA_SQUID_PASSWORD)) << text;
    EXPECT_TRUE(Contains(text, "500")) << text;
}

TEST(ServerWalk, MissingRequestOrListIsRefusedNotCrashed)
{
    TakeCapturedEvents();
    char servers[] = CA_FRONT ";" CA_RECORDER;
    ByteBuffer response = {0, nullptr};
    EXPECT_EQ(RESULT_FAILED, SharedConnector()->SendServiceRequest(
                                 nullptr, servers, "80", SERVICE_OCSP, 0, nullptr, nullptr, 0,
                                 nullptr, nullptr, &response));
    EXPECT_STREQ(CA_FRONT ";" CA_RECORDER, servers);
    EXPECT_EQ(nullptr, response.data);
    EXPECT_EQ(2u, TakeCapturedEvents().size());

    unsigned char byte = 'x';
    ByteBuffer request = {1, &byte};
    EXPECT_NE(RESULT_OK, SharedConnector()->SendServiceRequest(&request, nullptr, "80",
                                                               SERVICE_OCSP, 0, nullptr, nullptr, 0,
                                                               nullptr, nullptr, &response));
    EXPECT_EQ(1u, TakeCapturedEvents().size());
}

namespace {

enum IdMode { ID_NEVER_SET, ID_EMPTY, ID_GIVEN };

/* Runs one service request on a thread of its own, whose identifier is as
 * mode says, so that no earlier case leaks into it. */
Outcome SendOnFreshThread(IdMode mode, const std::string& id, const std::string& servers, int type,
                          const std::string& body, const Road& road, const char* port = "80")
{
    Outcome outcome;
    std::thread worker([&] {
        const OrvistoHost& host = LoadOrvisto();
        if (mode == ID_EMPTY)
            host.setThreadMessageId(nullptr);
        else if (mode == ID_GIVEN)
            host.setThreadMessageId(id.c_str());
        outcome = SendService(servers, type, body, road, port);
    });
    worker.join();
    return outcome;
}

} // namespace

TEST(ServiceHead, ExactBytesOnTheWire)
{
    const std::string body59(59, 'q');
    const std::string longId(200, 'i');
    struct Case {
        const char* name;
        std::string entry;
        int type;
        IdMode idMode;
        std::string id;
        const Road* road;
        std::string body;
        std::string head; /* without the blank line */
    };
    const Case cases[] = {
        {"time stamp with an identifier", "http://srv1/", SERVICE_TSP, ID_GIVEN, "abc",
         &RECORDER_PROXY, body59,
         "POST http://srv1/services/tsp/ HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 59\r\n"
         "Host: srv1\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: application/timestamp-query\r\n"
         "X-Request-ID: abc\r\n"},
        {"CMP: an empty Content-Type, no identifier", "srv1", SERVICE_CMP, ID_NEVER_SET, "",
         &RECORDER_PROXY, "cmp",
         "POST http://srv1/services/cmp/ HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 3\r\n"
         "Host: srv1\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: \r\n"},
        {"CMP to the entry's own path", "http://srv1/cmp/custom", SERVICE_CMP, ID_NEVER_SET, "",
         &RECORDER_PROXY, "c",
         "POST http://srv1/cmp/custom HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 1\r\n"
         "Host: srv1\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: \r\n"},
        {"HTTPS in capitals is sent as plain HTTP", "HTTPS://srv1", SERVICE_OCSP, ID_NEVER_SET, "",
         &RECORDER_PROXY, "o",
         "POST http://srv1/services/ocsp/ HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 1\r\n"
         "Host: srv1\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: application/ocsp-request\r\n"},
        {"port kept, slashes skipped, empty identifier", "http://srv1:8080//x", SERVICE_JSON,
         ID_EMPTY, "", &RECORDER_PROXY, "{}",
         "POST http://srv1:8080/x HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 2\r\n"
         "Host: srv1:8080\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: application/json\r\n"
         "X-Request-ID: \r\n"},
        {"identifier cut to 127 characters, empty body", "https://srv1/j", SERVICE_JSON, ID_GIVEN,
         longId, &RECORDER_PROXY, "",
         "POST http://srv1/j HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 0\r\n"
         "Host: srv1\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: application/json\r\n"
         "X-Request-ID: " +
             longId.substr(0, 127) + "\r\n"},
        {"direct: the absolute form too", CA_RECORDER "/json/d", SERVICE_JSON, ID_GIVEN, "d-1",
         &DIRECT, "[1]",
         "POST http://" CA_RECORDER "/json/d HTTP/1.1\r\n"
         "Accept: */*\r\n"
         "Content-Length: 3\r\n"
         "Host: " CA_RECORDER "\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "Content-Type: application/json\r\n"
         "X-Request-ID: d-1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        /* The port argument never counts here: the proxy, or the host field's
         * own port, decides where the connection goes. */
        Outcome outcome = SendOnFreshThread(c.idMode, c.id, c.entry, c.type, c.body, *c.road, "1");
        ASSERT_EQ(RESULT_OK, outcome.result);
        EXPECT_EQ(c.head + "\r\n" + c.body, outcome.body);
        EXPECT_EQ(c.entry, outcome.servers);
    }
}

TEST(ServiceHead, ManyThreadsOnOneConnectorEachGetTheirOwnAnswer)
{
    const int THREADS = 40;
    const int ROUNDS = 5;
    TakeCapturedEvents();
    std::atomic<int> answered{0};
    std::vector<std::string> failures(THREADS);
    std::vector<std::thread> workers;
    const OrvistoHost& host = LoadOrvisto();
    for (int t = 0; t < THREADS; t++) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; round++) {
                std::string id = "worker-" + std::to_string(t) + "-round-" + std::to_string(round);
                host.setThreadMessageId(id.c_str());
                std::string body = "{\"from\":\"" + id + "\"}";
                std::string entry = std::string(CA_REFUSED ";" CA_RECORDER "/json/") + id;
                std::vector<char> servers(entry.begin(), entry.end());
                servers.push_back('\0');
                ByteBuffer request = {static_cast<uint32_t>(body.size()),
                                      reinterpret_cast<unsigned char*>(&body[0])};
                ByteBuffer response = {0, nullptr};
                int result = SharedConnector()->SendServiceRequest(
                    &request, servers.data(), "80", SERVICE_JSON, 0, nullptr, nullptr, 0, nullptr,
                    nullptr, &response);
                std::string answer;
                if (response.data)
                    answer.assign(reinterpret_cast<char*>(response.data), response.length);
                SharedConnector()->FreeBuffer(&response);
                std::string expectedLine =
                    "POST http://" CA_RECORDER "/json/" + id + " HTTP/1.1\r\n";
                if (result != RESULT_OK || answer.find(expectedLine) != 0 ||
                    !Contains(answer, "\r\nX-Request-ID: " + id + "\r\n") ||
                    answer.size() < body.size() ||
                    answer.compare(answer.size() - body.size(), body.size(), body) != 0 ||
                    std::string(servers.data()) != std::string(CA_RECORDER "/json/") + id) {
                    failures[t] = id + ": result " + std::to_string(result) + ", answer " + answer;
                    return;
                }
                answered++;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::string& failure : failures)
        EXPECT_EQ("", failure);
    EXPECT_EQ(THREADS * ROUNDS, answered.load());
    /* One report for each refused first entry, none for the answers. */
    EXPECT_EQ(static_cast<size_t>(THREADS * ROUNDS), ErrorEvents(TakeCapturedEvents()).size());
}

TEST(ServiceRequestRoutines, OverlongServersAreRefusedWithoutSending)
{
    CaptureEvents(GetModuleHandle(nullptr));
    TakeCapturedEvents();
    OrvistoBase connector;
    unsigned char byte = 'x';
    ByteBuffer request = {1, &byte};
    struct Case {
        const char* name;
        std::string server;
    };
    const Case cases[] = {
        {"host field too long", "http://" + std::string(272, 'h') + "/x"},
        {"path too long", "srv1/" + std::string(272, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char errorText[ERROR_TEXT_CAPACITY];
        memset(errorText, 0, sizeof errorText);
        ByteBuffer response = {0, nullptr};
        EXPECT_EQ(RESULT_FAILED,
                  BuildServiceRequest(connector, {&request, "80", SERVICE_JSON}, c.server.c_str(),
                                      NO_PROXY, &response, {errorText, ERROR_TEXT_CAPACITY}));
        EXPECT_STREQ(MSG_INVALID_PARAMETER, errorText);
        EXPECT_EQ(nullptr, response.data);

        EXPECT_EQ(RESULT_FAILED, SendTimedServiceRequest(connector, {&request, "80", SERVICE_JSON},
                                                         c.server.c_str(), NO_PROXY, &response));
        std::vector<CapturedEvent> events = TakeCapturedEvents();
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(Contains(events[0].text, ServerPiece(c.server, "80"))) << events[0].text;
        EXPECT_TRUE(Contains(events[0].text, MSG_INVALID_PARAMETER));
    }
}
