/* One HTTP request over one blocking TCP connection: the socket work, part
 * of the transport (http/Transport.h). Platform-free declarations: Winsock
 * does the work in http/HttpExchangeWin.cpp, natively the scripted stand-in
 * answers; what the answer comes to is judged in http/ResponseJudge. */
#ifndef ORVISTO_HTTPEXCHANGE_H
#define ORVISTO_HTTPEXCHANGE_H

#include <stdint.h>

#include "Common/ErrorText.h"
#include "Orvisto.h"
#include "http/BodyTarget.h"

class OrvistoBase;
struct ExchangeState;
struct ChallengeList;

/* Wait for readable data before each receive. */
enum { EXCHANGE_WAIT_SECONDS = 60 };

/* One request's bytes and where they go. */
struct ExchangeCall {
    const char* host; /* a ":port" inside it wins over port */
    int32_t port;
    const ByteBuffer* request; /* sent whole, as given */
    BodyTarget target;         /* the body of a 2xx answer */
};

/*
 * Connects to call.host or takes the NTLM connection kept in state (null for
 * a request with no proxy record), sends the request, receives until the
 * response is complete and has it judged: a 2xx body goes to call.target.
 * Returns RESULT_OK, RESULT_FAILED, RESULT_AUTH_FAILED (401/407) or
 * RESULT_CONNECT_FAILED; every failure is described in error. On 401/407 the
 * challenges are parsed into *challenges when that is given (the caller
 * frees them). The connector is not read.
 */
int HttpExchange(const OrvistoBase& connector, const ExchangeCall& call, ExchangeState* state,
                 ChallengeList** challenges, const ErrorText& error);

#endif
