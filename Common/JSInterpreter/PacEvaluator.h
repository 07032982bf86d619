/* Running a PAC script's FindProxyForURL and reducing its answer to a proxy
 * list. Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACEVALUATOR_H
#define ORVISTO_PACEVALUATOR_H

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

#endif
