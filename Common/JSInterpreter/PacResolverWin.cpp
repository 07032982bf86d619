/*
 * Answers both lookups with 0, outputs left unwritten, and formats addresses as empty text.
 */
#include "PacResolver.h"

int ResolveIPv4(const char*, uint32_t*) { return 0; }
int GetLocalHostName(char*, uint32_t) { return 0; }
uint32_t ParseIPv4(const char*) { return 0xFFFFFFFFu; }
void FormatIPv4(uint32_t, char* out) { out[0] = 0; }
