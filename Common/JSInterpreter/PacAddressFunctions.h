/* The PAC helpers that see IPv6 as well as IPv4 (the "Ex" family of
 * Windows' own resolver) and convert_addr, as Duktape natives.
 * Platform-free (names are looked up through Common/NameLookup). */
#ifndef ORVISTO_PACADDRESSFUNCTIONS_H
#define ORVISTO_PACADDRESSFUNCTIONS_H

#include "Common/NameLookup.h"
#include "duktape.h"

/*
 * Puts dnsResolveEx, myIpAddressEx, isResolvableEx, isInNetEx,
 * sortIpAddressList, getClientVersion and convert_addr on the global object.
 * Throws like any Duktape call: run it inside a protected call.
 */
void InstallPacAddressFunctions(duk_context* ctx);

/* Reads a dotted IPv4 address (exactly four decimal numbers of 0..255) or an
 * IPv6 address in its text forms ("::1", "2001:db8::5", "::ffff:1.2.3.4";
 * no zone). 1, or 0 for any other text and for null (no text). */
int ReadIpAddress(const char* text, IpAddress* address);

#endif
