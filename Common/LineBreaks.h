/*
 * Text that the library writes into a request head (host fields, paths,
 * addresses, the request identifier) must stay on its line: a CR or LF in it
 * would end the line early and let the rest of the text stand as header lines
 * of its own. Such text is refused before anything is sent. (A NUL cannot
 * stand inside these texts: they arrive zero-terminated and end there.)
 * Platform-free.
 */
#ifndef ORVISTO_LINEBREAKS_H
#define ORVISTO_LINEBREAKS_H

#include <stddef.h>

/* 1 when the first length bytes of text (or fewer, up to its zero) hold a CR
 * or LF; 0 otherwise, and for a null text. */
int HoldsLineBreak(const char* text, size_t length);

/* The same over the whole zero-terminated text. */
int TextHoldsLineBreak(const char* text);

#endif
