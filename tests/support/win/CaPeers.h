/* The CA peers of tests/peers/ca.sh as the Windows tests reach them: their
 * ports, the files they made, and OpenSSL's verdict on an answer. */
#ifndef ORVISTO_TEST_CAPEERS_H
#define ORVISTO_TEST_CAPEERS_H

#include <string>

#include "PeerFiles.h"

/* Ports of ca.sh; 23269 is kept free so that connections to it are refused. */
#define CA_FRONT "127.0.0.1:23260"
#define CA_OCSP "127.0.0.1:23261"
#define CA_CMP "127.0.0.1:23262"
#define CA_SQUID_HOST "127.0.0.1"
#define CA_SQUID_PORT "23263"
#define CA_SQUID_AUTH_PORT "23265"
#define CA_RECORDER "127.0.0.1:23266"
#define CA_RECORDER_HOST "127.0.0.1"
#define CA_RECORDER_PORT "23266"
#define CA_REFUSED "127.0.0.1:23269"
#define CA_CHECK_PORT 23268
#define CA_SQUID_USER "caclient"
#define CA_SQUID_PASSWORD "s3cret-Pass"
#define CA_PAC_URL "http://" CA_FRONT "/pac/proxy.pac"
#define CA_AUTH_PAC_URL "http://" CA_FRONT "/pac/auth.pac"

/* How a request travels to the CA peers: the proxy arguments of the
 * connector's calls. */
struct Road {
    const char* name;
    int useProxy;
    const char* proxyAddress;
    const char* proxyPort;
    int proxyAuth;
    const char* user;
    const char* password;
    bool throughSquid;
};

const Road DIRECT = {"direct", 0, nullptr, nullptr, 0, nullptr, nullptr, false};
const Road SQUID = {"Squid", 1, CA_SQUID_HOST, CA_SQUID_PORT, 0, nullptr, nullptr, true};
const Road SQUID_BASIC = {"Squid with Basic", 1,   CA_SQUID_HOST,
                          CA_SQUID_AUTH_PORT, 1,   CA_SQUID_USER,
                          CA_SQUID_PASSWORD,  true};
/* The script offers a proxy that refuses connections, then Squid. */
const Road PAC = {"PAC", 1, CA_PAC_URL, "23260", 0, nullptr, nullptr, true};
const Road PAC_BASIC = {"PAC to Squid with Basic", 1,   CA_AUTH_PAC_URL, "23260", 1, CA_SQUID_USER,
                        CA_SQUID_PASSWORD,         true};
/* The recording peer as the proxy: the head arrives unchanged, whatever host
 * the entry names. */
const Road RECORDER_PROXY = {
    "recorder as proxy", 1, CA_RECORDER_HOST, CA_RECORDER_PORT, 0, nullptr, nullptr, false};

/* A file under the CA peers' folder (e.g. "ca/ocsp.req"), as a Windows path
 * through Wine's drive for the Unix root. */
std::string CaPeerPath(const std::string& relative);

/* What OpenSSL says about answer (check.sh KIND: ocsp, cmp-genm, cmp-ir,
 * cmp-p10cr, tsp), or a text starting "no checker" when it cannot be asked. */
std::string CheckAnswer(const std::string& kind, const std::string& answer);

#endif
