#include "EventSource.h"

const char EVENT_SOURCE_NAME[] = "Orvisto";
int InstallEventSource(const char*) { return 0; }
void WriteEvent(const char*, const char*, uint32_t) {}
