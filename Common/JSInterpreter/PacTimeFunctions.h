/* The PAC time helpers weekdayRange, dateRange and timeRange, as Duktape
 * natives, and the one clock they read. Platform-free. */
#ifndef ORVISTO_PACTIMEFUNCTIONS_H
#define ORVISTO_PACTIMEFUNCTIONS_H

#include <stdint.h>

#include "duktape.h"

/* Seconds since 1970-01-01 00:00 UTC. */
typedef int64_t (*PacClock)();

/*
 * Makes the time helpers read clock instead of the system's; null gives the
 * system's back. For tests and for evaluating a script as at a given time:
 * it holds for every evaluation in the process, so set it while none runs.
 */
void SetPacClock(PacClock clock);

/*
 * Puts weekdayRange, dateRange and timeRange on the global object. Each
 * takes its forms by argument count, a last argument "GMT" asks for UTC
 * instead of the process's local time, a range whose start lies after its
 * end wraps around (FRI to MON, 22:00 to 06:00, DEC to FEB), and arguments
 * that are no form give false. Throws like any Duktape call: run it inside
 * a protected call.
 */
void InstallPacTimeFunctions(duk_context* ctx);

#endif
