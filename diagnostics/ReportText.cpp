#include "ReportText.h"

int ReportIsNeeded(uint32_t result, uint32_t elapsed) { return result != 0 || elapsed >= REPORT_SLOW_MS; }
void BuildReportText(const ReportInput*, char* text) { text[0] = 0; }
