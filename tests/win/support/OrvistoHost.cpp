/*
 * Loads Orvisto.dll once per test process and hands out connectors made through its exports. The
 * static locals do this work on first use and keep the result for later callers.
 */
#include "OrvistoHost.h"

#include "DLL/OrvistoBase.h"
#include "EventCapture.h"

template <typename T> static T Export(HMODULE dll, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

const OrvistoHost& LoadOrvisto()
{
    static OrvistoHost host = [] {
        OrvistoHost h;
        h.dll = LoadLibraryA("Orvisto.dll");
        if (h.dll) {
            h.getVersion = Export<OrvistoGetVersionFn>(h.dll, "OrvistoGetVersion");
            h.getInterface = Export<OrvistoGetInterfaceFn>(h.dll, "OrvistoGetInterface");
            h.setThreadMessageId =
                Export<OrvistoSetThreadMessageIDFn>(h.dll, "OrvistoSetThreadMessageID");
            // Done before the host is returned, so connectors made by NewConnector come after the
            // hooks.
            CaptureEvents(h.dll);
        }
        return h;
    }();
    return host;
}

IOrvisto* NewConnector()
{
    const OrvistoHost& host = LoadOrvisto();
    IOrvisto* connector = nullptr;
    if (!host.getInterface || !host.getInterface(&connector))
        return nullptr;
    return connector;
}

IOrvisto* SharedConnector()
{
    // A failed first attempt is kept as well: later calls return the same null.
    static IOrvisto* connector = NewConnector();
    return connector;
}

const OrvistoBase& LinkedConnector()
{
    static OrvistoBase connector;
    return connector;
}
