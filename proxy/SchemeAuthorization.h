/* The authorization lines of the scheme an attempt tries: Basic from the
 * record's user and password, Negotiate and NTLM from the package's next
 * token. Platform-free: the package is reached through http/SecurityStep.h. */
#ifndef ORVISTO_SCHEMEAUTHORIZATION_H
#define ORVISTO_SCHEMEAUTHORIZATION_H

#include "Orvisto.h"

class OrvistoBase;
struct ExchangeState;
struct ChallengeList;

/*
 * state       currentScheme names the scheme to prepare; a handshake
 *             scheme's credentials and context are acquired or stepped
 * challenges  the challenges to answer, or null (a handshake scheme is then
 *             refused: it only ever answers a challenge that offers it)
 * header      receives the authorization lines (empty for no scheme), each
 *             ending in CR LF; the caller wipes and frees them
 *
 * Returns 1 when the header is ready, 0 when this scheme cannot be used now
 * (already tried, no challenge for it, refused by its package, or memory).
 */
int PrepareProxyAuthorization(const OrvistoBase& connector, ExchangeState* state,
                              const ChallengeList* challenges, ByteBuffer* header);

#endif
