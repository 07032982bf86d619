/* The PAC helper functions that scripts call, as Duktape natives.
 * Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACFUNCTIONS_H
#define ORVISTO_PACFUNCTIONS_H

#include "duktape.h"

/*
 * Puts dnsDomainIs, shExpMatch, isInNet, myIpAddress, dnsResolve,
 * isPlainHostName, localHostOrDomainIs, isResolvable and dnsDomainLevels on
 * the global object, and print (a line on standard output) and alert (a line
 * on standard error) for scripts written with a debugging call left in.
 * Throws like any Duktape call: run it inside a protected call.
 */
void InstallPacFunctions(duk_context* ctx);

#endif
