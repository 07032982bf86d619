/* The authorization lines of one attempt towards a proxy. Platform-free. */
#ifndef ORVISTO_AUTHORIZATIONHEADER_H
#define ORVISTO_AUTHORIZATIONHEADER_H

#include <stdint.h>

#include "Orvisto.h"

/*
 * keepAlive  non-zero: the "Proxy-Connection: Keep-Alive" line goes first
 * schemeName the scheme name written after "Proxy-Authorization: "
 * token      the bytes sent base64-coded after the name
 * header     receives exactly the header lines, each ending in CR LF, no zero
 *
 * Returns 1, or 0 when memory runs out or the lines would not fit a 32-bit
 * length (header then stays empty).
 */
int BuildProxyAuthorization(int keepAlive, const char* schemeName, const ByteBuffer* token,
                            ByteBuffer* header);

#endif
