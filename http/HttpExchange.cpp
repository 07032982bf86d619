#include "HttpExchange.h"

int HttpExchange(const OrvistoBase&, const char*, int32_t, const ByteBuffer*, ByteBuffer*, const char*, ExchangeState*, ChallengeList**, char*, uint32_t) { return RESULT_FAILED; }
