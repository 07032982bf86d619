#include "ServiceRequest.h"

int SendServiceRequest(const OrvistoBase&, const ByteBuffer*, char*, const char*, int, int, const char*, const char*, int, const char*, const char*, ByteBuffer*) { return RESULT_FAILED; }
