/* The three exports and the loader notifications. */
#include <windows.h>

#include <new>

#include "DLL/Connector.h"
#include "DLL/RequestId.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        AttachRequestIdSlot();
        break;
    case DLL_THREAD_DETACH:
        DetachRequestIdThread();
        break;
    case DLL_PROCESS_DETACH:
        DetachRequestIdSlot();
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" int OrvistoGetVersion(void)
{
    return ORVISTO_INTERFACE_VERSION;
}

extern "C" int OrvistoGetInterface(IOrvisto** out)
{
    if (!out)
        return 0;
    Orvisto* connector = nullptr;
    try {
        connector = new (std::nothrow) Orvisto();
    } catch (...) {
        connector = nullptr;
    }
    *out = connector;
    return connector ? 1 : 0;
}

extern "C" int OrvistoSetThreadMessageID(const char* messageId)
{
    return SetThreadRequestId(messageId);
}
