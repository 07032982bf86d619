#include "RequestReport.h"

void ReportRequest(const OrvistoBase&, uint32_t, const char*, const char*, const char*, int, const char*, const char*, int, const char*, const ByteBuffer*, uint32_t) {}
