/* The seam to the SSPI package of a handshake scheme (Negotiate, NTLM).
 * Platform-free declarations: the Windows build implements them in
 * http/SecurityStepWin.cpp, the native tests with a scripted package. */
#ifndef ORVISTO_SECURITYSTEP_H
#define ORVISTO_SECURITYSTEP_H

#include "Orvisto.h"

class OrvistoBase;
struct ExchangeState;

/*
 * package  the SSPI package ("Negotiate" or "NTLM")
 * state    its handles receive the credentials and their expiry
 *
 * The credentials are those of the user the calling thread runs as; the
 * Basic user and password are not given to the package. Returns 1 when the
 * handle is live afterwards (also when it already was), else 0; 0 without
 * asking the package when state->currentScheme was already tried and has no
 * credentials left.
 */
int AcquireSchemeCredentials(const OrvistoBase& connector, const char* package,
                             ExchangeState* state);

/*
 * state   its credentials; its context is created or continued, towards
 *         state->servicePrincipalName
 * input   the peer's token; used only when the context already exists
 * output  receives the package's next token, owned by the package: give it
 *         back with FreeSecurityToken
 *
 * Returns 1 for any non-negative status (the handshake may go on), 0 for a
 * negative one (output empty).
 */
int StepSecurityContext(const OrvistoBase& connector, ExchangeState* state, const ByteBuffer* input,
                        ByteBuffer* output);

/* Wipes a token from StepSecurityContext (an NTLM answer is derived from the
 * user's password) and gives it back to the package; empty afterwards. An
 * empty token is allowed. */
void FreeSecurityToken(ByteBuffer* token);

/* Deletes the context and frees the credentials of state, if live; a null
 * record is allowed. */
void ResetSecurityState(ExchangeState* state);

#endif
