#include "ResponseScan.h"

/* placeholder until the scanners land */
int32_t FindBytes(const char*, int32_t, const char*) { return -1; }
int32_t FindBytesNoCase(const char*, int32_t, const char*) { return -1; }
int32_t TokenLength(const char*, int32_t) { return -1; }
int TokenEqualsNoCase(const char*, int32_t, const char*) { return 0; }
int FindHeaderField(const char*, int32_t, const char*, int32_t*, int32_t*) { return 0; }
int ParseStatusCode(const char*, int32_t, int*) { return 0; }
int ParseContentLength(const char*, int32_t, int32_t*) { return 0; }
int IsChunked(const char*, int32_t) { return 0; }
int ParseChunkSize(const char*, int32_t, int32_t*, uint32_t*) { return CHUNK_SIZE_INCOMPLETE; }
