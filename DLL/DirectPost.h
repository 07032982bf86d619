/* HTTP/1.0 POST straight to a host, with no proxy and no authentication. */
#ifndef ORVISTO_DIRECTPOST_H
#define ORVISTO_DIRECTPOST_H

#include "Orvisto.h"

class OrvistoBase;

/*
 * Posts request to host (a ":port" in it wins over port, decimal text) at
 * path (without its leading '/'), timed and reported, and delivers a 2xx
 * answer's body to response. Returns the exchange's RESULT_ code; 1 without
 * a report when the request block cannot be had.
 */
int SendPostRequestDirect(const OrvistoBase& connector, const char* path, const ByteBuffer* request,
                          const char* host, const char* port, ByteBuffer* response);

#endif
