/* Running a PAC script's FindProxyForURL and reducing its answer to a proxy
 * list. Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACEVALUATOR_H
#define ORVISTO_PACEVALUATOR_H

#include <stdint.h>

/* One evaluation (top-level code and the call together) ends after this. */
enum { PAC_TIME_LIMIT_MS = 10000 };
/* The script engine's heap may not grow beyond this. */
enum { PAC_HEAP_LIMIT_BYTES = 64 * 1024 * 1024 };

/*
 * Runs script (length bytes, not zero-terminated) with the PAC helper
 * functions installed, calls FindProxyForURL(url, host) and gives the entries
 * of its answer: DIRECT as (null, null), PROXY host:port as heap copies.
 * Returns 1 with at least one entry, or 0 (nothing stored, a one-line
 * diagnostic on standard output). The arrays are released with FreeStringList;
 * one whose out-parameter is null is released at once. The thread's
 * floating-point settings are as before when it returns.
 */
int EvaluatePacScript(const char* script, uint32_t length, const char* url, const char* host,
                      uint32_t* count, char*** hosts, char*** ports);

/* The bounds of one evaluation. */
struct PacLimits {
    uint32_t timeMs;
    uint32_t heapBytes;
};

/* EvaluatePacScript with other bounds than the library's (for tests and
 * measurements). */
int EvaluatePacScriptWithin(const PacLimits& limits, const char* script, uint32_t length,
                            const char* url, const char* host, uint32_t* count, char*** hosts,
                            char*** ports);

#endif
