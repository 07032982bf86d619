/*
 * Sending one request through one proxy entry (or directly) and answering the
 * peer's demands for authentication.
 *
 * The schemes are tried in bit order: none, Basic, Negotiate, NTLM. Each
 * attempt is one HttpExchange of head + authorization lines + CR LF + body.
 * A 401/407 answer sends the loop round again with the same scheme and the
 * new challenges; a scheme that cannot be prepared is given up (its SSPI
 * handles and kept socket released) and the next allowed one is prepared
 * against the challenges of the first 401/407 answer.
 */
#include "proxy/ProxyAuth.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "http/Challenges.h"
#include "http/ExchangeState.h"
#include "http/HttpExchange.h"
#include "http/RequestHead.h"
#include "http/Schemes.h"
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

/* Frees a buffer that may hold credentials, overwriting it first. */
void WipeAndFree(ByteBuffer* buffer)
{
    if (buffer->data)
        SecureZeroMemory(buffer->data, buffer->length);
    FreeByteBuffer(buffer);
}
} // namespace

/*
 * FormatProxyAuthorization
 *
 * keepAlive  non-zero: the "Proxy-Connection: Keep-Alive" line goes first
 * schemeName the scheme name written after "Proxy-Authorization: "
 * token      the bytes sent base64-coded after the name
 * header     receives exactly the header lines, no zero
 *
 * Returns 1, or 0 when memory runs out (header then stays empty). The lines
 * are built by the platform-free BuildProxyAuthorization.
 */
int FormatProxyAuthorization(const OrvistoBase&, int keepAlive, const char* schemeName,
                             const ByteBuffer* token, ByteBuffer* header)
{
    return BuildProxyAuthorization(keepAlive, schemeName, token, header);
}

/*
 * AcquireSchemeCredentials
 *
 * package  the SSPI package ("Negotiate" or "NTLM")
 * state    receives the credentials handle and its expiry
 *
 * The credentials are those of the user the calling thread runs as; the
 * Basic user and password are not given to the package. Returns 1 when the
 * handle is live afterwards (also when it already was), else 0.
 */
int AcquireSchemeCredentials(const OrvistoBase&, const char* package, ExchangeState* state)
{
    if (IsSecurityHandleLive(&state->credentials))
        return 1;
    if (state->triedSchemes & state->currentScheme)
        return 0;
    SECURITY_STATUS status = AcquireCredentialsHandleA(
        nullptr, const_cast<char*>(package), SECPKG_CRED_BOTH, nullptr, nullptr, nullptr, nullptr,
        &state->credentials, &state->credentialsExpiry);
    if (status != SEC_E_OK) {
        /* Keep the handle's "none" value whatever the package left in it. */
        state->credentials.dwLower = static_cast<ULONG_PTR>(-1);
        state->credentials.dwUpper = static_cast<ULONG_PTR>(-1);
        return 0;
    }
    return 1;
}

/*
 * StepSecurityContext
 *
 * state   its credentials; its context is created or continued
 * input   the peer's token; used only when the context already exists
 * output  receives the package's next token (release it with
 *         FreeContextBuffer when its data is not null)
 *
 * Returns 1 for any non-negative status, 0 for a negative one (output empty).
 */
int StepSecurityContext(const OrvistoBase&, ExchangeState* state, const ByteBuffer* input,
                        ByteBuffer* output)
{
    output->length = 0;
    output->data = nullptr;

    const int continuing = IsSecurityHandleLive(&state->securityContext);
    SecBuffer inToken = {input ? input->length : 0, SECBUFFER_TOKEN, input ? input->data : nullptr};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 1, &inToken};
    SecBuffer outToken = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outToken};

    SECURITY_STATUS status = InitializeSecurityContextA(
        &state->credentials, continuing ? &state->securityContext : nullptr,
        state->servicePrincipalName, ISC_REQ_ALLOCATE_MEMORY, 0, SECURITY_NATIVE_DREP,
        continuing ? &inDesc : nullptr, 0, &state->securityContext, &outDesc,
        &state->contextAttributes, &state->contextExpiry);
    if (status < 0) {
        if (outToken.pvBuffer)
            FreeContextBuffer(outToken.pvBuffer);
        if (!continuing) {
            /* No context was made: keep the handle's "none" value. */
            state->securityContext.dwLower = static_cast<ULONG_PTR>(-1);
            state->securityContext.dwUpper = static_cast<ULONG_PTR>(-1);
        }
        return 0;
    }
    output->length = outToken.cbBuffer;
    output->data = static_cast<unsigned char*>(outToken.pvBuffer);
    return 1;
}

namespace {

/* Basic: "user:password" base64-coded, sent once. */
int PrepareBasic(const OrvistoBase& connector, const ExchangeState* state, ByteBuffer* header)
{
    char credentials[BASIC_CREDENTIALS_SIZE];
    uint32_t length = 0;
    int ready = 0;
    if (FormatBasicCredentials(state->proxyUser, state->proxyPassword, credentials, &length)) {
        ByteBuffer token = {length, reinterpret_cast<unsigned char*>(credentials)};
        ready = FormatProxyAuthorization(connector, 0, "Basic", &token, header);
    }
    SecureZeroMemory(credentials, sizeof credentials);
    return ready;
}
} // namespace

/*
 * PrepareProxyAuthorization
 *
 * state       currentScheme names the scheme to prepare
 * challenges  the challenges to answer, or null
 * header      receives the authorization lines (empty for no scheme)
 *
 * Returns 1 when the header is ready, 0 when this scheme cannot be used now.
 */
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
    const int slot = FindChallenge(challenges, scheme.headerName);

    switch (1u << index) {
    case SCHEME_NONE:
        return !(state->triedSchemes & SCHEME_NONE);
    case SCHEME_BASIC:
        if (state->triedSchemes & SCHEME_BASIC)
            return 0;
        return PrepareBasic(connector, state, header);
    case SCHEME_NEGOTIATE:
    case SCHEME_NTLM: {
        /* Only in answer to a challenge that offers the scheme: never on the
         * first attempt, which has none. */
        if (slot == CHALLENGE_SLOTS)
            return 0;
        if (!AcquireSchemeCredentials(connector, scheme.package, state))
            return 0;
        ByteBuffer token;
        if (!StepSecurityContext(connector, state, &challenges->token[slot], &token))
            return 0;
        const int keepAlive = (1u << index) == SCHEME_NTLM;
        const int ready =
            FormatProxyAuthorization(connector, keepAlive, scheme.headerName, &token, header);
        if (token.data) {
            /* An NTLM answer is derived from the user's password. */
            SecureZeroMemory(token.data, token.length);
            FreeContextBuffer(token.data);
        }
        return ready;
    }
    default:
        return 0;
    }
}

/*
 * RunAuthenticatedExchange
 *
 * state      the proxy entry's record (allowed schemes, credentials, SSPI
 *            handles, kept NTLM connection)
 * request    where to connect, the head, the body and where the answer's
 *            body goes
 * error      the ErrorText buffer
 *
 * Returns HttpExchange's result of the last attempt, or 1 for a failure of
 * this loop; 2 only when no allowed scheme is left after a 401/407.
 */
int RunAuthenticatedExchange(const OrvistoBase& connector, ExchangeState* state,
                             const EntryRequest& request, const ErrorText& error)
{
    ChallengeList* first = nullptr;   /* the challenges of the first 401/407 */
    ChallengeList* current = nullptr; /* the challenges of the latest one */
    int result = RESULT_FAILED;
    int32_t roundsScheme = -1; /* the scheme whose attempts are counted */
    int rounds = 0;

    SetErrorText(error, MSG_PROXY_INTERACTION);
    /* Ends when no allowed scheme is left or an attempt gets anything but a
     * 401/407: None and Basic are sent once each, and a handshake lasts as
     * long as its package has a next token, but no more than
     * SCHEME_ROUNDS_MAX attempts, so that a proxy answering every token with
     * another challenge cannot hold the caller's thread. */
    for (;;) {
        while (state->schemeIndex < SCHEME_INDEX_END &&
               !(state->allowedSchemes & (1u << state->schemeIndex)))
            state->schemeIndex++;
        if (state->schemeIndex >= SCHEME_INDEX_END)
            break;

        state->currentScheme = 1u << state->schemeIndex;
        if (state->schemeIndex != roundsScheme) {
            roundsScheme = state->schemeIndex;
            rounds = 0;
        }
        ByteBuffer header;
        if (rounds >= SCHEME_ROUNDS_MAX ||
            !PrepareProxyAuthorization(connector, state, current, &header)) {
            if (current != first) {
                FreeChallengeList(current);
                current = first;
            }
            ResetExchangeState(connector, state);
            state->schemeIndex++;
            continue;
        }
        if (current != first) {
            FreeChallengeList(current);
            current = first;
        }

        ByteBuffer bytes = {0, nullptr};
        const RequestParts parts = {request.head, &header, request.body, nullptr};
        const int built = BuildRequestBytes(parts, &bytes);
        const bool withCredentials = header.length > 0;
        WipeAndFree(&header);
        if (!built) {
            SetErrorText(error, MSG_NO_MEMORY);
            FreeChallengeList(first);
            return RESULT_FAILED;
        }

        ChallengeList* returned = nullptr;
        rounds++;
        const ExchangeCall call = {request.host, request.port, &bytes, request.target};
        result = HttpExchange(connector, call, state, &returned, error);
        /* Every request with authorization lines is wiped, not only Basic:
         * an NTLM or Negotiate token is credential material too. */
        if (withCredentials)
            WipeAndFree(&bytes);
        else
            FreeByteBuffer(&bytes);
        if (result != RESULT_AUTH_FAILED) {
            FreeChallengeList(returned);
            break;
        }
        current = returned;
        if (!first)
            first = returned;
        state->triedSchemes |= state->currentScheme;
    }

    if (result == RESULT_OK)
        ClearErrorText(error);
    if (current != first)
        FreeChallengeList(current);
    FreeChallengeList(first);
    return result;
}
