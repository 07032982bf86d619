/*
 * Builds a proxy list as two parallel arrays and releases them together. AppendProxyEntry stores
 * host and port at index count through SetStringList, which has ReserveStringList grow the array
 * first; count moves on only once both are stored. Each array keeps its own capacity, since one
 * may have grown when storing in the other failed.
 */
#include "Common/ProxyList.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* Heap copy of a zero-terminated text. */
char* CopyText(const char* text)
{
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

} // namespace

int ReserveStringList(uint32_t toAdd, uint32_t inUse, uint32_t elementSize, void** array,
                      uint32_t* capacity)
{
    // Summed in 64 bits, since inUse + toAdd may pass UINT32_MAX.
    const uint64_t needed = static_cast<uint64_t>(inUse) + toAdd;
    if (needed <= *capacity)
        return 1;
    /* Doubling once is not enough when an index far beyond the end is set;
     * keep doubling so the new block always holds what was asked for. */
    uint64_t newCapacity = *capacity ? *capacity : 1;
    // With capacity 4 and 21 elements needed, this goes 8, 16, 32.
    while (newCapacity < needed)
        newCapacity *= 2;
    if (newCapacity > UINT32_MAX || elementSize == 0 || newCapacity > SIZE_MAX / elementSize)
        return 0;
    void* grown = calloc(static_cast<size_t>(newCapacity), elementSize);
    if (!grown)
        return 0;
    /* Elements beyond the old capacity were never there to copy. */
    const uint32_t kept = inUse < *capacity ? inUse : *capacity;
    if (*array && kept)
        memcpy(grown, *array, static_cast<size_t>(kept) * elementSize);
    // The old block goes only now, so a failed calloc leaves the caller's array and capacity as
    // they were.
    free(*array);
    *array = grown;
    *capacity = static_cast<uint32_t>(newCapacity);
    return 1;
}

int SetStringList(const char* string, uint32_t index, char*** array, uint32_t* capacity)
{
    if (index == UINT32_MAX)
        return 0;
    void* block = *array;
    if (!ReserveStringList(1, index, sizeof(char*), &block, capacity))
        return 0;
    *array = static_cast<char**>(block);
    if (!string) {
        (*array)[index] = nullptr;
        return 1;
    }
    (*array)[index] = CopyText(string);
    return (*array)[index] ? 1 : 0;
}

void FreeStringList(uint32_t inUse, char** array)
{
    if (!array)
        return;
    for (uint32_t i = 0; i < inUse; i++)
        free(array[i]);
    free(array);
}

int AppendProxyEntry(ProxyList* list, const char* host, const char* port)
{
    const uint32_t index = list->count;
    if (!SetStringList(host, index, &list->hosts, &list->hostsCapacity))
        return 0;
    if (!SetStringList(port, index, &list->ports, &list->portsCapacity)) {
        // The count does not cover this slot yet, so FreeProxyList would not reach the host copy.
        // The grown hosts array stays with the list for the next append.
        free(list->hosts[index]);
        list->hosts[index] = nullptr;
        return 0;
    }
    list->count = index + 1;
    return 1;
}

void FreeProxyList(ProxyList* list)
{
    FreeStringList(list->count, list->hosts);
    FreeStringList(list->count, list->ports);
    // The capacities must go to zero with the pointers, or a later append would find room in a
    // null array.
    list->count = 0;
    list->hosts = nullptr;
    list->hostsCapacity = 0;
    list->ports = nullptr;
    list->portsCapacity = 0;
}
