/* Growable string arrays and the proxy list made of two of them. Platform-free. */
#ifndef ORVISTO_PROXYLIST_H
#define ORVISTO_PROXYLIST_H

#include <stdint.h>

/* Makes room for inUse + toAdd elements of elementSize bytes in *array,
 * doubling the capacity (1 at first) as often as that takes. The first inUse
 * elements (at most the old capacity) are kept; new room is zero-filled.
 * 1, or 0 with the list unchanged. */
int ReserveStringList(uint32_t toAdd, uint32_t inUse, uint32_t elementSize, void** array,
                      uint32_t* capacity);

/* Stores a heap copy of string (or null) at index, reserving room for
 * index + 1 entries. An entry already there is replaced, not freed: the
 * owner sets each index once. 1, or 0 when memory runs out. */
int SetStringList(const char* string, uint32_t index, char*** array, uint32_t* capacity);

/* Frees the first inUse non-null entries and the array; null is allowed. */
void FreeStringList(uint32_t inUse, char** array);

/* Entry i is (hosts[i], ports[i]); a null host is a direct entry. */
struct ProxyList {
    uint32_t count;
    char** hosts;
    uint32_t hostsCapacity;
    char** ports;
    uint32_t portsCapacity;
};

/* Appends one entry (copies of host and port, either may be null). 1, or 0
 * with the count unchanged. */
int AppendProxyEntry(ProxyList* list, const char* host, const char* port);

/* Frees both arrays and empties the list. */
void FreeProxyList(ProxyList* list);

#endif
