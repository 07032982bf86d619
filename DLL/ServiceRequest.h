/* CA service requests: the server-list walk, one timed attempt, the head. */
#ifndef ORVISTO_SERVICEREQUEST_H
#define ORVISTO_SERVICEREQUEST_H

#include <stdint.h>

#include "Orvisto.h"

#include "Common/ErrorText.h"
#include "proxy/ProxySettings.h"

class OrvistoBase;

/* What a service request carries besides its server and proxies. */
struct ServiceCall {
    const ByteBuffer* request; /* the body to post */
    const char* port;          /* the servers' port, decimal text */
    int serviceType;           /* SERVICE_ */
};

/* Walks the ';'-separated servers, one timed and reported attempt each,
 * until one answers; servers is then rewritten to that entry. Returns the
 * last attempt's RESULT_ code. */
int SendServiceRequest(const OrvistoBase& connector, const ServiceCall& call, char* servers,
                       const ProxySettings& proxy, ByteBuffer* response);

/* One timed and reported attempt at server. */
int SendTimedServiceRequest(const OrvistoBase& connector, const ServiceCall& call,
                            const char* server, const ProxySettings& proxy, ByteBuffer* response);

/* Builds the head for server and also sends it, through the proxy walk.
 * Returns the RESULT_ code; a failure is described in error. */
int BuildServiceRequest(const OrvistoBase& connector, const ServiceCall& call, const char* server,
                        const ProxySettings& proxy, ByteBuffer* response, const ErrorText& error);

#endif
