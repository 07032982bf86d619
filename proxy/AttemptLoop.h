/* The attempt loop: sending through one proxy entry and answering its
 * authentication demands. Platform-free: the exchange is reached through
 * http/HttpExchange.h, the schemes' lines through proxy/SchemeAuthorization.h. */
#ifndef ORVISTO_ATTEMPTLOOP_H
#define ORVISTO_ATTEMPTLOOP_H

#include <stdint.h>

#include "Common/ErrorText.h"
#include "Orvisto.h"
#include "http/BodyTarget.h"

class OrvistoBase;
struct ExchangeState;

/* Attempts of one scheme towards one proxy entry: an NTLM handshake takes
 * two and a Kerberos one at most three; beyond that the scheme is given up. */
enum { SCHEME_ROUNDS_MAX = 4 };

/* One request towards one entry, before its authorization lines. */
struct EntryRequest {
    const char* host; /* where to connect: the proxy, or the server without one */
    int32_t port;
    const char* head;       /* ends with the CR LF of its last header line */
    const ByteBuffer* body; /* or null */
    BodyTarget target;
};

/*
 * The attempt loop over the allowed schemes (none, Basic, Negotiate, NTLM):
 * each attempt sends head, its authorization lines, the blank line and body
 * as one HttpExchange.
 *
 * state    the entry's record (allowed schemes, credentials, SSPI handles,
 *          kept NTLM connection); advanced scheme by scheme, owned by the
 *          caller
 * request  where to connect, the head, the body and where the answer's body
 *          goes
 * error    the ErrorText buffer: cleared on RESULT_OK, else the reason
 *
 * Returns HttpExchange's result of the last attempt, or RESULT_FAILED for a
 * failure of this loop; RESULT_AUTH_FAILED only when no allowed scheme is
 * left after a 401/407.
 */
int RunAuthenticatedExchange(const OrvistoBase& connector, ExchangeState* state,
                             const EntryRequest& request, const ErrorText& error);

#endif
