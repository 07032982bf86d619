/* The authorization lines of one attempt towards a proxy, and the Basic
 * credentials text they carry. Platform-free. */
#ifndef ORVISTO_AUTHORIZATIONHEADER_H
#define ORVISTO_AUTHORIZATIONHEADER_H

#include <stdint.h>

#include "Orvisto.h"

/* Basic credentials "user:password" hold at most 271 characters. */
enum { BASIC_CREDENTIALS_SIZE = 272 };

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

/*
 * "user:password" into text (BASIC_CREDENTIALS_SIZE bytes, zero-terminated),
 * its length into *length. Returns 1, or 0 when the credentials do not fit:
 * cut short they would go out wrong, so they are refused instead. The caller
 * wipes text after use.
 */
int FormatBasicCredentials(const char* user, const char* password, char* text, uint32_t* length);

#endif
