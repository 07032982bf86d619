/* One HTTP request over one blocking TCP connection. Windows only. */
#ifndef ORVISTO_HTTPEXCHANGE_H
#define ORVISTO_HTTPEXCHANGE_H

#include <stdint.h>

#include "Orvisto.h"

class OrvistoBase;
struct ExchangeState;
struct ChallengeList;

/* Wait for readable data before each receive. */
enum { EXCHANGE_WAIT_SECONDS = 60 };

/*
 * Connects to host (a ":port" inside it wins over port) or takes the NTLM
 * connection kept in state, sends request whole, receives until the response
 * is complete and judges the status. Returns a RESULT_ code; every failure is
 * described in errorText by the ErrorText rule. On 401/407 the challenges are
 * parsed into *challenges when that is given.
 */
int HttpExchange(const OrvistoBase& connector, const char* host, int32_t port,
                 const ByteBuffer* request, ByteBuffer* response, const char* fileName,
                 ExchangeState* state, ChallengeList** challenges, char* errorText,
                 uint32_t errorCapacity);

#endif
