/* The seam to the Windows half of an exchange record. Platform-free
 * declarations: the Windows build implements them in
 * http/ExchangeHandlesWin.cpp, the native tests with a scripted stand-in. */
#ifndef ORVISTO_EXCHANGEHANDLES_H
#define ORVISTO_EXCHANGEHANDLES_H

struct ExchangeHandles;

/* A new half with no credentials, no context and no kept connection, owned
 * by the caller. Returns null when memory runs out. */
ExchangeHandles* CreateExchangeHandles();

/* Closes the connection an NTLM handshake kept, if there is one. A null half
 * is allowed. */
void CloseKeptConnection(ExchangeHandles* handles);

/* Frees a half whose connection and security handles were already released
 * (ResetExchangeState). A null half is allowed. */
void ReleaseExchangeHandles(ExchangeHandles* handles);

#endif
