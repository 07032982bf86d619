/* HTTP/1.0 POST straight to a host, with no proxy and no authentication. */
#ifndef ORVISTO_DIRECTPOST_H
#define ORVISTO_DIRECTPOST_H

#include "Orvisto.h"

class OrvistoBase;

int SendPostRequestDirect(const OrvistoBase& connector, const char* path, const ByteBuffer* request,
                          const char* host, const char* port, ByteBuffer* response);

#endif
