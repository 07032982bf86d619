/*
 * The authorization lines of one attempt, scheme by scheme:
 *
 *   none       no lines, sent once
 *   Basic      "Proxy-Authorization: Basic " base64(user ":" password), once
 *   Negotiate  "Proxy-Authorization: Negotiate " base64(token)
 *   NTLM       "Proxy-Connection: Keep-Alive" then as Negotiate: the
 *              handshake must stay on one connection
 *
 * A handshake scheme answers only a challenge that offers it, with the
 * package's next token for the token of that challenge.
 */
#include "proxy/SchemeAuthorization.h"

#include <stdint.h>

#include "Common/AsciiText.h"
#include "Common/BasicCredentials.h"
#include "Common/ByteBuffer.h"
#include "Common/Wipe.h"
#include "http/Challenges.h"
#include "http/ExchangeState.h"
#include "http/Schemes.h"
#include "http/Transport.h"
#include "proxy/AuthorizationHeader.h"

namespace {

/* The first slot of list naming scheme, or CHALLENGE_SLOTS when none does
 * (or there is no list or no name). */
int FindChallenge(const ChallengeList* list, const char* scheme)
{
    if (!list || !scheme)
        return CHALLENGE_SLOTS;
    for (int j = 0; j < CHALLENGE_SLOTS; j++) {
        if (list->schemeName[j] && AsciiTextsEqualNoCase(list->schemeName[j], scheme))
            return j;
    }
    return CHALLENGE_SLOTS;
}

/* Basic: "user:password" base64-coded, sent once. */
int PrepareBasic(const ExchangeState* state, ByteBuffer* header)
{
    char credentials[BASIC_CREDENTIALS_SIZE];
    uint32_t length = 0;
    int ready = 0;
    if (FormatBasicCredentials(state->proxyUser, state->proxyPassword, credentials, &length)) {
        ByteBuffer token = {length, reinterpret_cast<unsigned char*>(credentials)};
        ready = BuildProxyAuthorization(0, "Basic", &token, header);
    }
    WipeBytes(credentials, sizeof credentials);
    return ready;
}

/* Negotiate or NTLM: the package's next token for the challenge's token,
 * behind the keep-alive line when keepAlive. */
int PrepareHandshake(const OrvistoBase& connector, ExchangeState* state, const SchemeEntry& scheme,
                     const ByteBuffer* challengeToken, int keepAlive, ByteBuffer* header)
{
    if (!AcquireSchemeCredentials(connector, scheme.package, state))
        return 0;
    ByteBuffer token;
    if (!StepSecurityContext(connector, state, challengeToken, &token))
        return 0;
    const int ready = BuildProxyAuthorization(keepAlive, scheme.headerName, &token, header);
    FreeSecurityToken(&token);
    return ready;
}
} // namespace

int PrepareProxyAuthorization(const OrvistoBase& connector, ExchangeState* state,
                              const ChallengeList* challenges, ByteBuffer* header)
{
    header->length = 0;
    header->data = nullptr;

    int index = 0;
    while (index < SCHEME_COUNT && !(state->currentScheme & (1u << index)))
        index++;
    if (index == SCHEME_COUNT)
        return 0;
    const SchemeEntry& scheme = SCHEME_TABLE[index];

    const uint32_t bit = 1u << index;
    switch (bit) {
    case SCHEME_NONE:
        return !(state->triedSchemes & SCHEME_NONE);
    case SCHEME_BASIC:
        if (state->triedSchemes & SCHEME_BASIC)
            return 0;
        return PrepareBasic(state, header);
    case SCHEME_NEGOTIATE:
    case SCHEME_NTLM: {
        /* Never on the first attempt, which has no challenge to answer. */
        const int slot = FindChallenge(challenges, scheme.headerName);
        if (slot == CHALLENGE_SLOTS)
            return 0;
        return PrepareHandshake(connector, state, scheme, &challenges->token[slot],
                                bit == SCHEME_NTLM, header);
    }
    default:
        return 0;
    }
}
