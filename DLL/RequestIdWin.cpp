#include "DLL/RequestId.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "Common/LineBreaks.h"

/* One identifier buffer per thread: 127 characters and a zero. */
enum { REQUEST_ID_SIZE = 128 };

namespace {

DWORD requestIdSlot = TLS_OUT_OF_INDEXES;
} // namespace

void AttachRequestIdSlot()
{
    requestIdSlot = TlsAlloc();
}

void DetachRequestIdThread()
{
    /* Hosts with many short-lived threads would otherwise leak one buffer
     * per thread. */
    if (requestIdSlot == TLS_OUT_OF_INDEXES)
        return;
    void* buffer = TlsGetValue(requestIdSlot);
    if (buffer) {
        TlsSetValue(requestIdSlot, nullptr);
        free(buffer);
    }
}

void DetachRequestIdSlot()
{
    if (requestIdSlot == TLS_OUT_OF_INDEXES)
        return;
    DetachRequestIdThread();
    TlsFree(requestIdSlot);
    requestIdSlot = TLS_OUT_OF_INDEXES;
}

const char* CurrentRequestId()
{
    if (requestIdSlot == TLS_OUT_OF_INDEXES)
        return nullptr;
    return static_cast<const char*>(TlsGetValue(requestIdSlot));
}

int SetThreadRequestId(const char* messageId)
{
    if (requestIdSlot == TLS_OUT_OF_INDEXES)
        return 0;
    /* The identifier goes into every request head as it stands. */
    if (HoldsLineBreak(messageId, REQUEST_ID_SIZE - 1))
        return 0;
    char* buffer = static_cast<char*>(TlsGetValue(requestIdSlot));
    if (!buffer) {
        buffer = static_cast<char*>(malloc(REQUEST_ID_SIZE));
        if (!buffer)
            return 0;
        if (!TlsSetValue(requestIdSlot, buffer)) {
            free(buffer);
            return 0;
        }
    }
    memset(buffer, 0, REQUEST_ID_SIZE);
    if (messageId) {
        size_t length = strnlen(messageId, REQUEST_ID_SIZE - 1);
        memcpy(buffer, messageId, length);
    }
    return 1;
}
