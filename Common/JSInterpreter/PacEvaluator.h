/* Running a PAC script's FindProxyForURL and reducing its answer to a proxy
 * list. Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACEVALUATOR_H
#define ORVISTO_PACEVALUATOR_H

#include <stddef.h>
#include <stdint.h>

#include "Common/ProxyList.h"

/* One evaluation (top-level code and the call together) ends after this. */
enum { PAC_TIME_LIMIT_MS = 10000 };
/* The script engine's heap may not grow beyond this. A generated list
 * script takes about 9.5 MiB of heap a megabyte while it compiles (11.75 MiB
 * for 1.2 MB, 58 MiB for 6.2 MB): the cap holds lists of some 6.5 MB and
 * still ends a script that allocates without end within a moment. */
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

/*
 * The engine throws a RangeError once less than PAC_STACK_MARGIN_BYTES of
 * the calling thread's stack is left. It asks on every call and in every
 * recursion a script can choose the depth of, but between two asks it goes
 * on down, and so does the error it then makes and throws: the margin holds
 * the deepest such stretch, measured with bench/pac/PacStackDepth.h. In an
 * optimized Windows build under Wine that is a collection started at the
 * line (20.7 KB built by clang, 24.6 KB by GCC: its marking recurses 256
 * objects deep, unchecked), and one may start some 4.4 KB lower, at the
 * bottom of another stretch: 29 KB at most. The rest is for what Wine
 * cannot show of Windows' own unwinder and resolver.
 * Unoptimized and sanitizer builds take several times more a frame (78 KB
 * for the collection in the native test build). See docs/RELIABILITY.md,
 * "The native stack".
 *
 * PAC_STACK_WORK_BYTES is what an ordinary evaluation goes down from its
 * start (the corpus scripts: 11.4 KB at most under Wine, 36 KB in the native test
 * build). An evaluation that starts with less room than the two together
 * fails at once.
 */
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
#define ORVISTO_PAC_LARGE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVISTO_PAC_LARGE_FRAMES 1
#endif
#endif
#if defined(ORVISTO_PAC_LARGE_FRAMES)
enum { PAC_STACK_MARGIN_BYTES = 128 * 1024, PAC_STACK_WORK_BYTES = 48 * 1024 };
#else
enum { PAC_STACK_MARGIN_BYTES = 40 * 1024, PAC_STACK_WORK_BYTES = 16 * 1024 };
#endif
enum { PAC_STACK_MINIMUM_BYTES = PAC_STACK_MARGIN_BYTES + PAC_STACK_WORK_BYTES };

/* The bounds of one evaluation. */
struct PacLimits {
    uint32_t timeMs;
    uint32_t heapBytes;
    uint32_t stackMargin = PAC_STACK_MARGIN_BYTES; /* the stack left when the engine throws */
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
