#include "OrvistoHost.h"

#include <string>

#include "DLL/OrvistoBase.h"
#include "EventCapture.h"

const OrvistoHost& LoadOrvisto()
{
    static OrvistoHost host = [] {
        OrvistoHost h;
        std::string error;
        LoadToolLibrary(&h, &error);
        if (h.dll)
            CaptureEvents(h.dll);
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
    static IOrvisto* connector = NewConnector();
    return connector;
}

const OrvistoBase& LinkedConnector()
{
    static OrvistoBase connector;
    return connector;
}
