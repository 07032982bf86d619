// peers: echo
// Credentials must not reach the Event Log, an error text or standard
// output, however a peer quotes the request: every road runs against peers
// that answer 200, 407 and 502 with the whole request (and every
// authorization value in it, as sent and decoded) as their body. Each road
// has a password of its own; every text is searched for it and for its
// base64 forms, as it is and inside every base64 run it holds, and the marker
// must stand where the values were.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctype.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/CredentialMask.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "SspiBridge.h"
#include "TestText.h"
#include "http/ExchangeState.h"
#include "http/HttpExchange.h"
#include "proxy/AttemptLoop.h"

namespace {

const char LOOPBACK[] = "127.0.0.1";
const int OK_PORT = 23300;
const int DEMAND_PORT = 23301;
const int BAD_GATEWAY_PORT = 23302;
const char PAC_TO_DEMAND[] = "http://127.0.0.1:23303/proxy.pac";
const char PAC_TO_BAD_GATEWAY[] = "http://127.0.0.1:23304/proxy.pac";
/* A PAC server whose "script" is the quoted download request: it does not
 * compile, so the evaluator prints its diagnostics. */
const char PAC_UNREADABLE[] = "http://127.0.0.1:23300/proxy.pac";
/* The destination behind the proxies; the proxies answer themselves. */
const char ORIGIN_URL[] = "http://127.0.0.1:23300/target";

/* The token every context step gives under SSPI_ENDLESS: 16 zero bytes. */
const std::string ENDLESS_TOKEN = "AAAAAAAAAAAAAAAAAAAAAA==";

/* An error text large enough for the whole quoted answer. */
const uint32_t WHOLE_ANSWER_CAPACITY = 1 << 16;

struct Credentials {
    std::string user;
    std::string password;
};

/* Each road its own password, so that a find names the road. */
Credentials ForRoad(const char* road)
{
    return {"echo-user", std::string("Pw-") + road + "-q7Zk"};
}

std::vector<std::string> SecretForms(const Credentials& c)
{
    return {c.password, Base64(c.user + ":" + c.password), Base64(c.password)};
}

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

/* The bytes of a base64 run, as far as its whole groups go. */
std::string DecodeRun(const std::string& run)
{
    std::string out;
    for (size_t i = 0; i + 4 <= run.size(); i += 4) {
        int v[4];
        int n = 0;
        for (; n < 4 && Base64Value(run[i + n]) >= 0; n++)
            v[n] = Base64Value(run[i + n]);
        if (n < 2)
            break;
        out += char((v[0] << 2) | (v[1] >> 4));
        if (n > 2)
            out += char(((v[1] & 15) << 4) | (v[2] >> 2));
        if (n > 3)
            out += char(((v[2] & 3) << 6) | v[3]);
        if (n < 4)
            break;
    }
    return out;
}

/* Every run of 8 or more base64 characters, decoded: the answers and the
 * request bytes of a report, among others. */
std::vector<std::string> DecodedRuns(const std::string& text)
{
    std::vector<std::string> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (!IsBase64Char(text[i])) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsBase64Char(text[end]))
            end++;
        if (end - i >= 8)
            runs.push_back(DecodeRun(text.substr(i, end - i)));
        i = end;
    }
    return runs;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

/* Printable for a failure message. */
std::string Shown(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c >= 32 && c < 127) ? char(c) : c == '\n' ? '|' : '.';
    return out.substr(0, 3000);
}

/* In a decoded answer or request: behind every authorization field name
 * (and behind the peer's "credentials:" quote) only the marker stands, or
 * the part of it before a cut. */
void ExpectOnlyMarkers(const std::string& where, const std::string& decoded)
{
    const std::string lower = Lower(decoded);
    for (const char* name : {"authorization:", "credentials:"}) {
        size_t at = 0;
        while ((at = lower.find(name, at)) != std::string::npos) {
            at += strlen(name);
            size_t p = at;
            while (p < decoded.size() && decoded[p] == ' ')
                p++;
            size_t word = p;
            while (word < decoded.size() && isalpha(static_cast<unsigned char>(decoded[word])))
                word++;
            if (word < decoded.size() && decoded[word] == ' ' && word > p)
                p = word + 1;
            const size_t end = decoded.find_first_of("\r\n", p);
            const std::string value = decoded.substr(p, end == std::string::npos ? end : end - p);
            EXPECT_EQ(0u, std::string(MASK_MARKER).find(value))
                << where << ": \"" << Shown(value) << "\" behind " << name << " in "
                << Shown(decoded);
        }
    }
}

/* No secret of c in text, as it is or inside its base64 runs; no token of
 * the SSPI bridge either. Returns the decoded runs that showed the marker
 * behind a Proxy-Authorization field, so that a road can demand one. */
int ExpectClean(const std::string& where, const std::string& text, const Credentials& c)
{
    std::vector<std::string> views = DecodedRuns(text);
    views.push_back(text);
    int markers = 0;
    for (size_t v = 0; v < views.size(); v++) {
        for (const std::string& form : SecretForms(c))
            EXPECT_FALSE(Contains(views[v], form))
                << where << ": " << form << " in " << Shown(views[v]);
        EXPECT_FALSE(Contains(views[v], ENDLESS_TOKEN)) << where << ": " << Shown(views[v]);
        if (v + 1 < views.size()) {
            ExpectOnlyMarkers(where, views[v]);
            markers +=
                Contains(views[v], std::string("Proxy-Authorization: Basic ") + MASK_MARKER) ||
                Contains(views[v], std::string("Proxy-Authorization: NTLM ") + MASK_MARKER) ||
                Contains(views[v], std::string("Proxy-Authorization: Negotiate ") + MASK_MARKER);
        }
    }
    return markers;
}

/* Standard output of the process (the library's PAC diagnostics) goes to a
 * file while a capture lives. Both modules share the C runtime's descriptor
 * 1, so redirecting it catches the library's printf as well. */
class StdoutCapture {
public:
    StdoutCapture()
    {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        GetTempFileNameA(dir, "ocr", 0, path_);
        fflush(stdout);
        saved_ = _dup(1);
        const int file = _open(path_, _O_WRONLY | _O_TRUNC | _O_BINARY);
        _dup2(file, 1);
        _close(file);
    }

    /* Restores standard output and gives what was written. */
    std::string Finish()
    {
        fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
        std::string text;
        FILE* f = fopen(path_, "rb");
        if (f) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        DeleteFileA(path_);
        return text;
    }

private:
    char path_[MAX_PATH];
    int saved_ = -1;
};

/* What one public road left behind. */
struct RoadTrace {
    int result = -1;
    std::vector<CapturedEvent> events;
};

class CredentialEcho : public ::testing::Test {
protected:
    void SetUp() override
    {
        connector_ = SharedConnector();
        ASSERT_NE(nullptr, connector_);
        /* Negotiate and NTLM tokens without a real package: every 407 that
         * offers them is answered with another token. */
        ASSERT_TRUE(InstallFreshSspiBridge(LoadOrvisto().dll, SSPI_ENDLESS));
        ASSERT_TRUE(InstallFreshSspiBridge(GetModuleHandle(nullptr), SSPI_ENDLESS));
        TakeCapturedEvents();
    }

    void TearDown() override
    {
        RemoveSspiBridge(LoadOrvisto().dll);
        RemoveSspiBridge(GetModuleHandle(nullptr));
    }

    /* Checks every event of a road; returns how many showed the marker. */
    int CheckEvents(const std::string& road, const RoadTrace& trace, const Credentials& c)
    {
        int markers = 0;
        for (const CapturedEvent& event : trace.events)
            markers += ExpectClean(road, event.text, c);
        return markers;
    }

public:
    RoadTrace Service(const char* proxy, const Credentials& c)
    {
        unsigned char body[] = "service request body";
        ByteBuffer request = {sizeof body - 1, body};
        ByteBuffer response = {0, nullptr};
        char servers[] = "http://127.0.0.1:23300/";
        RoadTrace trace;
        trace.result = connector_->SendServiceRequest(&request, servers, "23300", SERVICE_OCSP, 1,
                                                      proxy, PortOf(proxy), 1, c.user.c_str(),
                                                      c.password.c_str(), &response);
        connector_->FreeBuffer(&response);
        trace.events = TakeCapturedEvents();
        return trace;
    }

    RoadTrace Get(const char* proxy, const Credentials& c)
    {
        ByteBuffer response = {0, nullptr};
        RoadTrace trace;
        trace.result =
            connector_->SendGetRequest(ORIGIN_URL, 1, proxy, PortOf(proxy), 1, c.user.c_str(),
                                       c.password.c_str(), &response, nullptr);
        connector_->FreeBuffer(&response);
        trace.events = TakeCapturedEvents();
        return trace;
    }

    RoadTrace Post(const char* proxy, const Credentials& c)
    {
        /* A body that carries the password too: the report quotes it. */
        std::string body = "field=" + c.password;
        ByteBuffer request = {static_cast<uint32_t>(body.size()),
                              reinterpret_cast<unsigned char*>(&body[0])};
        ByteBuffer response = {0, nullptr};
        RoadTrace trace;
        trace.result =
            connector_->SendPostRequest(&request, ORIGIN_URL, "23300", 1, proxy, PortOf(proxy), 1,
                                        c.user.c_str(), c.password.c_str(), &response);
        connector_->FreeBuffer(&response);
        trace.events = TakeCapturedEvents();
        return trace;
    }

    /* The named proxies are "127.0.0.1:PORT" texts; a PAC address takes the
     * port of its own server. */
    static const char* PortOf(const char* proxy)
    {
        const char* colon = strrchr(proxy, ':');
        static thread_local char port[8];
        snprintf(port, sizeof port, "%d", colon ? atoi(colon + 1) : 80);
        return port;
    }

    IOrvisto* connector_ = nullptr;
};

struct ProxyCase {
    const char* name;
    const char* proxy;
    int expected; /* result of the road */
    bool quoted;  /* the failure event quotes a request with credentials */
};

const ProxyCase PROXIES[] = {
    {"named proxy answering 407", "127.0.0.1:23301", RESULT_AUTH_FAILED, true},
    {"named proxy answering 407 to Basic", "127.0.0.1:23305", RESULT_AUTH_FAILED, true},
    {"named proxy answering 502", "127.0.0.1:23302", RESULT_FAILED, true},
    {"named proxy answering 200", "127.0.0.1:23300", RESULT_OK, false},
    {"PAC-chosen proxy answering 407", PAC_TO_DEMAND, RESULT_AUTH_FAILED, true},
    {"PAC-chosen proxy answering 502", PAC_TO_BAD_GATEWAY, RESULT_FAILED, true},
};

} // namespace

TEST_F(CredentialEcho, ProxiedRoadsReportNoCredentials)
{
    StdoutCapture out;
    for (const ProxyCase& c : PROXIES) {
        struct Road {
            const char* name;
            RoadTrace (CredentialEcho::*run)(const char*, const Credentials&);
        };
        const Road roads[] = {{"service", &CredentialEcho::Service},
                              {"get", &CredentialEcho::Get},
                              {"post", &CredentialEcho::Post}};
        for (const Road& road : roads) {
            const std::string where = std::string(road.name) + ", " + c.name;
            const Credentials credentials =
                ForRoad((std::string(road.name) + "-" + std::to_string(&c - PROXIES)).c_str());
            const RoadTrace trace = (this->*road.run)(c.proxy, credentials);
            EXPECT_EQ(c.expected, trace.result) << where;
            const int markers = CheckEvents(where, trace, credentials);
            if (c.quoted) {
                EXPECT_FALSE(ErrorEvents(trace.events).empty()) << where;
                EXPECT_GT(markers, 0) << where << ": the quoted request does not show";
            }
        }
    }
    const std::string printed = out.Finish();
    EXPECT_FALSE(Contains(printed, "Pw-")) << Shown(printed);
}

/* A PAC "script" that is the quoted download request fails to compile and
 * is printed in part; the download carried no credentials, and the
 * request's do not appear either. */
TEST_F(CredentialEcho, PacDiagnosticsShowNoCredentials)
{
    const Credentials credentials = ForRoad("pac-print");
    StdoutCapture out;
    const RoadTrace trace = Get(PAC_UNREADABLE, credentials);
    const std::string printed = out.Finish();
    EXPECT_EQ(RESULT_FAILED, trace.result);
    EXPECT_TRUE(Contains(printed, "GET "))
        << "the diagnostics were not captured: " << Shown(printed);
    ExpectClean("printed", printed, credentials);
    CheckEvents("pac print", trace, credentials);
}

TEST_F(CredentialEcho, DirectPostReportsNoAuthorizationValues)
{
    /* No credentials of the library here; a body that looks like a head
     * with an authorization field is quoted back and reported. */
    const std::string token = Base64("direct:Pw-direct-q7Zk");
    std::string body = "Authorization: Basic " + token + "\r\nX: 1\r\n";
    ByteBuffer request = {static_cast<uint32_t>(body.size()),
                          reinterpret_cast<unsigned char*>(&body[0])};
    for (int port : {DEMAND_PORT, BAD_GATEWAY_PORT}) {
        ByteBuffer response = {0, nullptr};
        const int result = connector_->SendPostRequestDirect(
            "direct", &request, LOOPBACK, std::to_string(port).c_str(), &response);
        connector_->FreeBuffer(&response);
        EXPECT_EQ(port == DEMAND_PORT ? RESULT_AUTH_FAILED : RESULT_FAILED, result);
        const std::vector<CapturedEvent> events = ErrorEvents(TakeCapturedEvents());
        ASSERT_EQ(1u, events.size()) << port;
        std::vector<std::string> views = DecodedRuns(events[0].text);
        bool shown = false;
        for (const std::string& view : views) {
            EXPECT_FALSE(Contains(view, token)) << Shown(view);
            EXPECT_FALSE(Contains(view, "direct:Pw-")) << Shown(view);
            ExpectOnlyMarkers("direct post", view);
            shown |= Contains(view, std::string("Authorization: Basic ") + MASK_MARKER);
        }
        EXPECT_TRUE(shown) << Shown(events[0].text);
    }
}

/* Below the connector, with an error text that holds the whole answer: the
 * masking covers all of it, not only the start a report shows. Basic first,
 * then Negotiate and NTLM rounds with their tokens, each quoted by a 407. */
TEST_F(CredentialEcho, WholeAnswerInTheErrorTextIsMasked)
{
    const Credentials credentials = ForRoad("linked");
    for (int port : {DEMAND_PORT, BAD_GATEWAY_PORT}) {
        ExchangeState* state = nullptr;
        ASSERT_TRUE(CreateExchangeState(LinkedConnector(), 1, LOOPBACK, 1, credentials.user.c_str(),
                                        credentials.password.c_str(), &state));
        const std::string head =
            std::string("GET ") + ORIGIN_URL +
            " HTTP/1.1\r\nHost: 127.0.0.1:23300\r\nX-Quote: " + credentials.password + "\r\n";
        std::vector<char> errorText(WHOLE_ANSWER_CAPACITY, '\0');
        const EntryRequest request = {LOOPBACK, port, head.c_str(), nullptr, {nullptr, nullptr}};
        const int result = RunAuthenticatedExchange(LinkedConnector(), state, request,
                                                    {errorText.data(), WHOLE_ANSWER_CAPACITY});
        const uint32_t tried = state->triedSchemes;
        ReleaseExchangeState(LinkedConnector(), state);
        const std::string text = errorText.data();
        EXPECT_EQ(port == DEMAND_PORT ? RESULT_AUTH_FAILED : RESULT_FAILED, result);
        ASSERT_FALSE(Contains(text, "...")) << "the answer was cut";
        EXPECT_GT(ExpectClean("linked", text, credentials), 0) << Shown(text);
        if (port == DEMAND_PORT) {
            /* The last 407 answered an NTLM round: its token was quoted. */
            EXPECT_TRUE(tried & SCHEME_NTLM) << tried;
            bool ntlmShown = false;
            for (const std::string& view : DecodedRuns(text))
                ntlmShown |=
                    Contains(view, std::string("Proxy-Authorization: NTLM ") + MASK_MARKER);
            EXPECT_TRUE(ntlmShown) << Shown(text);
        }
    }
}

/* The exchange engine alone, with no record (as the direct post calls it):
 * the authorization values of its own request are hidden wherever the answer
 * quotes them. */
TEST_F(CredentialEcho, ExchangeWithoutRecordHidesItsRequestValues)
{
    const std::string token = Base64("norecord:Pw-norecord-q7Zk");
    std::string request = std::string("GET ") + ORIGIN_URL + " HTTP/1.1\r\nAuthorization: Basic " +
                          token + "\r\n\r\n";
    ByteBuffer sent = {static_cast<uint32_t>(request.size()),
                       reinterpret_cast<unsigned char*>(&request[0])};
    std::vector<char> errorText(WHOLE_ANSWER_CAPACITY, '\0');
    EXPECT_EQ(RESULT_FAILED,
              HttpExchange(LinkedConnector(),
                           {LOOPBACK, BAD_GATEWAY_PORT, &sent, {nullptr, nullptr}}, nullptr,
                           nullptr, {errorText.data(), WHOLE_ANSWER_CAPACITY}));
    const std::string text = errorText.data();
    bool quoted = false;
    for (const std::string& view : DecodedRuns(text)) {
        EXPECT_FALSE(Contains(view, token)) << Shown(view);
        EXPECT_FALSE(Contains(view, "norecord:Pw-")) << Shown(view);
        ExpectOnlyMarkers("no record", view);
        quoted |= Contains(view, std::string("credentials: ") + MASK_MARKER);
    }
    EXPECT_TRUE(quoted) << Shown(text);
}
