// The preparation of each scheme's lines and its refusals, against the
// scripted packages: a package is asked only for a scheme its challenge
// offers.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "ProxyRecords.h"
#include "ScriptedExchange.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/ExchangeState.h"
#include "proxy/SchemeAuthorization.h"

namespace {

/* A localhost proxy's record, on the scripted connector. */
ExchangeState* NewState(const char* user, const char* password)
{
    return NewProxyState(ScriptConnector(), user, password);
}

class SchemeAuthorization : public testing::Test {
protected:
    void SetUp() override { StartScript({}, "", ""); }
};

} // namespace

/* None and Basic go out once each; Basic does not look at the challenges. */
TEST_F(SchemeAuthorization, NoneAndBasicOnce)
{
    ExchangeState* state = NewState("bob", "right");
    ByteBuffer header = {7, nullptr};

    state->currentScheme = SCHEME_NONE;
    EXPECT_EQ(1, PrepareProxyAuthorization(ScriptConnector(), state, nullptr, &header));
    EXPECT_EQ(0u, header.length);
    state->triedSchemes = SCHEME_NONE;
    EXPECT_EQ(0, PrepareProxyAuthorization(ScriptConnector(), state, nullptr, &header));

    ChallengeList* ntlmOnly = Challenges({"NTLM"});
    state->currentScheme = SCHEME_BASIC;
    ASSERT_EQ(1, PrepareProxyAuthorization(ScriptConnector(), state, ntlmOnly, &header));
    EXPECT_EQ("Proxy-Authorization: Basic Ym9iOnJpZ2h0\r\n", BufferText(header));
    FreeByteBuffer(&header);
    state->triedSchemes |= SCHEME_BASIC;
    EXPECT_EQ(0, PrepareProxyAuthorization(ScriptConnector(), state, ntlmOnly, &header));
    EXPECT_EQ(nullptr, header.data);

    /* Not a scheme of the table. */
    for (uint32_t scheme : {0u, 16u, 0x80000000u}) {
        state->currentScheme = scheme;
        EXPECT_EQ(0, PrepareProxyAuthorization(ScriptConnector(), state, ntlmOnly, &header))
            << scheme;
    }
    FreeChallengeList(ntlmOnly);
    ReleaseExchangeState(ScriptConnector(), state);
    EXPECT_TRUE(TakeScriptLog().empty());
}

/* "user:password" holds at most 271 characters; longer is refused, never cut. */
TEST_F(SchemeAuthorization, BasicCredentialsLimit)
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
        EXPECT_EQ(c.ready, PrepareProxyAuthorization(ScriptConnector(), state, nullptr, &header));
        if (c.ready) {
            const size_t coded = (c.user + 1 + c.password + 2) / 3 * 4;
            EXPECT_EQ(strlen("Proxy-Authorization: Basic \r\n") + coded, header.length);
        } else {
            EXPECT_EQ(nullptr, header.data);
        }
        FreeByteBuffer(&header);
        ReleaseExchangeState(ScriptConnector(), state);
    }
}

/* The SSPI schemes answer only challenges that offer them, found without
 * regard to letter case; without one the package is never asked. */
TEST_F(SchemeAuthorization, SspiSchemesNeedTheirChallenge)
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
        EXPECT_EQ(0, PrepareProxyAuthorization(ScriptConnector(), state, list, &header));
        EXPECT_EQ(nullptr, header.data);
        FreeChallengeList(list);
        ReleaseExchangeState(ScriptConnector(), state);
        EXPECT_TRUE(TakeScriptLog().empty());
    }
}
