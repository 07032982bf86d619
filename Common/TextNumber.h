/*
 * Numbers in text (ports, Content-Length, status codes): optional leading
 * white space, an optional sign, decimal digits up to the first non-digit; no
 * digit gives 0; values beyond the signed 32-bit range are clamped.
 * Platform-free.
 */
#ifndef ORVISTO_TEXTNUMBER_H
#define ORVISTO_TEXTNUMBER_H

#include <stdint.h>

/* Reads a zero-terminated text; null reads as 0. */
int32_t ParseTextNumber(const char* text);

/* Reads at most length bytes; never looks beyond them. */
int32_t ParseTextNumberRange(const char* data, int32_t length);

#endif
