#include "WebRequest.h"

int SendGetRequest(const OrvistoBase&, const char*, int, const char*, const char*, int, const char*, const char*, ByteBuffer*, const char*) { return RESULT_FAILED; }
int SendPostRequest(const OrvistoBase&, const ByteBuffer*, const char*, const char*, int, const char*, const char*, int, const char*, const char*, ByteBuffer*) { return RESULT_FAILED; }
