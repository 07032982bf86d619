/* Base64 of RFC 4648 with "=" padding and no line breaks. Platform-free. */
#ifndef ORVISTO_BASE64_H
#define ORVISTO_BASE64_H

#include <stdint.h>

#include "Orvisto.h"

/* Longest input whose encoding, 4 * ceil(n / 3) characters, still fits a
 * 32-bit length: 1073741823 groups of 3 bytes. */
enum : uint32_t { BASE64_MAX_INPUT = UINT32_MAX / 4 * 3 };

/* Characters for n input bytes: 4 * ceil(n / 3); 0 when n exceeds
 * BASE64_MAX_INPUT. */
uint32_t Base64EncodedLength(uint32_t inputLength);

/* Encodes input into output->data (room for Base64EncodedLength bytes, given by
 * the caller); sets output->length. Writes no zero. Returns 1, or 0 (nothing
 * written, length 0) when the input exceeds BASE64_MAX_INPUT. */
int Base64Encode(const ByteBuffer* input, ByteBuffer* output);

/* A new zero-terminated heap text (free() it). 1, or 0 when memory runs out or
 * the input exceeds BASE64_MAX_INPUT. */
int Base64EncodeToString(const ByteBuffer* input, char** text);

/* Decodes text (length characters, not zero-terminated) into a new output
 * block; output is left as it was on failure. 0 for an empty text, a length
 * not a multiple of 4, a '=' followed by anything but '=', more than two '=',
 * or no memory; characters outside the alphabet count as 0. */
int Base64Decode(uint32_t length, const char* text, ByteBuffer* output);

/*
 * Decodes text (length characters, not zero-terminated) into the caller's
 * bytes at output->data, writing at most room of them, and sets
 * output->length to the number written. Each group of 4 characters gives 3
 * bytes, one fewer for each '=' in it down to 1; characters outside the
 * alphabet, '=' among them, count as 0. Where the '=' stand is not judged
 * (Base64Decode does that), so a text that only looks like base64 still
 * decodes. Returns 1, or 0 (nothing written, length 0) for an empty text
 * or a length not a multiple of 4. Allocates nothing: a secret decoded
 * into a block of the caller's can be wiped with it.
 */
int Base64DecodeInto(uint32_t length, const char* text, uint32_t room, ByteBuffer* output);

/* The 6-bit value of one character; 0 outside the alphabet. */
unsigned Base64DecodeChar(char c);

/* The 6-bit value of a character of the standard alphabet or of the URL-safe
 * one ('-' and '_' in place of '+' and '/'); -1 for any other character. */
int Base64CharValue(char c);

#endif
