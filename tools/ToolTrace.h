/* The road of one request as the tool sees it from outside the library: the
 * library's calls into Winsock, SSPI and the Event Log, watched through its
 * import table in the tool's own process. The library is not changed and
 * does not know. */
#ifndef ORVISTO_TOOL_TOOLTRACE_H
#define ORVISTO_TOOL_TOOLTRACE_H

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

struct TraceSettings {
    bool verbose = false;  /* the road on standard error as it happens */
    bool progress = false; /* a progress line for the body being received */
    std::string pacUrl;    /* the PAC script's address as the library is given it, or "" */
    std::string pacTarget; /* the host field the library evaluates the script for */
    /* FindProxyForURL's arguments as the library gives them: the whole URL
     * and the bare host name */
    std::string pacCallUrl, pacCallHost;
    std::string proxyUser;     /* the credentials given to the library, hidden */
    std::string proxyPassword; /* wherever the road shows them; "": none */
};

struct TracedEvent {
    WORD type;
    DWORD eventId;
    std::string text; /* in Windows-1251, the code page of the library's own
                         texts ('?' for a character it lacks) */
    std::string utf8; /* the whole text for the screen */
};

/* Wraps the imports of the loaded DLL; with bridgeWineSspi the SSPI calls
 * are adapted to Wine's packages too. Returns the names of the functions
 * that could not be wrapped (empty: all of them); those are simply not seen. */
std::vector<std::string> WatchLibrary(HMODULE dll, bool bridgeWineSspi);

/* Starts the clock and the records of one call into the library, the road
 * (ToolRoad.h) among them. */
void BeginTrace(const TraceSettings& settings);

/* Ends it: clears the progress line, and in verbose mode prints every event
 * the library wrote during the call. */
void EndTrace();

/* The events written since BeginTrace, in order. */
const std::vector<TracedEvent>& TracedEvents();

/* Bytes of response bodies received since BeginTrace (the PAC script's not
 * counted), and whether any arrived. */
uint64_t TracedBodyBytes();

/* One line of the road, after the clock, when verbose (printf-style). */
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
