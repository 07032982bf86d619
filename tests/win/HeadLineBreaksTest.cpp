// peers: ca
// A CR or LF in text that the library writes into a request head (identifier,
// URL, server entry, PAC address, direct host and path) would let the caller's
// text add header lines of its own. Every road is aimed at the recording peer,
// which answers with the head it received: a refused call gets no answer and
// reports the parameter message instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaPeers.h"
#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"

namespace {

// Sends GET, POST, service and direct requests with CR or LF in their text and checks both the
// result and what the peer echoed. Get, Post, Service and Direct each empty the captured events,
// make one call and pass the response to Finish, which gathers result, body and events into an
// Outcome. The tests judge that Outcome, for a refusal through ExpectRefusedBeforeSending. The
// connector and the event capture are shared by the calls, so clearing, calling and collecting
// must stay in that order.
const char INJECTED[] = "\r\nX-Injected: yes";

/* The text with CR and LF shown as \r and \n, for the trace. */
std::string Shown(const std::string& text)
{
    std::string shown;
    for (char c : text)
        shown += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    return shown;
}

struct Outcome {
    int result = -1;
    std::string body;
    std::vector<CapturedEvent> events;
};

Outcome Finish(int result, ByteBuffer* response)
{
    Outcome outcome;
    outcome.result = result;
    // A call without an answer can leave data null; the body then stays empty, which is what
    // ExpectRefusedBeforeSending compares with. Passing the length keeps a NUL byte from cutting
    // the text short.
    if (response->data)
        outcome.body.assign(reinterpret_cast<char*>(response->data), response->length);
    // The body has been copied by now, so the buffer can go back, on failed calls as well as on
    // good ones.
    SharedConnector()->FreeBuffer(response);
    outcome.events = TakeCapturedEvents();
    return outcome;
}

Outcome Get(const std::string& url, const Road& road)
{
    // Drops events left by earlier calls, so that the last event in the Outcome belongs to this
    // call.
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    int result = SharedConnector()->SendGetRequest(url.c_str(), road.useProxy, road.proxyAddress,
                                                   road.proxyPort, road.proxyAuth, road.user,
                                                   road.password, &response, nullptr);
    return Finish(result, &response);
}

Outcome Post(const std::string& url, const Road& road)
{
    TakeCapturedEvents();
    unsigned char body[] = "b";
    // The length 1 leaves out the terminating NUL of the array.
    ByteBuffer request = {1, body};
    ByteBuffer response = {0, nullptr};
    int result = SharedConnector()->SendPostRequest(
        &request, url.c_str(), "80", road.useProxy, road.proxyAddress, road.proxyPort,
        road.proxyAuth, road.user, road.password, &response);
    return Finish(result, &response);
}

Outcome Service(const std::string& servers, const Road& road)
{
    TakeCapturedEvents();
    unsigned char body[] = "{}";
    ByteBuffer request = {2, body};
    ByteBuffer response = {0, nullptr};
    // The copy gives a writable, NUL-terminated list, while the caller's const string stays as it
    // was.
    std::string list = servers;
    int result = SharedConnector()->SendServiceRequest(
        &request, &list[0], "80", SERVICE_JSON, road.useProxy, road.proxyAddress, road.proxyPort,
        road.proxyAuth, road.user, road.password, &response);
    return Finish(result, &response);
}

// Takes no Road, since this call has no proxy parameters. The path comes first, before the request
// and the host.
Outcome Direct(const std::string& path, const std::string& host, const char* port)
{
    TakeCapturedEvents();
    unsigned char body[] = "b";
    ByteBuffer request = {1, body};
    ByteBuffer response = {0, nullptr};
    int result = SharedConnector()->SendPostRequestDirect(path.c_str(), &request, host.c_str(),
                                                          port, &response);
    return Finish(result, &response);
}

// A failed result alone could also come from a network error. The empty body and the parameter
// message in the last event tie the failure to the refusal.
void ExpectRefusedBeforeSending(const Outcome& outcome)
{
    EXPECT_EQ(RESULT_FAILED, outcome.result);
    EXPECT_EQ("", outcome.body) << "the recording peer answered: the head was sent";
    // Must be an ASSERT, because back() on an empty vector is undefined. It leaves only this
    // function; the calling test goes on.
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_TRUE(Contains(outcome.events.back().text, MSG_INVALID_PARAMETER))
        << outcome.events.back().text;
}

} // namespace

TEST(LineBreaks, UrlsServerEntriesAndPacAddressesAreRefusedBeforeSending)
{
    /* A PAC address that would otherwise be fetched from the recording peer. */
    const std::string pacAddress = "http://" CA_RECORDER "/p.pac" + std::string(INJECTED);
    // The pointer comes from a named string, which has to live as long as this road is used.
    const Road pacRoad = {"PAC",   1,    pacAddress.c_str(), CA_RECORDER_PORT, 0, nullptr,
                          nullptr, false};
    // The break sits before the path here and behind it in inPath. The last two texts hold a
    // single LF or CR, so a check for the CR LF pair alone would not pass.
    const std::string inHost = "http://srv1" + std::string(INJECTED) + "/x";
    const std::string inPath = "http://srv1/x" + std::string(INJECTED);
    const std::string onlyLf = "http://srv1/x\nX-Injected: yes";
    const std::string onlyCr = "http://srv1/x\rX-Injected: yes";

    for (const std::string& url : {inHost, inPath, onlyLf, onlyCr}) {
        SCOPED_TRACE(Shown(url));
        ExpectRefusedBeforeSending(Get(url, RECORDER_PROXY));
        ExpectRefusedBeforeSending(Post(url, RECORDER_PROXY));
        ExpectRefusedBeforeSending(Service(url, RECORDER_PROXY));
    }
    {
        SCOPED_TRACE("PAC address");
        // The URL has no line break, so the refusal has to come from the PAC address.
        ExpectRefusedBeforeSending(Get("http://srv1/x", pacRoad));
        ExpectRefusedBeforeSending(Service("http://srv1/x", pacRoad));
    }
    {
        SCOPED_TRACE("named proxy address");
        const std::string proxy = std::string(CA_RECORDER_HOST) + INJECTED;
        const Road proxyRoad = {"proxy", 1,       proxy.c_str(), CA_RECORDER_PORT,
                                0,       nullptr, nullptr,       false};
        ExpectRefusedBeforeSending(Get("http://srv1/x", proxyRoad));
    }
}

TEST(LineBreaks, AServerWalkGoesPastAnEntryWithALineBreak)
{
    /* The refused entry is reported; the next one is sent as usual. */
    Outcome outcome =
        Service("http://srv1/x" + std::string(INJECTED) + ";http://srv2/services/", RECORDER_PROXY);
    ASSERT_EQ(RESULT_OK, outcome.result);
    EXPECT_TRUE(Contains(outcome.body, "POST http://srv2/services/ HTTP/1.1\r\n")) << outcome.body;
    EXPECT_FALSE(Contains(outcome.body, "X-Injected")) << outcome.body;
    // Exactly one error belongs to the first entry; a second would mean that srv2 had trouble too.
    // The ASSERT also guards the index 0 below.
    ASSERT_EQ(1u, ErrorEvents(outcome.events).size());
    EXPECT_TRUE(Contains(ErrorEvents(outcome.events)[0].text, MSG_INVALID_PARAMETER));
}

TEST(LineBreaks, DirectPostHostAndPathAreRefusedBeforeSending)
{
    ExpectRefusedBeforeSending(Direct("x" + std::string(INJECTED), CA_RECORDER, "80"));
    ExpectRefusedBeforeSending(Direct("x", CA_RECORDER + std::string(INJECTED), "80"));
    /* The same call without the line break reaches the peer. */
    Outcome sent = Direct("x", CA_RECORDER, "80");
    EXPECT_EQ(RESULT_OK, sent.result);
    // The path was given as "x", and the request line is expected to show "/x" behind the host.
    EXPECT_TRUE(Contains(sent.body, "POST http://" CA_RECORDER "/x HTTP/1.0\r\n")) << sent.body;
}

TEST(LineBreaks, AnIdentifierWithALineBreakIsNotStored)
{
    const OrvistoHost& host = LoadOrvisto();
    ASSERT_NE(nullptr, host.setThreadMessageId);
    // A known identifier goes in first, so that the requests below can show it survived each
    // refusal.
    ASSERT_EQ(1, host.setThreadMessageId("id-before"));
    // The last text ends in a bare CR and names no header, so only the 0 returned and the kept
    // identifier can show its refusal.
    for (const char* id : {"abc\r\nX-Injected: yes", "abc\nX-Injected: yes", "abc\r"}) {
        SCOPED_TRACE(Shown(id));
        EXPECT_EQ(0, host.setThreadMessageId(id));
        Outcome outcome = Service("http://srv1/services/", RECORDER_PROXY);
        ASSERT_EQ(RESULT_OK, outcome.result);
        EXPECT_TRUE(Contains(outcome.body, "\r\nX-Request-ID: id-before\r\n")) << outcome.body;
        EXPECT_FALSE(Contains(outcome.body, "X-Injected")) << outcome.body;
    }
    /* Beyond the 127 bytes that are kept a line break reaches no head. */
    std::string longId = std::string(127, 'q') + "\r\nX-Injected: yes";
    // The CR is at index 127, the first byte past the kept 127, so the call returns 1. With 126
    // letters it would fall inside the kept part.
    EXPECT_EQ(1, host.setThreadMessageId(longId.c_str()));
    Outcome outcome = Service("http://srv1/services/", RECORDER_PROXY);
    EXPECT_TRUE(Contains(outcome.body, "\r\nX-Request-ID: " + std::string(127, 'q') + "\r\n"))
        << outcome.body;
    // Null counts as an accepted value, not as a refused one.
    EXPECT_EQ(1, host.setThreadMessageId(nullptr));
}
