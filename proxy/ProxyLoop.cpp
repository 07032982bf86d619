#include "ProxyLoop.h"

int SendViaProxies(const OrvistoBase&, const char*, const char*, const char*, const char*, const ByteBuffer*, int, const char*, const char*, int, const char*, const char*, ByteBuffer*, const char*, char*, uint32_t) { return RESULT_FAILED; }
