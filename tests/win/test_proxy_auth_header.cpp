// The authorization lines of each scheme, the preparation's refusals and the
// attempt loop's own failures, without a real proxy.
// peers: transport
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "DLL/OrvistoBase.h"
#include "OrvistoHost.h"
#include "SspiBridge.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/SecurityStep.h"
#include "proxy/AttemptLoop.h"
#include "proxy/AuthorizationHeader.h"
#include "proxy/SchemeAuthorization.h"

namespace {

/* Nothing listens here (the transport peers make sure of it): a connection
 * attempt is refused at once. */
const int REFUSED_PORT = 23209;
/* The scripted peer of the transport tests: /raw?data= answers those bytes. */
const int SCRIPTED_PORT = 23200;

std::string Text(const ByteBuffer& buffer)
{
    return buffer.data ? std::string(reinterpret_cast<char*>(buffer.data), buffer.length)
                       : std::string();
}

/* A record for a proxy named localhost, with or without credentials. */
ExchangeState* NewState(const char* user, const char* password)
{
    ExchangeState* state = nullptr;
    EXPECT_TRUE(CreateExchangeState(LinkedConnector(), 1, "localhost", user != nullptr,
                                    user ? user : "", password ? password : "", &state));
    return state;
}

/* A challenge list naming the given schemes, without tokens. */
ChallengeList* Challenges(const std::vector<const char*>& names)
{
    ChallengeList* list = static_cast<ChallengeList*>(calloc(1, sizeof(ChallengeList)));
    for (size_t i = 0; i < names.size() && i < CHALLENGE_SLOTS; i++)
        list->schemeName[i] = strdup(names[i]);
    return list;
}

class ProxyAuthHeader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallFreshSspiBridge(GetModuleHandle(nullptr), SSPI_ADAPT_WINE));
    }
};

} // namespace

TEST_F(ProxyAuthHeader, FormatsExactLines)
{
    struct Case {
        int keepAlive;
        const char* scheme;
        std::string token;
        const char* lines;
    };
    const Case cases[] = {
        {0, "Basic", "bob:right", "Proxy-Authorization: Basic Ym9iOnJpZ2h0\r\n"},
        {1, "NTLM", std::string("\x01\x02\x03\x04", 4),
         "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: NTLM AQIDBA==\r\n"},
        {0, "Negotiate", "ab", "Proxy-Authorization: Negotiate YWI=\r\n"},
        /* An empty token still gets the space after the name. */
        {0, "Negotiate", "", "Proxy-Authorization: Negotiate \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string token = c.token;
        ByteBuffer input = {static_cast<uint32_t>(token.size()),
                            reinterpret_cast<unsigned char*>(&token[0])};
        ByteBuffer header = {0, nullptr};
        ASSERT_EQ(1, BuildProxyAuthorization(c.keepAlive, c.scheme, &input, &header));
        EXPECT_EQ(c.lines, Text(header));
        FreeByteBuffer(&header);
    }
}

/* None and Basic go out once each; Basic does not look at the challenges. */
TEST_F(ProxyAuthHeader, NoneAndBasicOnce)
{
    ExchangeState* state = NewState("bob", "right");
    ByteBuffer header = {7, nullptr};

    state->currentScheme = SCHEME_NONE;
    EXPECT_EQ(1, PrepareProxyAuthorization(LinkedConnector(), state, nullptr, &header));
    EXPECT_EQ(0u, header.length);
    state->triedSchemes = SCHEME_NONE;
    EXPECT_EQ(0, PrepareProxyAuthorization(LinkedConnector(), state, nullptr, &header));

    ChallengeList* ntlmOnly = Challenges({"NTLM"});
    state->currentScheme = SCHEME_BASIC;
    ASSERT_EQ(1, PrepareProxyAuthorization(LinkedConnector(), state, ntlmOnly, &header));
    EXPECT_EQ("Proxy-Authorization: Basic Ym9iOnJpZ2h0\r\n", Text(header));
    FreeByteBuffer(&header);
    state->triedSchemes |= SCHEME_BASIC;
    EXPECT_EQ(0, PrepareProxyAuthorization(LinkedConnector(), state, ntlmOnly, &header));
    EXPECT_EQ(nullptr, header.data);

    /* Not a scheme of the table. */
    for (uint32_t scheme : {0u, 16u, 0x80000000u}) {
        state->currentScheme = scheme;
        EXPECT_EQ(0, PrepareProxyAuthorization(LinkedConnector(), state, ntlmOnly, &header))
            << scheme;
    }
    FreeChallengeList(ntlmOnly);
    ReleaseExchangeState(LinkedConnector(), state);
    EXPECT_TRUE(TakeSspiCalls().empty());
}

/* "user:password" holds at most 271 characters; longer is refused, never cut. */
TEST_F(ProxyAuthHeader, BasicCredentialsLimit)
{
    struct Case {
        size_t user, password;
        int ready;
    };
    const Case cases[] = {{200, 70, 1}, {200, 71, 0}, {256, 14, 1}, {256, 15, 0}, {256, 256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + 1 + c.password);
        const std::string user(c.user, 'u'), password(c.password, 'p');
        ExchangeState* state = NewState(user.c_str(), password.c_str());
        ASSERT_NE(nullptr, state);
        state->currentScheme = SCHEME_BASIC;
        ByteBuffer header = {0, nullptr};
        EXPECT_EQ(c.ready, PrepareProxyAuthorization(LinkedConnector(), state, nullptr, &header));
        if (c.ready) {
            const size_t coded = (c.user + 1 + c.password + 2) / 3 * 4;
            EXPECT_EQ(strlen("Proxy-Authorization: Basic \r\n") + coded, header.length);
        } else {
            EXPECT_EQ(nullptr, header.data);
        }
        FreeByteBuffer(&header);
        ReleaseExchangeState(LinkedConnector(), state);
    }
}

/* The SSPI schemes answer only challenges that offer them, found without
 * regard to letter case; without one the package is never asked. */
TEST_F(ProxyAuthHeader, SspiSchemesNeedTheirChallenge)
{
    struct Case {
        uint32_t scheme;
        std::vector<const char*> offered; /* empty: no list at all */
    };
    const Case cases[] = {
        {SCHEME_NEGOTIATE, {}},
        {SCHEME_NTLM, {}},
        {SCHEME_NEGOTIATE, {"NTLM", "Basic"}},
        {SCHEME_NTLM, {"Negotiate", "NTLMv2", "Basic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        ExchangeState* state = NewState(nullptr, nullptr);
        ChallengeList* list = c.offered.empty() ? nullptr : Challenges(c.offered);
        state->currentScheme = c.scheme;
        ByteBuffer header = {0, nullptr};
        EXPECT_EQ(0, PrepareProxyAuthorization(LinkedConnector(), state, list, &header));
        EXPECT_EQ(nullptr, header.data);
        FreeChallengeList(list);
        ReleaseExchangeState(LinkedConnector(), state);
        EXPECT_TRUE(TakeSspiCalls().empty());
    }
}

/* A lower-case "ntlm" challenge serves NTLM: the package's type-1 message
 * goes out behind the keep-alive line, and the record holds the handshake
 * until it is reset. */
TEST_F(ProxyAuthHeader, NtlmFirstToken)
{
    ExchangeState* state = NewState(nullptr, nullptr);
    ChallengeList* list = Challenges({"Basic", "ntlm"});
    state->currentScheme = SCHEME_NTLM;
    ByteBuffer header = {0, nullptr};
    ASSERT_EQ(1, PrepareProxyAuthorization(LinkedConnector(), state, list, &header));
    /* base64 of "NTLMSSP\0" and message type 1 */
    const std::string lead =
        "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: NTLM TlRMTVNTUAABAAAA";
    const std::string lines = Text(header);
    EXPECT_EQ(0u, lines.find(lead)) << lines;
    EXPECT_EQ("\r\n", lines.substr(lines.size() - 2));
    FreeByteBuffer(&header);
    FreeChallengeList(list);

    EXPECT_TRUE(IsSecurityHandleLive(&state->handles->credentials));
    EXPECT_TRUE(IsSecurityHandleLive(&state->handles->securityContext));
    SspiReleases beforeReset = TakeSspiReleases();
    EXPECT_EQ(1, beforeReset.credentialsAcquired);
    EXPECT_EQ(1, beforeReset.contextsMade);
    EXPECT_EQ(1, beforeReset.tokensProduced);
    EXPECT_EQ(1, beforeReset.tokensFreed);
    ResetExchangeState(LinkedConnector(), state);
    SspiReleases reset = TakeSspiReleases();
    EXPECT_EQ(1, reset.credentialsFreed);
    EXPECT_EQ(1, reset.contextsDeleted);
    ReleaseExchangeState(LinkedConnector(), state);
}

/* Credentials are acquired once per handshake, and not again for a scheme
 * that the peer already answered with a demand; a refused acquisition leaves
 * the handle as "none". */
TEST_F(ProxyAuthHeader, AcquireSchemeCredentials)
{
    ExchangeState* state = NewState(nullptr, nullptr);
    state->currentScheme = SCHEME_NTLM;
    state->triedSchemes = SCHEME_NTLM;
    EXPECT_EQ(0, AcquireSchemeCredentials(LinkedConnector(), "NTLM", state));
    EXPECT_TRUE(TakeSspiCalls().empty());

    state->triedSchemes = 0;
    RefuseSspiPackage("NTLM");
    EXPECT_EQ(0, AcquireSchemeCredentials(LinkedConnector(), "NTLM", state));
    RefuseSspiPackage("");
    EXPECT_FALSE(IsSecurityHandleLive(&state->handles->credentials));
    EXPECT_EQ(1u, TakeSspiCalls().size());

    ASSERT_EQ(1, AcquireSchemeCredentials(LinkedConnector(), "NTLM", state));
    state->triedSchemes = SCHEME_NTLM; /* the handshake goes on */
    EXPECT_EQ(1, AcquireSchemeCredentials(LinkedConnector(), "NTLM", state));
    EXPECT_EQ(1u, TakeSspiCalls().size());
    ReleaseExchangeState(LinkedConnector(), state);
    SspiReleases r = TakeSspiReleases();
    EXPECT_EQ(1, r.credentialsAcquired);
    EXPECT_EQ(1, r.credentialsFreed);
}

/* The loop's own endings, before or instead of any exchange. */
TEST_F(ProxyAuthHeader, LoopWithoutUsableScheme)
{
    const char head[] = "GET http://127.0.0.1:23210/ HTTP/1.1\r\nHost: 127.0.0.1:23210\r\n";
    struct Case {
        const char* name;
        uint32_t allowed;
        int32_t schemeIndex;
        int result;
        const char* message; /* the error text's, up to its first conversion */
    };
    const Case cases[] = {
        /* Nothing allowed at or after the index: no attempt at all. */
        {"index at end", 15, SCHEME_INDEX_END, RESULT_FAILED, MSG_PROXY_INTERACTION},
        {"only ntlm", SCHEME_NTLM, 0, RESULT_FAILED, MSG_PROXY_INTERACTION},
        {"past basic", SCHEME_NONE | SCHEME_BASIC, 2, RESULT_FAILED, MSG_PROXY_INTERACTION},
        /* The first attempt is made and its connect result passed on. */
        {"none", SCHEME_NONE, 0, RESULT_CONNECT_FAILED, MSG_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeState* state = NewState(nullptr, nullptr);
        state->allowedSchemes = c.allowed;
        state->schemeIndex = c.schemeIndex;
        char errorText[ERROR_TEXT_CAPACITY] = "stale";
        const EntryRequest request = {"127.0.0.1", REFUSED_PORT, head, nullptr, {nullptr, nullptr}};
        EXPECT_EQ(c.result, RunAuthenticatedExchange(LinkedConnector(), state, request,
                                                     {errorText, sizeof errorText}));
        EXPECT_EQ(0u, std::string(errorText).find(Lead(c.message))) << errorText;
        if (c.result == RESULT_CONNECT_FAILED) {
            EXPECT_NE(nullptr, strstr(errorText, ":23209)")) << errorText;
        }
        ReleaseExchangeState(LinkedConnector(), state);
    }
    EXPECT_TRUE(TakeSspiCalls().empty());
}

/* No ErrorText, or one too small for any message, is left alone. */
TEST_F(ProxyAuthHeader, LoopWithoutErrorRoom)
{
    const char head[] = "GET / HTTP/1.1\r\n";
    for (uint32_t capacity : {0u, 4u}) {
        ExchangeState* state = NewState(nullptr, nullptr);
        state->allowedSchemes = SCHEME_NTLM;
        char errorText[8] = "xxxxxxx";
        const EntryRequest request = {"127.0.0.1", REFUSED_PORT, head, nullptr, {nullptr, nullptr}};
        EXPECT_EQ(RESULT_FAILED,
                  RunAuthenticatedExchange(LinkedConnector(), state, request,
                                           {capacity ? errorText : nullptr, capacity}));
        EXPECT_STREQ("xxxxxxx", errorText);
        ReleaseExchangeState(LinkedConnector(), state);
    }
}

TEST_F(ProxyAuthHeader, EndlessChallengesGiveTheSchemeUp)
{
    /* A proxy that answers every token with another challenge, and a package
     * that always has a next token: the handshake must still end. */
    ASSERT_TRUE(InstallFreshSspiBridge(GetModuleHandle(nullptr), SSPI_ENDLESS));
    const std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                               "Proxy-Authenticate: Negotiate AAAA\r\n"
                               "Content-Length: 0\r\n\r\n";
    const std::string head = Format("GET http://127.0.0.1:%d/raw?data=%s HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:%d\r\n",
                                    SCRIPTED_PORT, PercentEncode(answer).c_str(), SCRIPTED_PORT);
    ExchangeState* state = NewState(nullptr, nullptr); /* none, Negotiate, NTLM */
    char errorText[ERROR_TEXT_CAPACITY] = "";
    const EntryRequest request = {
        "127.0.0.1", SCRIPTED_PORT, head.c_str(), nullptr, {nullptr, nullptr}};
    EXPECT_EQ(RESULT_AUTH_FAILED, RunAuthenticatedExchange(LinkedConnector(), state, request,
                                                           {errorText, sizeof errorText}));
    EXPECT_EQ(0u, std::string(errorText).find(Lead(MSG_AUTH_DEMANDED))) << errorText;
    size_t contextCalls = 0;
    for (const SspiCall& call : TakeSspiCalls())
        contextCalls += call.function == "InitializeSecurityContextA";
    EXPECT_EQ(size_t(SCHEME_ROUNDS_MAX), contextCalls);
    ReleaseExchangeState(LinkedConnector(), state);
    SspiReleases releases = TakeSspiReleases();
    EXPECT_EQ(releases.tokensProduced, releases.tokensFreed);
    EXPECT_EQ(releases.contextsMade, releases.contextsDeleted);
}
