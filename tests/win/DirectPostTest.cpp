// peers: transport
// The direct HTTP/1.0 post through Orvisto.dll as a host calls it: the exact
// bytes it sends, its results, and what it writes to the Event Log.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"
#include "diagnostics/EventSource.h"

namespace {

const char LOOPBACK[] = "127.0.0.1";
const char SCRIPTED_PORT[] = "23200";
const char NGINX_PORT[] = "23201";
const char REFUSED_PORT[] = "23209";
const size_t HEAD_MAX = 2048;

std::string DirectHead(const std::string& host, const std::string& path, size_t bodyLength)
{
    return "POST http://" + host + "/" + path +
           " HTTP/1.0\r\nAccept: */*\r\nContent-Length: " + std::to_string(bodyLength) + "\r\n\r\n";
}

struct Post {
    int result = -1;
    std::string body;
    bool responseFilled = false;
    std::vector<CapturedEvent> events;
};

class DirectPost : public ::testing::Test {
protected:
    void SetUp() override
    {
        connector = NewConnector();
        ASSERT_NE(nullptr, connector);
    }
    void TearDown() override
    {
        if (connector)
            connector->Release();
    }

    Post Send(const std::string& path, const std::string& body, const char* host = LOOPBACK,
              const char* port = SCRIPTED_PORT)
    {
        TakeCapturedEvents();
        Post post;
        ByteBuffer request = {(uint32_t)body.size(), (unsigned char*)body.data()};
        ByteBuffer response = {0, nullptr};
        post.result =
            connector->SendPostRequestDirect(path.c_str(), &request, host, port, &response);
        post.responseFilled = response.data != nullptr;
        if (response.data)
            post.body.assign(reinterpret_cast<const char*>(response.data), response.length);
        connector->FreeBuffer(&response);
        post.events = TakeCapturedEvents();
        return post;
    }

    IOrvisto* connector = nullptr;
};

} // namespace

TEST_F(DirectPost, SendsTheHeadTheBodyAndAFinalLineEnd)
{
    // The echo case answers with the bytes it received.
    struct {
        const char* name;
        std::string body;
        const char* host;
        const char* port;
    } cases[] = {
        {"three bytes", "abc", LOOPBACK, SCRIPTED_PORT},
        {"empty body", "", LOOPBACK, SCRIPTED_PORT},
        {"binary body", std::string("\0\r\n\xff", 4), LOOPBACK, SCRIPTED_PORT},
        {"port in the host wins", "xyz", "127.0.0.1:23200", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "echo?linger=1500";
        Post post = Send(path, c.body, c.host, c.port);
        ASSERT_EQ(RESULT_OK, post.result);
        EXPECT_EQ(DirectHead(c.host, path, c.body.size()) + c.body + "\r\n", post.body);
        EXPECT_TRUE(post.events.empty()) << "a fast success is not reported";
    }
}

TEST_F(DirectPost, ResultsAndTheirReports)
{
    const std::string okAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const std::string noContent = "HTTP/1.1 204 No Content\r\n\r\n";
    const std::string demand = "HTTP/1.1 407 \r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                               "Content-Length: 0\r\n\r\n";
    struct {
        const char* name;
        std::string path;
        const char* port;
        int result;
        std::string body;
        std::string piece; /* in the report's information part */
    } cases[] = {
        {"200", "raw?data=" + PercentEncode(okAnswer), SCRIPTED_PORT, RESULT_OK, "ok", ""},
        {"nginx JSON", "json/", NGINX_PORT, RESULT_OK, "{\"status\":\"ok\"}", ""},
        {"nginx echo of the body, ended by the close", "echo/", NGINX_PORT, RESULT_OK, "body", ""},
        {"204", "raw?data=" + PercentEncode(noContent), SCRIPTED_PORT, RESULT_FAILED, "",
         MSG_NO_DATA},
        {"407 is not answered on this road", "raw?data=" + PercentEncode(demand), SCRIPTED_PORT,
         RESULT_AUTH_FAILED, "", Lead(MSG_AUTH_DEMANDED)},
        {"refused", "x", REFUSED_PORT, RESULT_CONNECT_FAILED, "",
         Format(MSG_CONNECT, 0x100007f, 23209, WSAECONNREFUSED)},
        {"peer closes without answering", "close", SCRIPTED_PORT, RESULT_FAILED, "",
         Format(MSG_NO_STATUS, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Post post = Send(c.path, "body", LOOPBACK, c.port);
        EXPECT_EQ(c.result, post.result);
        EXPECT_EQ(c.body, post.body);
        EXPECT_EQ(c.result == RESULT_OK, post.responseFilled);
        if (c.result == RESULT_OK) {
            EXPECT_TRUE(post.events.empty());
            continue;
        }
        ASSERT_EQ(1u, post.events.size());
        const CapturedEvent& e = post.events[0];
        EXPECT_EQ(EVENTLOG_ERROR_TYPE, e.type);
        EXPECT_EQ(EventIdError, e.eventId);
        EXPECT_TRUE(StartsWith(e.text, Format(REPORT_FAILED, c.result))) << e.text;
        EXPECT_NE(std::string::npos, e.text.find(Format(REPORT_SERVER, LOOPBACK, c.port)));
        EXPECT_NE(std::string::npos, e.text.find(REPORT_NO_PROXY));
        EXPECT_NE(std::string::npos, e.text.find(std::string(REPORT_INFO) + c.piece)) << e.text;
    }
}

TEST_F(DirectPost, ReportCarriesTheWholeBuiltRequest)
{
    const std::string answer = "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad";
    const std::string path = "raw?data=" + PercentEncode(answer);
    Post post = Send(path, "abc");
    ASSERT_EQ(RESULT_FAILED, post.result);
    ASSERT_EQ(1u, post.events.size());

    // The event writer turns the report's line ends into spaces.
    const std::string sent = DirectHead(LOOPBACK, path, 3) + "abc\r\n";
    const std::string expected =
        Format(REPORT_FAILED, 1) +
        Format(REPORT_IDS, (int)GetCurrentProcessId(), (int)GetCurrentThreadId()) +
        Format(REPORT_SERVER, LOOPBACK, SCRIPTED_PORT) + REPORT_NO_PROXY + REPORT_INFO +
        Format(MSG_BAD_STATUS, 500, (int)answer.size()) + Base64(answer) + ". " +
        Format(REPORT_REQUEST, (int)sent.size()) + Base64(sent) + ". ";
    EXPECT_EQ(expected, post.events[0].text);
}

TEST_F(DirectPost, HeadMustFitItsBuffer)
{
    // "POST http://127.0.0.1/" + path + " HTTP/1.0\r\nAccept: */*\r\nContent-Length: 4\r\n\r\n"
    const size_t fixed = DirectHead(LOOPBACK, "", 4).size();
    const std::string prefix = "echo?pad=";
    const std::string longest = prefix + std::string(HEAD_MAX - fixed - prefix.size(), 'p');

    Post fits = Send(longest, "body");
    ASSERT_EQ(RESULT_OK, fits.result);
    EXPECT_EQ(HEAD_MAX, DirectHead(LOOPBACK, longest, 4).size());
    EXPECT_EQ(DirectHead(LOOPBACK, longest, 4) + "body\r\n", fits.body);

    struct {
        const char* name;
        std::string path;
        std::string host;
    } refused[] = {
        {"one byte too long", longest + "p", LOOPBACK},
        {"long host", "x", std::string(4000, 'h')},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Post post = Send(c.path, "body", c.host.c_str());
        EXPECT_EQ(RESULT_FAILED, post.result);
        EXPECT_FALSE(post.responseFilled);
        ASSERT_EQ(1u, post.events.size());
        EXPECT_TRUE(StartsWith(post.events[0].text, Format(REPORT_FAILED, 1)));
        if (c.host.size() < 100) { // a long host pushes the rest beyond the report's end
            EXPECT_NE(std::string::npos,
                      post.events[0].text.find(std::string(REPORT_INFO) + MSG_INVALID_PARAMETER));
        }
    }
}

TEST_F(DirectPost, SlowSuccessIsReportedAsAWarning)
{
    Post post = Send("slow?ms=10100", "");
    ASSERT_EQ(RESULT_OK, post.result);
    EXPECT_EQ("slow", post.body);
    ASSERT_EQ(1u, post.events.size());
    const CapturedEvent& e = post.events[0];
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, e.type);
    EXPECT_EQ(EventIdWarning, e.eventId);
    EXPECT_TRUE(StartsWith(e.text, Lead(REPORT_SLOW))) << e.text;
    const int elapsed = atoi(e.text.c_str() + Lead(REPORT_SLOW).size());
    EXPECT_GE(elapsed, 10000);
    EXPECT_LT(elapsed, 20000);
    EXPECT_NE(std::string::npos, e.text.find(REPORT_NO_INFO));
}

TEST_F(DirectPost, BodyLengthWithoutBytesIsRefused)
{
    // Read through a null pointer, this would take the host process down.
    ByteBuffer request = {5, nullptr};
    ByteBuffer response = {0, nullptr};
    TakeCapturedEvents();
    EXPECT_EQ(RESULT_FAILED, connector->SendPostRequestDirect("echo", &request, LOOPBACK,
                                                              SCRIPTED_PORT, &response));
    EXPECT_EQ(nullptr, response.data);
    std::vector<CapturedEvent> events = TakeCapturedEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_NE(std::string::npos,
              events[0].text.find(std::string(REPORT_INFO) + MSG_INVALID_PARAMETER));

    char servers[] = "http://127.0.0.1:23200/echo";
    EXPECT_EQ(RESULT_FAILED,
              connector->SendServiceRequest(&request, servers, "80", SERVICE_JSON, 0, nullptr,
                                            nullptr, 0, nullptr, nullptr, &response));
    EXPECT_EQ(RESULT_FAILED,
              connector->SendPostRequest(&request, "http://127.0.0.1:23200/echo", "80", 0, nullptr,
                                         nullptr, 0, nullptr, nullptr, &response));
    EXPECT_EQ(nullptr, response.data);
}
