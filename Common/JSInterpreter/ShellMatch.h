/* Matching a text against a PAC shell expression. Platform-free. */
#ifndef ORVISTO_SHELLMATCH_H
#define ORVISTO_SHELLMATCH_H

#include <stddef.h>

/*
 * 1 when the whole of text matches pattern, else 0. In the pattern '*'
 * stands for any run of bytes (the empty one too), '?' for exactly one byte,
 * and every other byte for itself, case included. Lengths are given, so
 * either text may hold zero bytes. Time is at most proportional to
 * textLength * patternLength, whatever the pattern.
 */
int ShellMatch(const char* text, size_t textLength, const char* pattern, size_t patternLength);

#endif
