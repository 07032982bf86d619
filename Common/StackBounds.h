/*
 * Where the calling thread's stack ends. Platform-free header: Windows tells
 * it from the stack's reservation (StackBoundsWin.cpp), other systems from
 * the thread's attributes (StackBoundsPosix.cpp).
 */
#ifndef ORVISTO_STACKBOUNDS_H
#define ORVISTO_STACKBOUNDS_H

#include <stdint.h>

/* The address of the calling routine's frame: on the thread's real stack,
 * also where a sanitizer keeps locals elsewhere. The stack grows down from
 * here on every system the library runs on. */
#define ORVISTO_STACK_HERE() (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)))

/* Stores in lowEnd the lowest address the calling thread's stack may reach
 * without running into what the system keeps below it (its guard pages).
 * 1, or 0 when the system does not say. */
int FindStackLowEnd(uintptr_t* lowEnd);

#endif
