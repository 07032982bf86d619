/*
 * The host field of a URL, a server entry, a proxy address or a PAC answer:
 *
 *   field   = name [ ":" port ]  /  "[" ipv6 "]" [ ":" port ]
 *
 * A name runs to the first ':' (so a bare IPv6 address cannot be a field:
 * its first ':' would end it); an IPv6 address is written in brackets, as in
 * URLs. Only the syntax is read here: whether the bracket holds an address
 * the system can connect to is the name look-up's question. Platform-free.
 */
#ifndef ORVISTO_HOSTFIELD_H
#define ORVISTO_HOSTFIELD_H

#include <stddef.h>
#include <stdint.h>

/* The host part of a field, without its zero. DNS names are at most 253
 * characters, so nothing longer can be resolved anyway. */
enum { HOST_PART_MAX = 256 };

/* How a field is read: the exchange's host, which may carry a port, or the
 * TCP host, which never does (there a bare IPv6 address is the host too). */
enum HostFieldForm { HOST_FIELD_WITH_PORT, HOST_FIELD_HOST_ONLY };

enum HostFieldVerdict {
    HOST_FIELD_OK,
    HOST_FIELD_BROKEN,  /* a '[' without its ']', a zone, other text after ']' */
    HOST_FIELD_TOO_LONG /* a host part beyond HOST_PART_MAX */
};

struct HostField {
    char host[HOST_PART_MAX + 1]; /* the name or address, brackets taken off */
    bool bracketed;               /* written "[...]": an address, never a name */
    bool hasPort;
    int32_t port; /* the text after the ':' as a number (TextNumber's rule) */
};

/* Reads text in the given form into *out. HOST_FIELD_OK, or why not. */
HostFieldVerdict SplitHostField(const char* text, HostFieldForm form, HostField* out);

/* Whether the field text[0..length) opens a bracket it does not close as
 * the syntax says: such a field is refused before anything is sent. */
bool HostFieldIsBroken(const char* text, size_t length);

/* Whether text[0..length) is exactly "[" IPv6 text "]", in shape. */
bool IsBracketedLiteral(const char* text, size_t length);

/* Where the host name of a field lies: inside its brackets, or up to its
 * first ':'. *start is the offset of the name, and its length is returned. */
size_t FindHostName(const char* field, size_t* start);

#endif
