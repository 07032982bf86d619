/* Writing a failed or slow request to the Event Log. Windows only. */
#ifndef ORVISTO_REQUESTREPORT_H
#define ORVISTO_REQUESTREPORT_H

#include <stdint.h>

#include "Orvisto.h"

class OrvistoBase;

/* proxyPassword is never written: it is hidden wherever it occurs in the
 * request bytes. Operations whose request carries no credentials may leave
 * it out. */
void ReportRequest(const OrvistoBase& connector, uint32_t result, const char* errorText,
                   const char* serverAddress, const char* serverPort, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const ByteBuffer* request, uint32_t elapsed,
                   const char* proxyPassword = nullptr);

#endif
