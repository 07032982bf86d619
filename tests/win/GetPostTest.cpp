// peers: ca
// GET and HTTP/1.0 POST through the connector, as a host sends them: large
// downloads to memory, to a file and to both, chunked downloads, through
// Squid and a PAC script; exact heads on the wire; what the reports say.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "CaPeers.h"
#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "TestText.h"

namespace {

// What one request gave back. gotBuffer is kept apart from body because an empty string alone
// could mean either an empty answer or no buffer at all.
struct Outcome {
    int result = -1;
    bool gotBuffer = false;
    std::string body;
    std::vector<CapturedEvent> events;
};

// Copies the body out before FreeBuffer gives the library's memory back, so an Outcome owns
// everything it holds. FreeBuffer is also called when no data came.
void TakeResponse(ByteBuffer* response, Outcome* outcome)
{
    outcome->gotBuffer = response->data != nullptr;
    if (response->data)
        outcome->body.assign(reinterpret_cast<char*>(response->data), response->length);
    SharedConnector()->FreeBuffer(response);
}

// Events left from earlier requests are dropped first, so the outcome holds just those captured
// since. With keepBody false the connector gets a null buffer pointer, response stays empty and
// gotBuffer is false; a null fileName asks for no file.
Outcome Get(const std::string& url, const Road& road, bool keepBody, const char* fileName)
{
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    outcome.result = SharedConnector()->SendGetRequest(
        url.c_str(), road.useProxy, road.proxyAddress, road.proxyPort, road.proxyAuth, road.user,
        road.password, keepBody ? &response : nullptr, fileName);
    TakeResponse(&response, &outcome);
    outcome.events = TakeCapturedEvents();
    return outcome;
}

// Sends body through a buffer and drops older events first, as Get does. The port is an argument
// of its own because the POST call takes one besides the URL.
Outcome Post(const std::string& body, const std::string& url, const char* port, const Road& road)
{
    TakeCapturedEvents();
    // ByteBuffer needs a pointer to writable bytes, hence the copy. It must outlive the call. For
    // an empty body &bytes[0] is still valid, pointing at the terminating zero, and the length
    // sent is 0.
    std::string bytes = body;
    ByteBuffer request = {static_cast<uint32_t>(bytes.size()),
                          reinterpret_cast<unsigned char*>(&bytes[0])};
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    outcome.result = SharedConnector()->SendPostRequest(
        &request, url.c_str(), port, road.useProxy, road.proxyAddress, road.proxyPort,
        road.proxyAuth, road.user, road.password, &response);
    TakeResponse(&response, &outcome);
    outcome.events = TakeCapturedEvents();
    return outcome;
}

// The part of a report that introduces the request body, with the body's length in bytes before
// encoding: 5 for "hello". The caller appends the encoded text.
std::string RequestPiece(size_t length)
{
    char piece[64];
    snprintf(piece, sizeof piece, REPORT_REQUEST, static_cast<int>(length));
    return piece;
}

/* A file of the test's own, removed when the case is done. */
struct TempFile {
    std::string path;

    // The process id keeps runs at the same time apart. Deleting first clears a leftover of the
    // same name, so a file found after a request was written by that request.
    explicit TempFile(const char* name)
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        path =
            std::string(dir) + "orvisto-g1-" + std::to_string(GetCurrentProcessId()) + "-" + name;
        DeleteFileA(path.c_str());
    }
    // Runs as well when a failed ASSERT leaves the case early, so large downloads do not pile up
    // in the temporary folder.
    ~TempFile() { DeleteFileA(path.c_str()); }
};

/* Downloads are compared with the files nginx serves, read once. */
const std::string& Source(const char* name)
{
    // The first call reads both files, whichever is asked for, and they stay in memory until the
    // process ends. Any name other than "crl.bin" gives the big file.
    static std::string crl = ReadWholeFile(CaPeerPath("www/static/crl.bin"));
    static std::string big = ReadWholeFile(CaPeerPath("www/static/big.bin"));
    return std::string(name) == "crl.bin" ? crl : big;
}

/* Compared without printing hundreds of MB when they differ. */
void ExpectSameBytes(const std::string& expected, const std::string& actual, const char* what)
{
    // The sizes come first, as they make a readable message. ASSERT in a helper returns from the
    // helper alone, so the calling test goes on to its next check.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    EXPECT_TRUE(expected == actual) << what << " differs";
}

} // namespace

// Each case is one download by one road, with the memory and file targets chosen separately. The
// same bytes must arrive whether the length was announced or the answer came in chunks.
TEST(GetDownload, LargeFilesToMemoryToFileAndToBoth)
{
    ASSERT_NE(nullptr, SharedConnector());
    // Checks the sources before anything is compared with them: 40 << 20 is 41943040 bytes and 256
    // << 20 is 268435456.
    ASSERT_EQ(40u << 20, Source("crl.bin").size());
    ASSERT_EQ(256u << 20, Source("big.bin").size());
    struct Case {
        const char* name;
        const char* file; /* what nginx serves */
        std::string url;
        const Road* road;
        bool toMemory;
        bool toFile;
    };
    const std::string front = "http://" CA_FRONT;
    const Case cases[] = {
        {"CRL to memory", "crl.bin", front + "/static/crl.bin", &DIRECT, true, false},
        {"CRL to a file", "crl.bin", front + "/static/crl.bin", &DIRECT, false, true},
        {"CRL to both", "crl.bin", front + "/static/crl.bin", &DIRECT, true, true},
        {"256 MB to memory", "big.bin", front + "/static/big.bin", &DIRECT, true, false},
        {"256 MB to a file", "big.bin", front + "/static/big.bin", &DIRECT, false, true},
        {"256 MB to both", "big.bin", front + "/static/big.bin", &DIRECT, true, true},
        {"CRL through Squid", "crl.bin", front + "/static/crl.bin", &SQUID, true, true},
        {"CRL through Squid with Basic", "crl.bin", front + "/static/crl.bin", &SQUID_BASIC, true,
         false},
        {"CRL through PAC", "crl.bin", front + "/static/crl.bin", &PAC, true, false},
        {"256 MB through Squid", "big.bin", front + "/static/big.bin", &SQUID, true, true},
        /* The backend sends no length: nginx answers in irregular chunks. */
        {"chunked to both", "crl.bin", front + "/stream/crl.bin", &DIRECT, true, true},
        {"chunked 256 MB to memory", "big.bin", front + "/stream/big.bin", &DIRECT, true, false},
        {"chunked through Squid", "crl.bin", front + "/stream/crl.bin", &SQUID, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, so a file written by one case cannot pass for the result of
        // the next.
        TempFile file("download.bin");
        Outcome outcome = Get(c.url, *c.road, c.toMemory, c.toFile ? file.path.c_str() : nullptr);
        ASSERT_EQ(RESULT_OK, outcome.result);
        EXPECT_TRUE(ErrorEvents(outcome.events).empty());
        if (c.toMemory)
            ExpectSameBytes(Source(c.file), outcome.body, "memory");
        // With no file asked for, the path must still not exist: a download to memory leaves
        // nothing on disk under that name.
        if (c.toFile)
            ExpectSameBytes(Source(c.file), ReadWholeFile(file.path), "file");
        else
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.path.c_str()));
    }
}

// Every case must give exactly one event, which names the URL. The same refused server gives
// RESULT_CONNECT_FAILED directly but RESULT_FAILED through Squid, because there the connection to
// the proxy itself succeeds.
TEST(GetDownload, FailuresAreReportedWithTheUrlAndNoBody)
{
    const std::string fileError = MSG_FILE_WRITE;
    struct Case {
        const char* name;
        std::string url;
        const Road* road;
        const char* fileName;
        int result;
        std::string message; /* in the report */
        // True just for the file that cannot be created: the download reached memory whole, so the
        // call fails but the host still gets the buffer.
        bool bodyKept;       /* the body already received stays the host's */
    };
    const Case cases[] = {
        {"a file that cannot be created", "http://" CA_FRONT "/static/crl.bin", &DIRECT,
         "Z:\\no-such-folder-g1\\crl.bin", RESULT_FAILED, fileError, true},
        {"a missing file", "http://" CA_FRONT "/static/missing.bin", &DIRECT, nullptr,
         RESULT_FAILED, "404", false},
        {"a refused server", "http://" CA_REFUSED "/x", &DIRECT, nullptr, RESULT_CONNECT_FAILED, "",
         false},
        {"a refused server through Squid", "http://" CA_REFUSED "/x", &SQUID, nullptr,
         RESULT_FAILED, "", false},
        {"a host field too long", "http://" + std::string(272, 'h') + "/x", &DIRECT, nullptr,
         RESULT_FAILED, MSG_INVALID_PARAMETER, false},
        {"a path too long", "http://" CA_FRONT "/" + std::string(272, 'p'), &DIRECT, nullptr,
         RESULT_FAILED, MSG_INVALID_PARAMETER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A buffer is offered in every case, so a missing one is the connector's doing and not the
        // test's.
        Outcome outcome = Get(c.url, *c.road, true, c.fileName);
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_EQ(c.bodyKept, outcome.gotBuffer);
        if (c.bodyKept)
            ExpectSameBytes(Source("crl.bin"), outcome.body, "memory");
        // Has to be an ASSERT, since events[0] is read next.
        ASSERT_EQ(1u, outcome.events.size());
        const std::string& text = outcome.events[0].text;
        // The port is empty because a GET call has no port argument; in the report the URL stands
        // alone.
        EXPECT_TRUE(Contains(text, ServerPiece(c.url, ""))) << text;
        EXPECT_TRUE(Contains(text, c.message)) << text;
        // A GET has no request body, so the part that would introduce one must be absent.
        EXPECT_FALSE(Contains(text, Lead(REPORT_REQUEST))) << text;
    }
}

TEST(GetHead, ExactBytesOnTheWire)
{
    struct Case {
        const char* name;
        std::string url;
        const Road* road;
        // The header lines without the empty line that ends a head; the comparison adds it.
        std::string head;
    };
    const Case cases[] = {
        {"absolute URL through a proxy", "http://srv1/crl/list.crl", &RECORDER_PROXY,
         "GET http://srv1/crl/list.crl HTTP/1.1\r\nAccept: */*\r\nHost: srv1\r\n"},
        {"the URL exactly as given, port kept", "HTTPS://srv1:8080//a?b=c", &RECORDER_PROXY,
         "GET HTTPS://srv1:8080//a?b=c HTTP/1.1\r\nAccept: */*\r\nHost: srv1:8080\r\n"},
        {"no scheme", "srv1/x", &RECORDER_PROXY,
         "GET srv1/x HTTP/1.1\r\nAccept: */*\r\nHost: srv1\r\n"},
        /* Direct: the port comes from the host field, not the default 80. */
        {"direct to the host field's port", "http://" CA_RECORDER "/a", &DIRECT,
         "GET http://" CA_RECORDER "/a HTTP/1.1\r\nAccept: */*\r\nHost: " CA_RECORDER "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Get(c.url, *c.road, true, nullptr);
        ASSERT_EQ(RESULT_OK, outcome.result);
        EXPECT_EQ(c.head + "\r\n", outcome.body);
        EXPECT_TRUE(ErrorEvents(outcome.events).empty());
    }
}

TEST(PostRequest, ExactBytesOnTheWire)
{
    struct Case {
        const char* name;
        std::string url;
        // The proxy cases pass "1" to show that the argument leaves no trace in the request line,
        // while a port in the host field, as in srv1:81, stays there.
        const char* port;
        const Road* road;
        std::string body;
        std::string head;
    };
    const Case cases[] = {
        {"https and doubled slashes", "https://srv1//x/y", "1", &RECORDER_PROXY, "hello",
         "POST http://srv1/x/y HTTP/1.0\r\nAccept: */*\r\nContent-Length: 5\r\n"},
        {"no path, empty body", "srv1:81", "1", &RECORDER_PROXY, "",
         "POST http://srv1:81/ HTTP/1.0\r\nAccept: */*\r\nContent-Length: 0\r\n"},
        /* Direct with no port in the host field: the port argument is used. */
        {"direct to the port argument", "http://127.0.0.1//p", CA_RECORDER_PORT, &DIRECT, "b",
         "POST http://127.0.0.1/p HTTP/1.0\r\nAccept: */*\r\nContent-Length: 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Post(c.body, c.url, c.port, *c.road);
        ASSERT_EQ(RESULT_OK, outcome.result);
        // The recorder returns the body as well as the head, so this also shows that nothing is
        // sent after the Content-Length bytes.
        EXPECT_EQ(c.head + "\r\n" + c.body, outcome.body);
        EXPECT_TRUE(ErrorEvents(outcome.events).empty());
    }
}

// Two requests go over each road through the one shared connector: a binary OCSP request, then a
// JSON text to the echo. The second therefore also shows that the first left the connector usable.
TEST(PostRequest, RealServersDirectlyAndThroughProxies)
{
    std::string ocsp = ReadWholeFile(CaPeerPath("ca/ocsp.req"));
    ASSERT_FALSE(ocsp.empty());
    std::string json = "{\"post\":\"as HTTP/1.0\"}";
    for (const Road* road : {&DIRECT, &SQUID, &SQUID_BASIC, &PAC}) {
        SCOPED_TRACE(road->name);
        Outcome outcome = Post(ocsp, "http://" CA_FRONT "/services/ocsp/", "80", *road);
        ASSERT_EQ(RESULT_OK, outcome.result);
        // The answer is judged by what it says about leaf.crt and not compared byte for byte with
        // a stored one.
        std::string verdict = CheckAnswer("ocsp", outcome.body);
        EXPECT_TRUE(Contains(verdict, "leaf.crt: good")) << verdict;

        /* To HTTP/1.0 nginx's echo has no length and ends with the close. */
        outcome = Post(json, "http://" CA_FRONT "/echo/", "80", *road);
        ASSERT_EQ(RESULT_OK, outcome.result);
        EXPECT_EQ(json, outcome.body);
        EXPECT_TRUE(ErrorEvents(outcome.events).empty());
    }
}

// A failed POST is reported with its body, so the report alone is enough to see what was sent.
// That holds even for the path that is too long, which is turned down as an invalid parameter.
TEST(PostRequest, ReportsCarryTheUrlThePortAndTheBody)
{
    struct Case {
        const char* name;
        std::string url;
        const char* port;
        std::string body;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {"a server error", "http://" CA_FRONT "/fail/", "80", "hello", RESULT_FAILED, "500"},
        {"a refused server", "http://127.0.0.1/x", "23269", "hello", RESULT_CONNECT_FAILED, ""},
        {"a path too long", "http://" CA_FRONT "/" + std::string(272, 'p'), "80", "hello",
         RESULT_FAILED, MSG_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Post(c.body, c.url, c.port, DIRECT);
        EXPECT_EQ(c.result, outcome.result);
        ASSERT_EQ(1u, outcome.events.size());
        const std::string& text = outcome.events[0].text;
        // Here the port argument is part of the expected text, unlike in the GET reports.
        EXPECT_TRUE(Contains(text, ServerPiece(c.url, c.port))) << text;
        EXPECT_TRUE(Contains(text, c.message)) << text;
        // Each body is "hello", so the report must give the length 5 followed directly by its
        // Base64 form, aGVsbG8=, which has 8 characters.
        EXPECT_TRUE(Contains(text, RequestPiece(c.body.size()) + "aGVsbG8=")) << text;
    }

    // Called directly because Post always builds a request buffer. A null request must fail with
    // one event and leave the response empty.
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    EXPECT_EQ(RESULT_FAILED,
              SharedConnector()->SendPostRequest(nullptr, "http://" CA_FRONT "/echo/", "80", 0,
                                                 nullptr, nullptr, 0, nullptr, nullptr, &response));
    EXPECT_EQ(nullptr, response.data);
    EXPECT_EQ(1u, TakeCapturedEvents().size());
}

// Being slow does not make a request fail: the result stays RESULT_OK and the event is a warning,
// not an error.
TEST(PostRequest, SlowSuccessIsReportedAndAFastOneIsNot)
{
    Outcome fast = Post("quick", "http://" CA_RECORDER "/fast", "80", DIRECT);
    ASSERT_EQ(RESULT_OK, fast.result);
    // Looks at all events, not just the errors, since a wrongly given slowness report would be a
    // warning.
    EXPECT_TRUE(fast.events.empty());

    Outcome slow = Post("slow", "http://" CA_RECORDER "/slow/10100", "80", DIRECT);
    ASSERT_EQ(RESULT_OK, slow.result);
    ASSERT_EQ(1u, slow.events.size());
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, slow.events[0].type);
    std::string lead = Lead(REPORT_SLOW);
    // The report has to begin with the lead, because the number is read at the offset right behind
    // it.
    ASSERT_EQ(0u, slow.events[0].text.find(lead)) << slow.events[0].text;
    // atoi stops at the first character that is not a digit, so the words after the number do no
    // harm. The wide range, 10000 up to but not including 20000, leaves room for a busy machine.
    int elapsed = atoi(slow.events[0].text.c_str() + lead.size());
    EXPECT_GE(elapsed, 10000);
    EXPECT_LT(elapsed, 20000);
}
