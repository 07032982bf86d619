/* The Windows half of an exchange record: the SSPI handles of a handshake
 * and the connection an NTLM handshake keeps between attempts. Windows only;
 * platform-free code reaches it through http/ExchangeHandles.h and
 * http/SecurityStep.h. */
#ifndef ORVISTO_EXCHANGEHANDLESWIN_H
#define ORVISTO_EXCHANGEHANDLESWIN_H

#include <windows.h>
#include <winsock2.h>
#define SECURITY_WIN32
#include <sspi.h>

struct ExchangeHandles {
    CredHandle credentials; /* both halves all-ones when none */
    CtxtHandle securityContext;
    ULONG contextAttributes;
    TimeStamp credentialsExpiry;
    TimeStamp contextExpiry;
    SOCKET keptSocket; /* the NTLM connection between attempts */
};

/* A handle is live when neither half is all-ones. Null is not live. */
int IsSecurityHandleLive(const SecHandle* handle);

/* Gives a handle the "none" value: both halves all-ones. */
void MarkSecurityHandleEmpty(SecHandle* handle);

#endif
