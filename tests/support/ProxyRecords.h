/* Exchange records and challenge lists as the authorization tests start
 * them: natively against the scripted stand-ins, under Wine against the
 * system's packages. */
#ifndef ORVISTO_TEST_PROXYRECORDS_H
#define ORVISTO_TEST_PROXYRECORDS_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "http/Challenges.h"
#include "http/ExchangeState.h"

/* A record for a proxy named localhost, with or without credentials. */
inline ExchangeState* NewProxyState(const OrvistoBase& connector, const char* user,
                                    const char* password)
{
    ExchangeState* state = nullptr;
    EXPECT_TRUE(CreateExchangeState(connector, 1, "localhost", user != nullptr, user ? user : "",
                                    password ? password : "", &state));
    return state;
}

/* A challenge list naming the given schemes, without tokens; freed with
 * FreeChallengeList. */
inline ChallengeList* Challenges(const std::vector<const char*>& names)
{
    ChallengeList* list = static_cast<ChallengeList*>(calloc(1, sizeof(ChallengeList)));
    for (size_t i = 0; i < names.size() && i < CHALLENGE_SLOTS; i++)
        list->schemeName[i] = strdup(names[i]);
    return list;
}

#endif
