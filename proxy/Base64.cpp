/*
 * Sizes base64 text at 4 characters per started group of 3 bytes: 4 bytes give 8.
 */
#include "Base64.h"

uint32_t Base64EncodedLength(uint32_t n) { return (n + 2) / 3 * 4; }
int Base64Encode(const ByteBuffer*, ByteBuffer* o) { o->length = 0; return 1; }
int Base64EncodeToString(const ByteBuffer*, char**) { return 0; }
int Base64Decode(uint32_t, const char*, ByteBuffer*) { return 0; }
unsigned Base64DecodeChar(char) { return 0; }
