/*
 * Sending one request through one proxy entry (or directly) and answering the
 * peer's demands for authentication.
 *
 * The schemes are tried in bit order: none, Basic, Negotiate, NTLM. Each
 * attempt is one HttpExchange of head + authorization lines + CR LF + body.
 * A 401/407 answer sends the loop round again with the same scheme and the
 * new challenges; a scheme that cannot be prepared is given up (its SSPI
 * handles and kept connection released) and the next allowed one is prepared
 * against the challenges of the first 401/407 answer.
 */
#include "proxy/AttemptLoop.h"

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "Common/Wipe.h"
#include "http/Challenges.h"
#include "http/ExchangeState.h"
#include "http/RequestHead.h"
#include "http/Schemes.h"
#include "http/Transport.h"
#include "proxy/SchemeAuthorization.h"

namespace {

/* The challenges the loop answers. A new scheme answers first: the proxy's
 * whole offer, before any scheme narrowed it. */
struct SeenChallenges {
    ChallengeList* first;   /* of the first 401/407 */
    ChallengeList* current; /* of the latest one */
};

/* Frees the latest challenges unless they are the first, and answers the
 * first from now on. */
void BackToFirstChallenges(SeenChallenges* seen)
{
    if (seen->current != seen->first) {
        FreeChallengeList(seen->current);
        seen->current = seen->first;
    }
}

/* The current scheme cannot go on: its handles and kept connection go, and
 * the next allowed scheme answers the first challenges. */
void GiveUpScheme(const OrvistoBase& connector, ExchangeState* state, SeenChallenges* seen)
{
    BackToFirstChallenges(seen);
    ResetExchangeState(connector, state);
    state->schemeIndex++;
}

/* Moves schemeIndex to the next allowed scheme at or after it. Returns 0
 * when none is left. */
int FindAllowedScheme(ExchangeState* state)
{
    while (state->schemeIndex < SCHEME_INDEX_END &&
           !(state->allowedSchemes & (1u << state->schemeIndex)))
        state->schemeIndex++;
    return state->schemeIndex < SCHEME_INDEX_END;
}

} // namespace

int RunAuthenticatedExchange(const OrvistoBase& connector, ExchangeState* state,
                             const EntryRequest& request, const ErrorText& error)
{
    SeenChallenges seen = {nullptr, nullptr};
    int result = RESULT_FAILED;
    int32_t roundsScheme = -1; /* the scheme whose attempts are counted */
    int rounds = 0;

    SetErrorText(error, MSG_PROXY_INTERACTION);
    /* Ends when no allowed scheme is left or an attempt gets anything but a
     * 401/407: None and Basic are sent once each, and a handshake lasts as
     * long as its package has a next token, but no more than
     * SCHEME_ROUNDS_MAX attempts, so that a proxy answering every token with
     * another challenge cannot hold the caller's thread. */
    while (FindAllowedScheme(state)) {
        state->currentScheme = 1u << state->schemeIndex;
        if (state->schemeIndex != roundsScheme) {
            roundsScheme = state->schemeIndex;
            rounds = 0;
        }
        ByteBuffer header;
        if (rounds >= SCHEME_ROUNDS_MAX ||
            !PrepareProxyAuthorization(connector, state, seen.current, &header)) {
            GiveUpScheme(connector, state, &seen);
            continue;
        }
        BackToFirstChallenges(&seen);

        ByteBuffer bytes = {0, nullptr};
        const RequestParts parts = {request.head, &header, request.body, nullptr};
        const int built = BuildRequestBytes(parts, &bytes);
        const bool withCredentials = header.length > 0;
        WipeAndFreeByteBuffer(&header);
        if (!built) {
            FreeChallengeList(seen.first);
            return FailWithText(error, MSG_NO_MEMORY);
        }

        ChallengeList* returned = nullptr;
        rounds++;
        const ExchangeCall call = {request.host, request.port, &bytes, request.target};
        result = HttpExchange(connector, call, state, &returned, error);
        /* Every request with authorization lines is wiped, not only Basic:
         * an NTLM or Negotiate token is credential material too. */
        if (withCredentials)
            WipeAndFreeByteBuffer(&bytes);
        else
            FreeByteBuffer(&bytes);
        if (result != RESULT_AUTH_FAILED) {
            FreeChallengeList(returned);
            break;
        }
        seen.current = returned;
        if (!seen.first)
            seen.first = returned;
        state->triedSchemes |= state->currentScheme;
    }

    if (result == RESULT_OK)
        ClearErrorText(error);
    BackToFirstChallenges(&seen);
    FreeChallengeList(seen.first);
    return result;
}
