#include "ProxyAuth.h"

int RunAuthenticatedExchange(const OrvistoBase&, ExchangeState*, const char*, int32_t, const char*, const ByteBuffer*, ByteBuffer*, const char*, char*, uint32_t) { return RESULT_FAILED; }
