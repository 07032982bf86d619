/* Running a PAC script's FindProxyForURL and reducing its answer to a proxy
 * list. Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACEVALUATOR_H
#define ORVISTO_PACEVALUATOR_H

#include <stddef.h>
#include <stdint.h>

#include "Common/ProxyList.h"

/* One evaluation (top-level code and the call together) ends after this. */
enum { PAC_TIME_LIMIT_MS = 10000 };
/* The script engine's heap may not grow beyond this. */
enum { PAC_HEAP_LIMIT_BYTES = 64 * 1024 * 1024 };

/*
 * Runs script (length bytes, not zero-terminated) with the PAC helper
 * functions installed, calls FindProxyForURL(url, host) and appends the
 * entries of its answer to list, which must be empty: DIRECT as a direct
 * entry, PROXY host:port as copies of host and port. Returns 1 with at least
 * one entry (the caller frees them with FreeProxyList), or 0 with the list
 * empty and a one-line diagnostic on standard output. The thread's
 * floating-point settings are as before when it returns.
 */
int EvaluatePacScript(const char* script, uint32_t length, const char* url, const char* host,
                      ProxyList* list);

/* The bounds of one evaluation. */
struct PacLimits {
    uint32_t timeMs;
    uint32_t heapBytes;
};

/* EvaluatePacScript with other bounds than the library's (for tests and
 * measurements). */
int EvaluatePacScriptWithin(const PacLimits& limits, const char* script, uint32_t length,
                            const char* url, const char* host, ProxyList* list);

/* What a tester adds to one evaluation; the library adds nothing. */
struct PacProbe {
    /* Code run after the helpers are installed and before the script, as a
     * unit of its own: the script's diagnostics then quote the script and
     * count its lines alone. Null: none. */
    const char* prelude;
    uint32_t preludeLength;
    /* Given the text FindProxyForURL returned (length bytes, not
     * zero-terminated) before it is read into the list. Null: not wanted. */
    void (*returned)(void* context, const char* text, size_t length);
    void* context;
};

/* EvaluatePacScriptWithin with a probe. */
int EvaluatePacScriptProbed(const PacLimits& limits, const PacProbe& probe, const char* script,
                            uint32_t length, const char* url, const char* host, ProxyList* list);

#endif
