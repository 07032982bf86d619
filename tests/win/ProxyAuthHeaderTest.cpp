// The handshake schemes' lines as Wine's own packages make them, the
// acquisition of their credentials, a package that never ends its handshake,
// and a refused connection passed on by the attempt loop, without a real
// proxy. The lines and refusals that need no package are tested natively.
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
#include "ProxyRecords.h"
#include "SspiBridge.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/SecurityStep.h"
#include "proxy/AttemptLoop.h"
#include "proxy/SchemeAuthorization.h"

namespace {

/* Nothing listens here (the transport peers make sure of it): a connection
 * attempt is refused at once. */
const int REFUSED_PORT = 23209;
/* The scripted peer of the transport tests: /raw?data= answers those bytes. */
const int SCRIPTED_PORT = 23200;

/* A localhost proxy's record, on the linked connector. */
ExchangeState* NewState(const char* user, const char* password)
{
    return NewProxyState(LinkedConnector(), user, password);
}

class ProxyAuthHeader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallFreshSspiBridge(GetModuleHandle(nullptr), SSPI_ADAPT_WINE));
    }
};

} // namespace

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
    const std::string lines = BufferText(header);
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

/* The loop's first attempt is made and its connect result passed on. */
TEST_F(ProxyAuthHeader, LoopPassesOnTheConnectFailure)
{
    const char head[] = "GET http://127.0.0.1:23210/ HTTP/1.1\r\nHost: 127.0.0.1:23210\r\n";
    ExchangeState* state = NewState(nullptr, nullptr);
    state->allowedSchemes = SCHEME_NONE;
    state->schemeIndex = 0;
    char errorText[ERROR_TEXT_CAPACITY] = "stale";
    const EntryRequest request = {"127.0.0.1", REFUSED_PORT, head, nullptr, {nullptr, nullptr}};
    EXPECT_EQ(RESULT_CONNECT_FAILED, RunAuthenticatedExchange(LinkedConnector(), state, request,
                                                              {errorText, sizeof errorText}));
    EXPECT_EQ(0u, std::string(errorText).find(Lead(MSG_CONNECT))) << errorText;
    EXPECT_NE(nullptr, strstr(errorText, ":23209)")) << errorText;
    ReleaseExchangeState(LinkedConnector(), state);
    EXPECT_TRUE(TakeSspiCalls().empty());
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
