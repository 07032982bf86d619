/* How a request reaches its server: the host's proxy parameters, which
 * travel together from the interface down to the proxy walk. Platform-free. */
#ifndef ORVISTO_PROXYSETTINGS_H
#define ORVISTO_PROXYSETTINGS_H

struct ProxySettings {
    int useProxy;         /* 0: directly */
    const char* address;  /* a proxy's address, or a PAC script's URL (it has a path) */
    const char* port;     /* the proxy's or the script server's port, decimal text */
    int proxyAuth;        /* the schemes allowed, SCHEME_ bits; 0: none */
    const char* user;     /* for Basic; null or empty: none */
    const char* password; /* for Basic; never written to a text */
};

#endif
