/* Sending through one proxy entry and answering its authentication demands.
 * Windows only. */
#ifndef ORVISTO_PROXYAUTH_H
#define ORVISTO_PROXYAUTH_H

#include <stdint.h>

#include "Common/ErrorText.h"
#include "Orvisto.h"
#include "http/BodyTarget.h"
#include "proxy/AuthorizationHeader.h"

class OrvistoBase;
struct ExchangeState;
struct ChallengeList;

/* Attempts of one scheme towards one proxy entry: an NTLM handshake takes
 * two and a Kerberos one at most three; beyond that the scheme is given up. */
enum { SCHEME_ROUNDS_MAX = 4 };

/*
 * The attempt loop over the allowed schemes (none, Basic, Negotiate, NTLM):
 * each attempt sends head, its authorization lines, the blank line and body
 * as one HttpExchange. Returns the exchange's RESULT_ code; 2 only when no
 * allowed scheme is left after a 401/407.
 */
/* One request towards one entry, before its authorization lines. */
struct EntryRequest {
    const char* host; /* where to connect: the proxy, or the server without one */
    int32_t port;
    const char* head;       /* ends with the CR LF of its last header line */
    const ByteBuffer* body; /* or null */
    BodyTarget target;
};

int RunAuthenticatedExchange(const OrvistoBase& connector, ExchangeState* state,
                             const EntryRequest& request, const ErrorText& error);

/* Header lines for state->currentScheme into header (empty for none).
 * 1 ready, 0 this scheme cannot be used now. */
int PrepareProxyAuthorization(const OrvistoBase& connector, ExchangeState* state,
                              const ChallengeList* challenges, ByteBuffer* header);

/* ["Proxy-Connection: Keep-Alive" CR LF] "Proxy-Authorization: " scheme " "
 * base64(token) CR LF, exactly sized, no zero. 1, or 0 when memory runs out. */
int FormatProxyAuthorization(const OrvistoBase& connector, int keepAlive, const char* schemeName,
                             const ByteBuffer* token, ByteBuffer* header);

int AcquireSchemeCredentials(const OrvistoBase& connector, const char* package,
                             ExchangeState* state);

/* Output token allocated by the package; release with FreeContextBuffer. */
int StepSecurityContext(const OrvistoBase& connector, ExchangeState* state, const ByteBuffer* input,
                        ByteBuffer* output);

#endif
