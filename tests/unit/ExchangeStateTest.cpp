// The exchange state record: the scheme masks and texts of a new record and
// the refusal of texts that do not fit (ExchangeStateCases.h). What the
// Windows half of a record holds is tested under Wine.
#include <gtest/gtest.h>

#include "ExchangeStateCases.h"
#include "ScriptedExchange.h"
#include "http/ExchangeState.h"

TEST(ExchangeState, CreateTable)
{
    const OrvistoBase& connector = ScriptConnector();
    for (const CreateCase& c : CreateCases()) {
        SCOPED_TRACE(c.name);
        ExchangeState* sentinel = reinterpret_cast<ExchangeState*>(0x1234);
        ExchangeState* state = sentinel;
        const int created =
            CreateExchangeState(connector, c.proxyInUse, c.proxyHost.c_str(), c.userGiven,
                                c.user.c_str(), c.password.c_str(), &state);
        ASSERT_EQ(c.created, created);
        if (!created) {
            EXPECT_EQ(sentinel, state) << "nothing is stored on a refusal";
            continue;
        }
        EXPECT_EQ(c.allowed, state->allowedSchemes);
        EXPECT_EQ(0u, state->triedSchemes);
        EXPECT_EQ(0, state->schemeIndex);
        EXPECT_EQ(0u, state->currentScheme);
        EXPECT_EQ(c.principal, state->servicePrincipalName);
        EXPECT_EQ(c.storedUser, state->proxyUser);
        EXPECT_EQ(c.storedPassword, state->proxyPassword);
        ReleaseExchangeState(connector, state);
    }
}
