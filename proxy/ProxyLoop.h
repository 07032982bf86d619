/* Choosing the proxies of a request and walking them. Platform-free: the
 * exchange, the SSPI step and the record's Windows half are reached through
 * their declarations. */
#ifndef ORVISTO_PROXYLOOP_H
#define ORVISTO_PROXYLOOP_H

#include <stdint.h>

#include "Common/ErrorText.h"
#include "Orvisto.h"
#include "http/BodyTarget.h"
#include "proxy/ProxySettings.h"

class OrvistoBase;

/* A request as the operations hand it to the walk. */
struct RoadRequest {
    const char* host;       /* the destination's host field */
    const char* path;       /* without its leading '/': only for the URL a PAC script sees */
    const char* port;       /* the destination's port, decimal text */
    const char* head;       /* ends with the CR LF of its last header line, no blank line */
    const ByteBuffer* body; /* null for a GET */
};

/*
 * Sends the request directly (proxy.useProxy 0), through the given proxy, or
 * through the proxies that the PAC script at proxy.address chooses, and
 * delivers a 2xx answer's body to target. Only a RESULT_CONNECT_FAILED moves
 * on to the next proxy. Returns the last entry's RESULT_ code; every failure
 * is described in error.
 */
int SendViaProxies(const OrvistoBase& connector, const RoadRequest& road,
                   const ProxySettings& proxy, const BodyTarget& target, const ErrorText& error);

#endif
