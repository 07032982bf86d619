// peers: echo
// Credentials must not reach the Event Log, an error text, standard output
// or a line of the host tool, however a peer quotes the request: every road
// runs against peers that answer 200, 407 and 502 with the whole request,
// every authorization value in it (as sent and decoded) and those values in
// every ordinary encoding as their body, against a peer that closes inside
// the quoted credentials at every offset, and against one that quotes them
// in its head's fields. Each road has a password of its own; every text is
// searched for it and for "user:password" in every form (SecretSearch.h,
// which knows nothing of the library's mask), and the marker must stand
// where the values were.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctype.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/CredentialMask.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "SecretSearch.h"
#include "SspiBridge.h"
#include "TestText.h"
#include "ToolRun.h"
#include "http/ExchangeState.h"
#include "http/HttpExchange.h"
#include "proxy/AttemptLoop.h"

namespace {

const char LOOPBACK[] = "127.0.0.1";
const int DEMAND_PORT = 23301;
const int BAD_GATEWAY_PORT = 23302;
const char PAC_TO_DEMAND[] = "http://127.0.0.1:23303/proxy.pac";
const char PAC_TO_BAD_GATEWAY[] = "http://127.0.0.1:23304/proxy.pac";
/* A PAC server whose "script" is the quoted download request: it does not
 * compile, so the evaluator prints its diagnostics. */
const char PAC_UNREADABLE[] = "http://127.0.0.1:23300/proxy.pac";
/* The destination behind the proxies; the proxies answer themselves. */
const char ORIGIN_URL[] = "http://127.0.0.1:23300/target";
/* A proxy that closes inside the credentials it quotes, as the URL says. */
const char CUT_PROXY[] = "127.0.0.1:23306";
/* A proxy that quotes the credentials in its answer's head. */
const char HEADS_PROXY[] = "127.0.0.1:23307";
/* A proxy answering 407 to Basic, and one answering 502. */
const char BASIC_DEMAND_PROXY[] = "127.0.0.1:23305";
const char BAD_GATEWAY_PROXY[] = "127.0.0.1:23302";

/* The encodings the peers quote in (echo_peer.py): of the credentials, and
 * of the whole request. */
const char* const ENCODINGS[] = {"token",           "plain",
                                 "password",        "percent",
                                 "percent-lower",   "percent-password",
                                 "unpadded",        "url",
                                 "url-unpadded",    "lines4",
                                 "folded",          "utf16le",
                                 "utf16be",         "utf16-percent",
                                 "utf16-password",  "request-base64",
                                 "request-mime",    "request-url",
                                 "request-percent", "request-utf16be"};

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

std::vector<std::string> Secrets(const Credentials& c)
{
    return {c.password, c.user + ":" + c.password};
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

/* No form of c's credentials in text, nor the token of the SSPI bridge.
 * Returns the decoded runs that showed the marker behind a
 * Proxy-Authorization field, so that a road can demand one. */
int ExpectClean(const std::string& where, const std::string& text, const Credentials& c)
{
    EXPECT_EQ("", FindShownSecret(text, Secrets(c))) << where << ": " << Shown(text);
    std::vector<std::string> views = DecodedRuns(text);
    views.push_back(text);
    int markers = 0;
    for (size_t v = 0; v < views.size(); v++) {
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

/* The answer quoted in text shows the line of the encoding, masked: the
 * label, and the marker behind it. */
bool ShowsMaskedQuote(const std::string& text, const std::string& encoding)
{
    for (const std::string& answer : DecodedRuns(text)) {
        const size_t label = answer.find(encoding + ": ");
        if (label != std::string::npos && answer.find("****", label) != std::string::npos)
            return true;
    }
    return false;
}

/* A tool run shows no credential on any line, nor in all of its output. */
void ExpectToolClean(const std::string& where, const ToolRun& run, const Credentials& c)
{
    std::istringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ("", FindShownSecret(line, Secrets(c))) << where << ": " << line;
    EXPECT_EQ("", FindShownSecret(run.err, Secrets(c))) << where << ": " << run.err;
    EXPECT_EQ("", FindShownSecret(run.out, Secrets(c))) << where << ": " << Shown(run.out);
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

    RoadTrace Get(const char* proxy, const Credentials& c) { return GetUrl(ORIGIN_URL, proxy, c); }

    RoadTrace GetUrl(const std::string& url, const char* proxy, const Credentials& c)
    {
        ByteBuffer response = {0, nullptr};
        RoadTrace trace;
        trace.result =
            connector_->SendGetRequest(url.c_str(), 1, proxy, PortOf(proxy), 1, c.user.c_str(),
                                       c.password.c_str(), &response, nullptr);
        connector_->FreeBuffer(&response);
        trace.events = TakeCapturedEvents();
        return trace;
    }

    RoadTrace Post(const char* proxy, const Credentials& c)
    {
        return PostUrl(ORIGIN_URL, proxy, c);
    }

    RoadTrace PostUrl(const std::string& url, const char* proxy, const Credentials& c)
    {
        /* A body that carries the password too: the report quotes it. */
        std::string body = "field=" + c.password;
        ByteBuffer request = {static_cast<uint32_t>(body.size()),
                              reinterpret_cast<unsigned char*>(&body[0])};
        ByteBuffer response = {0, nullptr};
        RoadTrace trace;
        trace.result =
            connector_->SendPostRequest(&request, url.c_str(), "23300", 1, proxy, PortOf(proxy), 1,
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

/* Each encoding first in the answer, so that the part a report shows holds
 * it: on every road, through a proxy answering 407 and one answering 502. */
TEST_F(CredentialEcho, EveryEncodingOfTheQuotedRequestIsMasked)
{
    StdoutCapture out;
    std::vector<Credentials> used;
    for (const char* encoding : ENCODINGS) {
        const std::string named = std::string("quote=") + encoding;
        for (const char* proxy : {BASIC_DEMAND_PROXY, BAD_GATEWAY_PROXY}) {
            const std::string url = std::string(ORIGIN_URL) + "?" + named;
            const Credentials c = ForRoad(encoding);
            used.push_back(c);
            RoadTrace traces[3] = {GetUrl(url, proxy, c), PostUrl(url, proxy, c)};
            /* A service request names it in its identifier. */
            ASSERT_TRUE(LoadOrvisto().setThreadMessageId(named.c_str()));
            traces[2] = Service(proxy, c);
            LoadOrvisto().setThreadMessageId(nullptr);
            const char* roads[] = {"get", "post", "service"};
            for (int r = 0; r < 3; r++) {
                const std::string where = std::string(roads[r]) + ", " + encoding + ", " + proxy;
                const std::vector<CapturedEvent> errors = ErrorEvents(traces[r].events);
                ASSERT_FALSE(errors.empty()) << where;
                bool quoted = false;
                for (const CapturedEvent& event : traces[r].events) {
                    ExpectClean(where, event.text, c);
                    quoted |= ShowsMaskedQuote(event.text, encoding);
                }
                EXPECT_TRUE(quoted)
                    << where << ": the quote does not show in " << Shown(errors.back().text);
            }
        }
    }
    const std::string printed = out.Finish();
    for (const Credentials& c : used)
        EXPECT_EQ("", FindShownSecret(printed, Secrets(c))) << Shown(printed);
}

/* A proxy that closes inside the credentials it quotes shows their start:
 * at every offset, for every framing of its answer, none may show. */
TEST_F(CredentialEcho, AnswerCutInsideTheCredentialsShowsNoStart)
{
    const Credentials c = ForRoad("cut");
    const std::string credentials = c.user + ":" + c.password;
    const std::string token = PlainBase64(credentials);
    /* The quoted forms, each as long as the peer writes it. */
    const struct {
        const char* name;
        std::string form;
    } forms[] = {
        {"token", token},
        {"plain", credentials},
        {"password", c.password},
        {"url-unpadded", WithoutPadding(UrlSafeBase64(token))},
        {"lines4", Wrapped(token, 4, "\r\n")},
        {"utf16le", Utf16(token)},
        {"utf16be", Utf16(credentials, true)},
        {"percent", UrlQuoted("Basic " + token)},
        {"percent-password", c.user + ":" + UrlQuoted(c.password)},
    };
    /* A chunked answer also carries the framing of its second chunk (CR LF,
     * the size, CR LF) inside the quoted form. */
    const size_t CHUNK_FRAMING_MAX = 8;
    int cuts = 0;
    for (const char* framing : {"length", "close", "chunked", "200-chunked"}) {
        const bool chunked = strstr(framing, "chunked") != nullptr;
        for (const auto& form : forms) {
            const size_t end = form.form.size() + (chunked ? CHUNK_FRAMING_MAX : 0);
            for (size_t offset = 1; offset < end; offset++) {
                const std::string where =
                    std::string(framing) + ", " + form.name + ", cut at " + std::to_string(offset);
                const RoadTrace trace = GetUrl(std::string(ORIGIN_URL) + "?cut=" + framing + ":" +
                                                   form.name + ":" + std::to_string(offset),
                                               CUT_PROXY, c);
                EXPECT_EQ(RESULT_FAILED, trace.result) << where;
                ASSERT_FALSE(ErrorEvents(trace.events).empty()) << where;
                for (const CapturedEvent& event : trace.events)
                    ExpectClean(where, event.text, c);
                cuts++;
            }
        }
    }
    EXPECT_GT(cuts, 0);
}

/* The host tool's -v shows the heads it sees: a proxy that quotes the
 * credentials in any field of its answer, or an answer whose quote the
 * library's event shows, or one cut inside the credentials, leaves no form
 * of them on any line. */
TEST_F(CredentialEcho, ToolLinesShowNoCredentials)
{
    const Credentials c = ForRoad("tool");
    const std::string given = c.user + ":" + c.password;
    ToolRun run = RunTool({"-v", "-x", HEADS_PROXY, "-U", given, ORIGIN_URL});
    EXPECT_NE(0u, run.exitCode) << run.err;
    ExpectToolClean("heads", run, c);
    for (const char* field : {"< Connection: ", "< Proxy-Connection: ", "< Content-Length: "})
        EXPECT_TRUE(Contains(run.err, field + std::string(MASK_MARKER))) << field << run.err;
    EXPECT_TRUE(Contains(run.err, "> Proxy-Authorization: Basic " + std::string(MASK_MARKER)))
        << run.err;
    /* Without -v the failure line tells the answer's reason and schemes. */
    run = RunTool({"-x", HEADS_PROXY, "-U", given, ORIGIN_URL});
    EXPECT_NE(0u, run.exitCode) << run.err;
    ExpectToolClean("heads, failure line", run, c);

    const char* quoted[] = {"utf16-percent", "request-mime", "folded"};
    for (const char* encoding : quoted) {
        run = RunTool({"-v", "-x", BASIC_DEMAND_PROXY, "-U", given,
                       std::string(ORIGIN_URL) + "?quote=" + encoding});
        EXPECT_EQ(2u, run.exitCode) << run.err;
        ExpectToolClean(encoding, run, c);
        EXPECT_TRUE(Contains(run.err, "* event log, error")) << run.err;
    }
    run = RunTool({"-v", "-x", CUT_PROXY, "-U", given,
                   std::string(ORIGIN_URL) + "?cut=200-chunked:token:13"});
    EXPECT_EQ(1u, run.exitCode) << run.err;
    ExpectToolClean("cut", run, c);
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
    /* Besides every encoding of the credentials, one of the whole request. */
    const char* const requestEncodings[] = {"",
                                            "?quote=request-base64",
                                            "?quote=request-mime",
                                            "?quote=request-url",
                                            "?quote=request-percent",
                                            "?quote=request-utf16be"};
    for (const char* named : requestEncodings)
        for (int port : {DEMAND_PORT, BAD_GATEWAY_PORT}) {
            ExchangeState* state = nullptr;
            ASSERT_TRUE(CreateExchangeState(LinkedConnector(), 1, LOOPBACK, 1,
                                            credentials.user.c_str(), credentials.password.c_str(),
                                            &state));
            const std::string head =
                std::string("GET ") + ORIGIN_URL + named +
                " HTTP/1.1\r\nHost: 127.0.0.1:23300\r\nX-Quote: " + credentials.password + "\r\n";
            std::vector<char> errorText(WHOLE_ANSWER_CAPACITY, '\0');
            const EntryRequest request = {
                LOOPBACK, port, head.c_str(), nullptr, {nullptr, nullptr}};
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
    EXPECT_EQ("", FindShownSecret(text, {"norecord:Pw-norecord-q7Zk", "Pw-norecord-q7Zk"}))
        << Shown(text);
    bool quoted = false;
    for (const std::string& view : DecodedRuns(text)) {
        EXPECT_FALSE(Contains(view, token)) << Shown(view);
        EXPECT_FALSE(Contains(view, "norecord:Pw-")) << Shown(view);
        ExpectOnlyMarkers("no record", view);
        quoted |= Contains(view, std::string("credentials: ") + MASK_MARKER);
    }
    EXPECT_TRUE(quoted) << Shown(text);
}
