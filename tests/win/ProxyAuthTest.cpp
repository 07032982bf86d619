// peers: squidauth
// Proxy authentication against real Squid on loopback: Basic checked by
// basic_ncsa_auth, NTLM by Samba's ntlm_auth (the client's identity from a
// winbindd with a cached password), Negotiate with a Kerberos ticket from a
// loopback KDC, and a Squid that offers all three. Each request carries its
// own query tag, so Squid's access log (client address and port per line)
// shows how many attempts and connections it took.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "DLL/OrvistoBase.h"
#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "SspiBridge.h"
#include "TestText.h"
#include "http/ExchangeState.h"
#include "proxy/AttemptLoop.h"

namespace {

const int BASIC_PORT = 23211;
const int NTLM_PORT = 23212;
const int NEGOTIATE_PORT = 23213;
const int ALL_PORT = 23214;
const char ORIGIN[] = "127.0.0.1:23210";
const char BODY[] = "hello through the proxy\n";
/* The proxy's name: the service principal is HTTP/localhost. */
const char PROXY_HOST[] = "localhost";
const char KERBEROS_USER[] = "alice@TEST.REALM";

/* How long Squid may take to write a finished request's log line. */
const DWORD LOG_WAIT_MS = 5000;
const DWORD LOG_POLL_MS = 20;
/* After the expected lines are there: time for a surplus one to show. */
const DWORD LOG_SETTLE_MS = 200;

/* A URL no other request of this or an earlier run used. */
std::string UniqueUrl(const char* what)
{
    static int counter = 0;
    char url[256];
    snprintf(url, sizeof url, "http://%s/hello.txt?%s-%lu-%d", ORIGIN, what, GetCurrentProcessId(),
             ++counter);
    return url;
}

/* One line of a Squid access log: "address:port result/status method url user". */
struct LogLine {
    std::string client; /* address and port: one per TCP connection */
    int status = 0;
    std::string user;
};

std::vector<LogLine> ReadLogLines(const char* squid, const std::string& url)
{
    std::vector<LogLine> lines;
    const std::string path = PeerFile("squidauth", std::string(squid) + "/access.log");
    std::istringstream log(ReadWholeFile(path));
    std::string text;
    while (std::getline(log, text)) {
        std::istringstream fields(text);
        std::string client, result, method, lineUrl, user;
        fields >> client >> result >> method >> lineUrl >> user;
        if (lineUrl != url)
            continue;
        LogLine line;
        line.client = client;
        size_t slash = result.find('/');
        line.status = slash == std::string::npos ? 0 : atoi(result.c_str() + slash + 1);
        line.user = user;
        lines.push_back(line);
    }
    return lines;
}

/* The log lines of url once at least expected of them are there (or the wait
 * is over), and a short while more so that a surplus line shows too. */
std::vector<LogLine> LogLinesFor(const char* squid, const std::string& url, size_t expected)
{
    const DWORD start = GetTickCount();
    while (ReadLogLines(squid, url).size() < expected && GetTickCount() - start < LOG_WAIT_MS)
        Sleep(LOG_POLL_MS);
    Sleep(LOG_SETTLE_MS);
    return ReadLogLines(squid, url);
}

std::vector<int> Statuses(const std::vector<LogLine>& lines)
{
    std::vector<int> statuses;
    for (const LogLine& line : lines)
        statuses.push_back(line.status);
    return statuses;
}

struct Outcome {
    int result = -1;
    std::string body;
    std::string errorText;
    uint32_t triedSchemes = 0;
};

/* One request through the proxy at port, as the proxy loop sends it: a fresh
 * record for the entry, released afterwards. */
Outcome Send(int port, const std::string& url, const char* user, const char* password)
{
    Outcome outcome;
    ExchangeState* state = nullptr;
    const int userGiven = user != nullptr;
    if (!CreateExchangeState(LinkedConnector(), 1, PROXY_HOST, userGiven, user ? user : "",
                             password ? password : "", &state)) {
        ADD_FAILURE() << "no exchange state";
        return outcome;
    }
    const std::string head = "GET " + url + " HTTP/1.1\r\nHost: " + ORIGIN + "\r\nAccept: */*\r\n";
    char errorText[ERROR_TEXT_CAPACITY] = {};
    ByteBuffer response = {0, nullptr};
    const EntryRequest request = {PROXY_HOST, port, head.c_str(), nullptr, {&response, nullptr}};
    outcome.result =
        RunAuthenticatedExchange(LinkedConnector(), state, request, {errorText, sizeof errorText});
    outcome.triedSchemes = state->triedSchemes;
    ReleaseExchangeState(LinkedConnector(), state);
    if (response.data)
        outcome.body.assign(reinterpret_cast<char*>(response.data), response.length);
    FreeByteBuffer(&response);
    outcome.errorText = errorText;
    return outcome;
}

/* Every SSPI handle and token the library obtained was given back. */
void ExpectAllReleased(const SspiReleases& r)
{
    EXPECT_EQ(r.credentialsAcquired, r.credentialsFreed);
    EXPECT_EQ(r.contextsMade, r.contextsDeleted);
    EXPECT_EQ(r.tokensProduced, r.tokensFreed);
}

/* The arguments the library must give the packages whatever Wine needs. */
void ExpectExactArguments(const std::vector<SspiCall>& calls)
{
    for (const SspiCall& call : calls) {
        if (call.function == "AcquireCredentialsHandleA") {
            EXPECT_EQ(3u, call.credentialUse) << call.package;
            EXPECT_FALSE(call.principalGiven);
            EXPECT_FALSE(call.authDataGiven);
        } else {
            EXPECT_EQ("HTTP/localhost", call.target);
            EXPECT_EQ(0x100u, call.requirements);
            EXPECT_EQ(0x10u, call.representation);
            EXPECT_EQ(1u, call.outputBuffers);
            EXPECT_EQ(0u, call.outputLengthGiven);
            EXPECT_FALSE(call.outputDataGiven);
            /* The peer's token goes in only to continue a context. */
            EXPECT_EQ(call.contextGiven, call.inputGiven);
        }
    }
}

std::vector<std::string> Functions(const std::vector<SspiCall>& calls)
{
    std::vector<std::string> names;
    for (const SspiCall& call : calls)
        names.push_back(call.function + (call.package.empty() ? "" : " " + call.package));
    return names;
}

class ProxyAuth : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallFreshSspiBridge(GetModuleHandle(nullptr), SSPI_ADAPT_WINE));
    }
    void TearDown() override { RefuseSspiPackage(""); }
};

} // namespace

/* Basic towards a Squid that offers only Basic: each case is one attempt. */
TEST_F(ProxyAuth, BasicOnlyProxy)
{
    struct Case {
        const char* name;
        const char* user; /* null: no credentials given */
        const char* password;
        int result;
        int status;             /* of the one attempt Squid logs */
        const char* loggedUser; /* Squid logs the name it was sent */
    };
    const Case cases[] = {
        {"right", "bob", "right", RESULT_OK, 200, "bob"},
        {"wrong", "bob", "wrong", RESULT_AUTH_FAILED, 407, "bob"},
        {"unknown", "carol", "right", RESULT_AUTH_FAILED, 407, "carol"},
        {"none", nullptr, nullptr, RESULT_AUTH_FAILED, 407, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = UniqueUrl(c.name);
        Outcome out = Send(BASIC_PORT, url, c.user, c.password);
        EXPECT_EQ(c.result, out.result) << out.errorText;
        std::vector<LogLine> lines = LogLinesFor("squid-basic", url, 1);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.status, lines[0].status);
        EXPECT_EQ(c.loggedUser, lines[0].user);
        if (c.result == RESULT_OK) {
            EXPECT_EQ(BODY, out.body);
            EXPECT_EQ("", out.errorText);
        } else {
            EXPECT_EQ("", out.body);
            EXPECT_EQ(0u, out.errorText.find(Lead(MSG_AUTH_DEMANDED))) << out.errorText;
            EXPECT_EQ(static_cast<uint32_t>(c.user ? SCHEME_BASIC : SCHEME_NONE), out.triedSchemes);
        }
        /* Squid offered neither SSPI scheme. */
        EXPECT_TRUE(TakeSspiCalls().empty());
    }
}

/* "user:password" of 271 characters goes out; one more is refused before
 * anything is sent, so the request never reaches the proxy. */
TEST_F(ProxyAuth, BasicCredentialsLength)
{
    const std::string user(200, 'u');
    const std::string fits(70, 'p'); /* 200 + 1 + 70 = 271 */
    const std::string tooLong(71, 'p');

    const std::string sentUrl = UniqueUrl("basic-271");
    Outcome sent = Send(BASIC_PORT, sentUrl, user.c_str(), fits.c_str());
    EXPECT_EQ(RESULT_AUTH_FAILED, sent.result);
    EXPECT_EQ(1u, LogLinesFor("squid-basic", sentUrl, 1).size());

    const std::string refusedUrl = UniqueUrl("basic-272");
    Outcome refused = Send(BASIC_PORT, refusedUrl, user.c_str(), tooLong.c_str());
    EXPECT_EQ(RESULT_FAILED, refused.result);
    EXPECT_EQ(MSG_PROXY_INTERACTION, refused.errorText);
    EXPECT_EQ(0u, refused.triedSchemes);
    EXPECT_TRUE(LogLinesFor("squid-basic", refusedUrl, 0).empty());
}

/* No credentials: the first attempt has no header, the 407 offers NTLM, and
 * the type-1 and type-3 rounds share one connection. */
TEST_F(ProxyAuth, NtlmHandshakeOnOneConnection)
{
    const std::string url = UniqueUrl("ntlm");
    Outcome out = Send(NTLM_PORT, url, nullptr, nullptr);
    ASSERT_EQ(RESULT_OK, out.result) << out.errorText;
    EXPECT_EQ(BODY, out.body);
    EXPECT_EQ("", out.errorText);

    std::vector<LogLine> lines = LogLinesFor("squid-ntlm", url, 3);
    ASSERT_EQ((std::vector<int>{407, 407, 200}), Statuses(lines));
    EXPECT_EQ(lines[1].client, lines[2].client) << "type 3 went on a new connection";
    EXPECT_NE("-", lines[2].user);

    std::vector<SspiCall> calls = TakeSspiCalls();
    ASSERT_EQ(
        (std::vector<std::string>{"AcquireCredentialsHandleA NTLM", "InitializeSecurityContextA",
                                  "InitializeSecurityContextA"}),
        Functions(calls));
    ExpectExactArguments(calls);
    EXPECT_FALSE(calls[1].contextGiven);
    EXPECT_TRUE(calls[2].contextGiven);
    EXPECT_GT(calls[2].inputLength, 0u); /* the type 2 from Squid */
    EXPECT_GT(calls[2].outputLength, calls[1].outputLength);
    ExpectAllReleased(TakeSspiReleases());
}

/* A Kerberos ticket from the loopback KDC, checked by negotiate_kerberos_auth. */
TEST_F(ProxyAuth, NegotiateWithKerberosTicket)
{
    const std::string url = UniqueUrl("negotiate");
    Outcome out = Send(NEGOTIATE_PORT, url, nullptr, nullptr);
    ASSERT_EQ(RESULT_OK, out.result) << out.errorText;
    EXPECT_EQ(BODY, out.body);

    std::vector<LogLine> lines = LogLinesFor("squid-negotiate", url, 2);
    ASSERT_EQ((std::vector<int>{407, 200}), Statuses(lines));
    EXPECT_EQ(KERBEROS_USER, lines[1].user);

    std::vector<SspiCall> calls = TakeSspiCalls();
    ASSERT_EQ((std::vector<std::string>{"AcquireCredentialsHandleA Negotiate",
                                        "InitializeSecurityContextA"}),
              Functions(calls));
    ExpectExactArguments(calls);
    EXPECT_GT(calls[1].outputLength, 0u);
    ExpectAllReleased(TakeSspiReleases());
}

/* A Squid that offers Negotiate, NTLM and Basic in three headers. */
TEST_F(ProxyAuth, ProxyOfferingThreeSchemes)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* refusedPackage; /* the package that fails to start */
        std::vector<int> statuses;
        const char* loggedUser; /* null: any user but "-" */
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        /* Negotiate comes first in the scheme order. */
        {"negotiate",
         nullptr,
         nullptr,
         "",
         {407, 200},
         KERBEROS_USER,
         {"AcquireCredentialsHandleA Negotiate", "InitializeSecurityContextA"}},
        /* Negotiate given up; NTLM answers the challenges of the first 407. */
        {"ntlm",
         nullptr,
         nullptr,
         "Negotiate",
         {407, 407, 200},
         nullptr,
         {"AcquireCredentialsHandleA Negotiate", "AcquireCredentialsHandleA NTLM",
          "InitializeSecurityContextA", "InitializeSecurityContextA"}},
        /* Credentials given: the first attempt already carries Basic. */
        {"basic", "bob", "right", "", {200}, "bob", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefuseSspiPackage(c.refusedPackage);
        const std::string url = UniqueUrl(c.name);
        Outcome out = Send(ALL_PORT, url, c.user, c.password);
        ASSERT_EQ(RESULT_OK, out.result) << out.errorText;
        EXPECT_EQ(BODY, out.body);
        std::vector<LogLine> lines = LogLinesFor("squid-all", url, c.statuses.size());
        ASSERT_EQ(c.statuses, Statuses(lines));
        if (c.loggedUser) {
            EXPECT_EQ(c.loggedUser, lines.back().user);
        } else {
            EXPECT_NE("-", lines.back().user);
        }
        std::vector<SspiCall> calls = TakeSspiCalls();
        EXPECT_EQ(c.calls, Functions(calls));
        ExpectExactArguments(calls);
        ExpectAllReleased(TakeSspiReleases());
    }
}

/* Wine's packages as they are (no bridge, or one that only records): the
 * SSPI schemes cannot start, are given up without an attempt of their own,
 * and the request ends with the 407 of the first attempt. */
TEST_F(ProxyAuth, SspiSchemesGivenUpWithoutBridge)
{
    struct Case {
        const char* name;
        int port;
        const char* squid;
        bool bridged; /* recording wrappers in place */
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"ntlm-plain", NTLM_PORT, "squid-ntlm", false, {}},
        {"negotiate-plain", NEGOTIATE_PORT, "squid-negotiate", false, {}},
        {"all-plain", ALL_PORT, "squid-all", false, {}},
        {"ntlm-recorded", NTLM_PORT, "squid-ntlm", true, {"AcquireCredentialsHandleA NTLM"}},
        {"all-recorded",
         ALL_PORT,
         "squid-all",
         true,
         {"AcquireCredentialsHandleA Negotiate", "AcquireCredentialsHandleA NTLM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bridged)
            InstallSspiBridge(GetModuleHandle(nullptr), SSPI_RECORD_ONLY);
        else
            RemoveSspiBridge(GetModuleHandle(nullptr));
        TakeSspiCalls();
        const std::string url = UniqueUrl(c.name);
        Outcome out = Send(c.port, url, nullptr, nullptr);
        InstallSspiBridge(GetModuleHandle(nullptr), SSPI_ADAPT_WINE);

        EXPECT_EQ(RESULT_AUTH_FAILED, out.result);
        EXPECT_EQ(0u, out.errorText.find(Lead(MSG_AUTH_DEMANDED))) << out.errorText;
        EXPECT_EQ(static_cast<uint32_t>(SCHEME_NONE), out.triedSchemes);
        EXPECT_EQ((std::vector<int>{407}), Statuses(LogLinesFor(c.squid, url, 1)));
        std::vector<SspiCall> calls = TakeSspiCalls();
        EXPECT_EQ(c.calls, Functions(calls));
        for (const SspiCall& call : calls)
            EXPECT_LT(call.status, 0) << call.package;
        ExpectExactArguments(calls);
    }
}
