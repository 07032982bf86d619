/* Reading the text that FindProxyForURL answers into a proxy list.
 * Platform-free. */
#ifndef ORVISTO_PACANSWER_H
#define ORVISTO_PACANSWER_H

#include <stddef.h>

#include "Common/ProxyList.h"

/*
 * Splits answer (length bytes; the buffer must hold length + 1 bytes and may
 * be written to) at ';' and appends its DIRECT and PROXY elements in order to
 * list, which must be empty: DIRECT as a direct entry, PROXY host:port as
 * copies of host and port. An element is white space, then "DIRECT", or
 * "PROXY", white space and host:port with a decimal port, then white space,
 * the keyword in any letter case; other elements are skipped. Returns 1 with
 * at least one entry, which the caller frees with FreeProxyList; otherwise 0
 * with the list empty and a one-line diagnostic on standard output, naming
 * the first unusable element when none was usable, or the memory that ran out.
 */
int ReadPacAnswer(char* answer, size_t length, ProxyList* list);

#endif
