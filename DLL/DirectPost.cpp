#include "DirectPost.h"

int SendPostRequestDirect(const OrvistoBase&, const char*, const ByteBuffer*, const char*, const char*, ByteBuffer*) { return RESULT_FAILED; }
