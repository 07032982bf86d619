/*
 * The Windows half of an exchange record: made with every handle "none",
 * its kept connection closed on reset, freed last.
 */
#include "http/ExchangeHandlesWin.h"

#include <stdlib.h>

#include "http/ExchangeHandles.h"

// Absence is marked by sentinels, all-ones halves for a security handle and INVALID_SOCKET for the
// connection; releasing frees memory only, so it must come after both are closed.
int IsSecurityHandleLive(const SecHandle* handle)
{
    const ULONG_PTR none = ~static_cast<ULONG_PTR>(0);
    return handle && handle->dwLower != none && handle->dwUpper != none;
}

void MarkSecurityHandleEmpty(SecHandle* handle)
{
    handle->dwLower = ~static_cast<ULONG_PTR>(0);
    handle->dwUpper = ~static_cast<ULONG_PTR>(0);
}

ExchangeHandles* CreateExchangeHandles()
{
    ExchangeHandles* handles = static_cast<ExchangeHandles*>(calloc(1, sizeof(ExchangeHandles)));
    if (!handles)
        return nullptr;
    // The zeros calloc leaves would pass for an open socket and live handles in the checks here.
    handles->keptSocket = INVALID_SOCKET;
    MarkSecurityHandleEmpty(&handles->credentials);
    MarkSecurityHandleEmpty(&handles->securityContext);
    return handles;
}

void CloseKeptConnection(ExchangeHandles* handles)
{
    if (handles && handles->keptSocket != INVALID_SOCKET) {
        closesocket(handles->keptSocket);
        // Makes a second close, as when a release follows a reset, do nothing.
        handles->keptSocket = INVALID_SOCKET;
    }
}

void ReleaseExchangeHandles(ExchangeHandles* handles)
{
    if (!handles)
        return;
    // Unlike a plain memset before free, this wipe cannot be optimized away.
    SecureZeroMemory(handles, sizeof *handles);
    free(handles);
}
