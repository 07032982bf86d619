/* GET and HTTP/1.0 POST of a URL, directly or through proxies. */
#ifndef ORVISTO_WEBREQUEST_H
#define ORVISTO_WEBREQUEST_H

#include <stdint.h>

#include "Orvisto.h"

#include "http/BodyTarget.h"
#include "proxy/ProxySettings.h"

class OrvistoBase;

/* GET of url (exactly as given on the request line), timed and reported;
 * the body goes to target. Returns the RESULT_ code. */
int SendGetRequest(const OrvistoBase& connector, const char* url, const ProxySettings& proxy,
                   const BodyTarget& target);

/* HTTP/1.0 POST of request to url, rebuilt in the absolute form with no
 * Host line, timed and reported. Returns the RESULT_ code. */
int SendPostRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* url,
                    const char* port, const ProxySettings& proxy, ByteBuffer* response);

#endif
