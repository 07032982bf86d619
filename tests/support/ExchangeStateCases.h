/* New exchange records, one row each: the texts a record is made from and
 * what it must hold. The native test checks the platform-free record, the
 * Windows test the handles a made record starts with. */
#ifndef ORVISTO_TEST_EXCHANGESTATECASES_H
#define ORVISTO_TEST_EXCHANGESTATECASES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "http/Schemes.h"

struct CreateCase {
    const char* name;
    int proxyInUse;
    std::string proxyHost;
    int userGiven;
    std::string user;
    std::string password;
    int created;
    uint32_t allowed;
    std::string principal;
    std::string storedUser;
    std::string storedPassword;
};

inline std::vector<CreateCase> CreateCases()
{
    const std::string host251(251, 'h');
    const std::string text256(256, 'u');
    return {
        {"no proxy", 0, "", 0, "", "", 1, SCHEME_NONE, "", "", ""},
        {"no proxy ignores credentials", 0, "proxy1", 1, "alice", "secret", 1, SCHEME_NONE, "", "",
         ""},
        {"proxy without credentials", 1, "proxy1", 0, "alice", "secret", 1,
         SCHEME_NONE | SCHEME_NEGOTIATE | SCHEME_NTLM, "HTTP/proxy1", "", ""},
        {"proxy with credentials", 1, "proxy1", 1, "alice", "secret", 1,
         SCHEME_BASIC | SCHEME_NEGOTIATE | SCHEME_NTLM, "HTTP/proxy1", "alice", "secret"},
        {"port left out of the service name", 1, "proxy1:8080", 0, "", "", 1, 13, "HTTP/proxy1", "",
         ""},
        {"longest host", 1, host251, 0, "", "", 1, 13, "HTTP/" + host251, "", ""},
        {"longest host, with a port", 1, host251 + ":3128", 0, "", "", 1, 13, "HTTP/" + host251, "",
         ""},
        {"host too long", 1, host251 + "h", 0, "", "", 0, 0, "", "", ""},
        {"longest user and password", 1, "p", 1, text256, text256, 1, 14, "HTTP/p", text256,
         text256},
        {"user too long", 1, "p", 1, text256 + "u", "pw", 0, 0, "", "", ""},
        {"password too long", 1, "p", 1, "alice", text256 + "x", 0, 0, "", "", ""},
        {"long credentials not given are not read", 1, "p", 0, text256 + "u", text256 + "x", 1, 13,
         "HTTP/p", "", ""},
        {"long host without a proxy is not read", 0, host251 + "hh", 0, "", "", 1, 1, "", "", ""},
    };
}

#endif
