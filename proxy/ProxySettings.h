/* How a request reaches its server: the host's proxy parameters, which
 * travel together from the interface down to the proxy walk. Platform-free. */
#ifndef ORVISTO_PROXYSETTINGS_H
#define ORVISTO_PROXYSETTINGS_H

struct ProxySettings {
    int useProxy;         /* 0: directly */
    const char* address;  /* a proxy's address, or a PAC script's URL (it has a path) */
    const char* port;     /* the proxy's or the script server's port, decimal text */
    int proxyAuth;        /* nonzero: Basic with user and password from the first
                           * request on, then Negotiate and NTLM as the proxy asks;
                           * 0: no credentials of the host's, Negotiate and NTLM as
                           * the calling thread's user */
    const char* user;     /* for Basic, read only when proxyAuth is nonzero; null: empty */
    const char* password; /* as user; never written to a text */
};

#endif
