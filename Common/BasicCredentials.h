/* The Basic credentials text "user:password": what the Basic header carries
 * and what the credential mask looks for in any text. Platform-free. */
#ifndef ORVISTO_BASICCREDENTIALS_H
#define ORVISTO_BASICCREDENTIALS_H

#include <stdint.h>

/* Basic credentials "user:password" hold at most 271 characters. */
enum { BASIC_CREDENTIALS_SIZE = 272 };

/*
 * "user:password" into text (BASIC_CREDENTIALS_SIZE bytes, zero-terminated),
 * its length into *length. Returns 1, or 0 when the credentials do not fit:
 * cut short they would go out wrong, so they are refused instead. The caller
 * wipes text after use.
 */
int FormatBasicCredentials(const char* user, const char* password, char* text, uint32_t* length);

#endif
