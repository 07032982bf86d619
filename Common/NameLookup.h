/*
 * Turning host texts into addresses: every name-service call of the library,
 * on both systems (the BSD calls Winsock shares: NameLookupWin.cpp and
 * NameLookupPosix.cpp around NameLookupCalls.inc). The connections try every
 * address of a name, IPv6 included; PAC scripts see the list too. On
 * Windows Winsock must have been started; without it every look-up simply
 * fails. Addresses are in network byte order.
 */
#ifndef ORVISTO_NAMELOOKUP_H
#define ORVISTO_NAMELOOKUP_H

#include <stdint.h>

/* What an empty host text means: the exchange refuses it (older systems read
 * it as 0.0.0.0), the TCP transport asks the name service as for any name. */
enum EmptyHost { EMPTY_HOST_REFUSED, EMPTY_HOST_LOOKED_UP };

/* The name service alone: the first IPv4 address of name, dotted texts
 * included as the service reads them. 1 found, 0 not. */
int LookUpNameIPv4(const char* name, uint32_t* address);

/* Room for this computer's host name: gethostname may give up to 255 bytes
 * and its zero. */
enum { LOCAL_NAME_SIZE = 256 };

/* This computer's host name, zero-terminated. 1, or 0 when it cannot be had. */
int GetLocalHostName(char* name, uint32_t size);

/* Dotted text of an address into out. */
enum { IPV4_TEXT_SIZE = 16 }; /* "255.255.255.255" and its zero */
void FormatIPv4(uint32_t address, char out[IPV4_TEXT_SIZE]);

/* One address of either family, in network byte order. */
enum IpFamily { IP_FAMILY_V4, IP_FAMILY_V6 };
struct IpAddress {
    IpFamily family;
    unsigned char bytes[16]; /* IPv4 in the first 4 */
};

/* Every address the name service has for name, IPv6 and IPv4, in the order
 * it gives them, each once; address texts give themselves. The first
 * capacity of them go to out (which may be null when capacity is 0).
 * Returns how many there are, 0 when there are none: more than capacity
 * says that some did not fit, and a second call with room for that many
 * gives them all unless the service's answer changed in between. */
uint32_t LookUpNameAll(const char* name, IpAddress* out, uint32_t capacity);

/* Text form of an IPv6 address into out ("::1", "2001:db8::5"). */
enum { IPV6_TEXT_SIZE = 46 }; /* the longest form, mapped IPv4 included, and its zero */
void FormatIPv6(const unsigned char bytes[16], char out[IPV6_TEXT_SIZE]);

/* An IPv6 address text as the system reads it (no zone). 1, or 0 for any
 * other text. */
int ReadIPv6Text(const char* text, IpAddress* address);

/* Every address a connection to host may try, at most capacity of them: a
 * dotted IPv4 text (inet_addr's forms) or an IPv6 text gives itself alone;
 * a name gives the first IPv4 address the name service has for it, the one
 * connections have always used, then every other address getaddrinfo has,
 * IPv6 included, in its order, each once. An empty host is refused or looked
 * up as empty says; its look-up gives that first IPv4 address only. Returns
 * how many went to out, 0 when there are none. */
uint32_t ResolveHostAll(const char* host, EmptyHost empty, IpAddress* out, uint32_t capacity);

#endif
