/* Choosing the proxies of a request and walking them. Windows only. */
#ifndef ORVISTO_PROXYLOOP_H
#define ORVISTO_PROXYLOOP_H

#include <stdint.h>

#include "Orvisto.h"

class OrvistoBase;

/*
 * Sends head (ending with the CR LF of its last header line, no blank line)
 * and body (null for a GET) to the destination host field (host) at port:
 * directly (useProxy 0), through the given proxy, or through the proxies that
 * the PAC script at proxyAddress chooses. path is the request path without its
 * leading '/', used only to form the URL that the PAC script sees. Only a
 * RESULT_CONNECT_FAILED moves on to the next proxy.
 */
int SendViaProxies(const OrvistoBase& connector, const char* host, const char* path,
                   const char* port, const char* head, const ByteBuffer* body, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                   const char* fileName, char* errorText, uint32_t errorCapacity);

#endif
