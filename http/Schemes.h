/* Authentication schemes: one bit each; the bit number is the table index.
 * Platform-free. */
#ifndef ORVISTO_SCHEMES_H
#define ORVISTO_SCHEMES_H

#include <stdint.h>

enum { SCHEME_NONE = 1, SCHEME_BASIC = 2, SCHEME_NEGOTIATE = 4, SCHEME_NTLM = 8 };

/* Index 8: no scheme is left. */
enum { SCHEME_INDEX_END = 8, SCHEME_COUNT = 4 };

struct SchemeEntry {
    const char* headerName; /* name in the headers; null for SCHEME_NONE */
    const char* package;    /* SSPI package; null for none and Basic */
};

/* Indexed by the bit number of a SCHEME_ value: NONE, BASIC, NEGOTIATE, NTLM. */
extern const SchemeEntry SCHEME_TABLE[SCHEME_COUNT];

#endif
