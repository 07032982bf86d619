/* Sending through one proxy entry and answering its authentication demands.
 * Windows only. */
#ifndef ORVISTO_PROXYAUTH_H
#define ORVISTO_PROXYAUTH_H

#include <stdint.h>

#include "Orvisto.h"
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
int RunAuthenticatedExchange(const OrvistoBase& connector, ExchangeState* state, const char* host,
                             int32_t port, const char* head, const ByteBuffer* body,
                             ByteBuffer* response, const char* fileName, char* errorText,
                             uint32_t errorCapacity);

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
