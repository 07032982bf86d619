/* Reading the text that FindProxyForURL answers into a proxy list.
 * Platform-free. */
#ifndef ORVISTO_PACANSWER_H
#define ORVISTO_PACANSWER_H

#include <stddef.h>
#include <stdint.h>

enum PacElementKind {
    PAC_ELEMENT_UNUSABLE, /* empty, malformed, or a kind we cannot use (SOCKS, HTTPS, ...) */
    PAC_ELEMENT_DIRECT,
    PAC_ELEMENT_PROXY
};

/* One ';'-separated element; host and port point into the element's text. */
struct PacElement {
    PacElementKind kind;
    const char* host;
    size_t hostLength;
    const char* port;
    size_t portLength;
};

/*
 * Reads one element: white space around it, then "DIRECT", or "PROXY",
 * white space and host:port with a decimal port, the keyword in any letter
 * case. The host may be empty and runs to the last ':' of its word.
 */
PacElement ReadPacElement(const char* text, size_t length);

/*
 * Splits answer (length bytes; the buffer must hold length + 1 bytes and may
 * be written to) at ';' and gives its DIRECT and PROXY elements in order:
 * DIRECT as (null, null), PROXY as heap copies of host and port. Unusable
 * elements are skipped. Returns 1 with at least one entry; otherwise 0 with
 * nothing stored and a one-line diagnostic on standard output, naming the
 * first unusable element when none was usable, or the memory that ran out.
 */
int ReadPacAnswer(char* answer, size_t length, uint32_t* count, char*** hosts, char*** ports);

#endif
