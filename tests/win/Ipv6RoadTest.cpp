// Every address of a name, IPv6 included, through the connector as a host
// calls it, against real peers on ::1: nginx, Squid and a frame echo, with
// names that only the test's own hosts file knows and a first address that
// drops SYNs. ipv6_road.sh makes that namespace and runs this program in it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"
#include "ToolRun.h"

namespace {

// The ports are string literals so that the compiler can join them into the URLs and proxy
// addresses below. REFUSED_PORT stays a number because it goes through std::to_string and Format
// instead.
#define HTTP_PORT "23480"
#define SQUID_PORT "23481"
#define ECHO_PORT "23482"
/* Nothing listens there: connections are refused. */
#define REFUSED_PORT 23489
// The bodies are compared whole, so the trailing newline has to be in what the peer serves.
const char HELLO[] = "hello over IPv6\n";
const char POSTED[] = "posted over IPv6\n";

/* A black hole costs one attempt delay, not a connect timeout; the bound
 * only tells the two apart (a connect timeout is 21 s on Windows, and the
 * race's wait 60 s). */
const double BLACK_HOLE_BOUND_SECONDS = 5.0;

// What one call left behind. A result of -1 stands until the call returns, and the events are
// those taken right after it.
struct Outcome {
    int result = -1;
    std::string body;
    double ms = 0;
    std::vector<CapturedEvent> events;
};

// Copies by length rather than up to a NUL, so a binary body survives whole; a null buffer gives
// an empty string.
std::string Body(const ByteBuffer& response)
{
    return response.data ? std::string(reinterpret_cast<char*>(response.data), response.length)
                         : std::string();
}

// Runs one connector call and collects its result, body, duration and events. The call receives an
// empty response buffer to fill, and that buffer is released here, so no test has to free
// anything.
template <typename Call> Outcome Timed(Call call)
{
    // Events left by earlier calls are taken and dropped here, otherwise they would be counted as
    // this call's.
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    auto start = std::chrono::steady_clock::now();
    outcome.result = call(&response);
    // The clock is read before the body is copied and freed, so the figure covers the call alone.
    outcome.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The copy must come before FreeBuffer, after which the data may no longer be read.
    outcome.body = Body(response);
    if (response.data)
        SharedConnector()->FreeBuffer(&response);
    outcome.events = TakeCapturedEvents();
    return outcome;
}

Outcome Get(const std::string& url, const char* proxyAddress = nullptr,
            const char* proxyPort = nullptr)
{
    return Timed([&](ByteBuffer* response) {
        // The flag after the URL is 1 exactly when a proxy address was passed; without one, both
        // proxy pointers stay null.
        return SharedConnector()->SendGetRequest(url.c_str(), proxyAddress ? 1 : 0, proxyAddress,
                                                 proxyPort, 0, nullptr, nullptr, response, nullptr);
    });
}

// Text of the last event, or an empty string when there was none, so a failure message can ask for
// it without a check.
std::string EventText(const Outcome& outcome)
{
    return outcome.events.empty() ? "" : outcome.events.back().text;
}

class Ipv6Road : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the
    // connector without a null check.
    void SetUp() override { ASSERT_NE(nullptr, SharedConnector()); }
};

TEST_F(Ipv6Road, GetReachesEveryKindOfAddress)
{
    struct {
        const char* name;
        std::string url;
        // Null means no proxy. Otherwise it is a proxy, with its port inside the address or in
        // proxyPort, or the URL of a PAC script. Where the address already holds a port, as in
        // "[::1]:23481" with "1", the separate value is not the peer's port.
        const char* proxyAddress;
        const char* proxyPort;
    } cases[] = {
        {"a name with only ::1", "http://v6only.test:" HTTP_PORT "/hello", nullptr, nullptr},
        {"a name with only an IPv6 address", "http://v6strict.test:" HTTP_PORT "/hello", nullptr,
         nullptr},
        {"an IPv6 literal", "http://[::1]:" HTTP_PORT "/hello", nullptr, nullptr},
        {"the named proxy by its literal", "http://v6only.test:" HTTP_PORT "/hello",
         "[::1]:" SQUID_PORT, "1"},
        {"the named proxy's literal and its own port", "http://[::1]:" HTTP_PORT "/hello",
         "http://[::1]/", SQUID_PORT},
        {"a PAC script on ::1 answering PROXY [::1]:port", "http://v6only.test:" HTTP_PORT "/hello",
         "http://[::1]:" HTTP_PORT "/pac/literal.pac", "80"},
        {"a PAC script whose classic helpers see no IPv6 address",
         "http://v6only.test:" HTTP_PORT "/hello",
         "http://v6only.test:" HTTP_PORT "/pac/helpers.pac", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Get(c.url, c.proxyAddress, c.proxyPort);
        EXPECT_EQ(RESULT_OK, outcome.result) << EventText(outcome);
        EXPECT_EQ(HELLO, outcome.body);
    }
}

TEST_F(Ipv6Road, BlackHoledFirstAddressCostsOneAttemptDelay)
{
    struct {
        const char* name;
        const char* url;
    } cases[] = {
        {"a second IPv4 address", "http://twofour.test:" HTTP_PORT "/hello"},
        {"an IPv6 address after an IPv4 one", "http://mixed.test:" HTTP_PORT "/hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Get(c.url);
        EXPECT_EQ(RESULT_OK, outcome.result) << EventText(outcome);
        EXPECT_EQ(HELLO, outcome.body);
        // The measured time is in milliseconds, so the bound becomes 5000.
        EXPECT_LT(outcome.ms, BLACK_HOLE_BOUND_SECONDS * 1000);
        // The figure the race is judged by, for the record.
        printf("%s: %.0f ms to the answer, the first address black-holed\n", c.url, outcome.ms);
    }
}

TEST_F(Ipv6Road, ServiceListSkipsABrokenLiteralAndKeepsTheOneThatAnswered)
{
    // A writable array, since the call edits the list in place. The first entry lacks its closing
    // bracket; the second is sound.
    char servers[] = "http://[::1:" HTTP_PORT "/post;http://[::1]:" HTTP_PORT "/post";
    unsigned char json[] = "{}";
    // The length 2 counts the braces without the terminating NUL.
    ByteBuffer request = {2, json};
    Outcome outcome = Timed([&](ByteBuffer* response) {
        return SharedConnector()->SendServiceRequest(&request, servers, "80", SERVICE_JSON, 0,
                                                     nullptr, nullptr, 0, nullptr, nullptr,
                                                     response);
    });
    EXPECT_EQ(RESULT_OK, outcome.result);
    EXPECT_EQ(POSTED, outcome.body);
    EXPECT_STREQ("http://[::1]:" HTTP_PORT "/post", servers);
    // The broken entry was reported, refused as a parameter.
    ASSERT_EQ(1u, outcome.events.size());
    // The fatal count check above makes index 0 valid here.
    EXPECT_TRUE(Contains(outcome.events[0].text, MSG_INVALID_PARAMETER)) << outcome.events[0].text;
}

TEST_F(Ipv6Road, RefusedIPv6AddressIsReportedInBrackets)
{
    const std::string url = "http://[::1]:" + std::to_string(REFUSED_PORT) + "/hello";
    Outcome outcome = Get(url);
    EXPECT_EQ(RESULT_CONNECT_FAILED, outcome.result);
    EXPECT_TRUE(Contains(EventText(outcome),
                         Format(MSG_CONNECT_IPV6, "::1", REFUSED_PORT, WSAECONNREFUSED)))
        << EventText(outcome);
}

TEST_F(Ipv6Road, FramesTravelToIPv6Hosts)
{
    // The port is a separate argument, so a bare ::1 is unambiguous here, and the bracketed form
    // must work as well.
    for (const char* host : {"::1", "[::1]", "v6only.test", "v6strict.test"}) {
        SCOPED_TRACE(host);
        // The host is part of the payload, so an echo meant for another round would not match. For
        // ::1 it is 13 bytes.
        std::string payload = std::string("frame for ") + host;
        ByteBuffer request = {static_cast<uint32_t>(payload.size()),
                              reinterpret_cast<unsigned char*>(&payload[0])};
        Outcome outcome = Timed([&](ByteBuffer* response) {
            return SharedConnector()->SendTcpRequest(&request, host, ECHO_PORT, response);
        });
        EXPECT_EQ(RESULT_OK, outcome.result);
        EXPECT_EQ(payload, outcome.body);
    }
}

TEST_F(Ipv6Road, ToolShowsEveryAttemptOfTheRace)
{
    ToolRun run = RunTool({"-v", "http://mixed.test:" HTTP_PORT "/hello"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ(HELLO, run.out);
    // The fragments must appear in this order, with other text allowed between them. Measured
    // times are left out or cut short: ", 25" accepts a second attempt begun at 250 to 259 ms,
    // just after the 250 ms wait.
    std::string missing = MissingInOrder(
        run.err,
        {"* resolved mixed.test: 127.0.0.2", "* every address of mixed.test: ",
         "* attempt 1: connecting to 127.0.0.2:" HTTP_PORT, "* no attempt answered within 250 ms",
         "* attempt 2: connecting to [::1]:" HTTP_PORT ", 25",
         "* connected to [::1]:" HTTP_PORT " in ", ": attempt 2 of 2 answered first and is used",
         "* attempt 1 to 127.0.0.2:" HTTP_PORT " given up after ", "another address answered first",
         "> GET http://mixed.test:" HTTP_PORT "/hello", "RESULT_OK (0)"});
    EXPECT_EQ("", missing) << run.err;
}

} // namespace
