/* CA service requests: the server-list walk, one timed attempt, the head. */
#ifndef ORVISTO_SERVICEREQUEST_H
#define ORVISTO_SERVICEREQUEST_H

#include <stdint.h>

#include "Orvisto.h"

class OrvistoBase;

int SendServiceRequest(const OrvistoBase& connector, const ByteBuffer* request, char* servers,
                       const char* port, int serviceType, int useProxy, const char* proxyAddress,
                       const char* proxyPort, int proxyAuth, const char* proxyUser,
                       const char* proxyPassword, ByteBuffer* response);

int SendTimedServiceRequest(const OrvistoBase& connector, const ByteBuffer* request,
                            const char* server, const char* port, int serviceType, int useProxy,
                            const char* proxyAddress, const char* proxyPort, int proxyAuth,
                            const char* proxyUser, const char* proxyPassword, ByteBuffer* response);

int BuildServiceRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* server,
                        const char* port, int serviceType, int useProxy, const char* proxyAddress,
                        const char* proxyPort, int proxyAuth, const char* proxyUser,
                        const char* proxyPassword, ByteBuffer* response, char* errorText,
                        uint32_t errorCapacity);

#endif
