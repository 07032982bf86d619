/* The strict dotted IPv4 text of the PAC helpers (and of the host tool's
 * --my-ip): no other form inet_addr would take. Platform-free. */
#ifndef ORVISTO_DOTTEDADDRESS_H
#define ORVISTO_DOTTEDADDRESS_H

#include <stdint.h>

/* Reads exactly four dot-separated decimal numbers of 0..255, nothing
 * around them, into an address in network order. 1, or 0 for any other text
 * and for null (no text). */
int ReadDottedAddress(const char* text, uint32_t* address);

#endif
