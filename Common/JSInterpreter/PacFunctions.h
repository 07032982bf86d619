/* The PAC helper functions that scripts call, as Duktape natives.
 * Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACFUNCTIONS_H
#define ORVISTO_PACFUNCTIONS_H

#include <stdint.h>

#include "duktape.h"

/*
 * Puts dnsDomainIs, shExpMatch, isInNet, myIpAddress, dnsResolve,
 * isPlainHostName, localHostOrDomainIs, isResolvable and dnsDomainLevels on
 * the global object, and print (a line on standard output) and alert (a line
 * on standard error) for scripts written with a debugging call left in;
 * then the time helpers (PacTimeFunctions.h) and the IPv6-aware ones
 * (PacAddressFunctions.h). Throws like any Duktape call: run it inside a
 * protected call.
 */
void InstallPacFunctions(duk_context* ctx);

/* The argument at index converted to a string in place, as a name for the
 * resolver: null when it holds a zero byte (the resolver would see only the
 * part before it). The text belongs to the engine's value stack. */
const char* ReadNameArgument(duk_context* ctx, duk_idx_t index);

/* Reads exactly four dot-separated decimal numbers of 0..255, nothing
 * around them, into an address in network order. 1, or 0 for any other text. */
int ReadDottedAddress(const char* text, uint32_t* address);

#endif
