/*
 * The stack of a POSIX thread as its attributes give it: the lowest address
 * reported lies above the guard area, for the main thread as for the others.
 */
#include "Common/StackBounds.h"

#include <pthread.h>

int FindStackLowEnd(uintptr_t* lowEnd)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* lowest = nullptr;
    size_t size = 0;
    const int got = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    const uintptr_t low = reinterpret_cast<uintptr_t>(lowest);
    /* A frame outside it runs on a stack of some other making (a coroutine's,
     * say), whose end the attributes do not give. */
    const uintptr_t here = ORVISTO_STACK_HERE();
    if (got != 0 || here < low || here - low >= size)
        return 0;
    *lowEnd = low;
    return 1;
}
