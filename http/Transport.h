/*
 * The transport: the whole of what the road (the attempt loop, the scheme
 * authorization and the exchange record) calls below it. The road's archive
 * is linked above the transport's and takes nothing else from it:
 *
 *   http/HttpExchange.h     one request over one connection, its answer
 *                           judged (http/ResponseJudge)
 *   http/SecurityStep.h     the SSPI package of a handshake scheme
 *   http/ExchangeHandles.h  the half of an exchange record that holds the
 *                           package's handles and the kept connection
 *
 * On Windows the transport archive provides them (http/HttpExchangeWin.cpp,
 * http/SecurityStepWin.cpp, http/ExchangeHandlesWin.cpp, with the response
 * judge, the file writer and the connect race's sockets beneath them).
 * Natively the scripted stand-in (tests/support/ScriptedExchange.*) provides
 * them, so that the road runs under the sanitizers against scripted answers.
 */
#ifndef ORVISTO_TRANSPORT_H
#define ORVISTO_TRANSPORT_H

#include "http/ExchangeHandles.h"
#include "http/HttpExchange.h"
#include "http/SecurityStep.h"

#endif
