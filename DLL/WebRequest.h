/* GET and HTTP/1.0 POST of a URL, directly or through proxies. */
#ifndef ORVISTO_WEBREQUEST_H
#define ORVISTO_WEBREQUEST_H

#include <stdint.h>

#include "Orvisto.h"

class OrvistoBase;

int SendGetRequest(const OrvistoBase& connector, const char* url, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                   const char* fileName);

int BuildGetRequest(const OrvistoBase& connector, const char* url, int useProxy,
                    const char* proxyAddress, const char* proxyPort, int proxyAuth,
                    const char* proxyUser, const char* proxyPassword, ByteBuffer* response,
                    const char* fileName, char* errorText, uint32_t errorCapacity);

int SendPostRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* url,
                    const char* port, int useProxy, const char* proxyAddress, const char* proxyPort,
                    int proxyAuth, const char* proxyUser, const char* proxyPassword,
                    ByteBuffer* response);

#endif
