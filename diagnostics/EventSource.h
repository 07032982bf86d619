/* The Event Log source of the library and the event writer; the writing is
 * EventSourceWin.cpp. */
#ifndef ORVISTO_EVENTSOURCE_H
#define ORVISTO_EVENTSOURCE_H

#include <stdint.h>

#include "diagnostics/ReportText.h"

/* Event IDs: severity in the top two bits, facility 0, code in the low bits. */
constexpr uint32_t EventIdInformation = 0x40000301;
constexpr uint32_t EventIdError = 0xC0000302;
constexpr uint32_t EventIdWarning = 0x80000303;

/* The library's own source. */
extern const char EVENT_SOURCE_NAME[];

/* Writes the registration of sourceName (message file and types) under
 * HKLM. 1 on success, 0 at the first registry call that fails. */
int InstallEventSource(const char* sourceName);

/* Writes one event with one insertion string, the library's own text in
 * Windows-1251 (line feeds become spaces), falling back to the
 * "Application" source. The text is reported in UTF-16, so that it reads the
 * same whatever the system's code page is. Failures are silent. */
void WriteEvent(const char* sourceName, const char* text, uint32_t eventId);

/* Writes a request report as WriteEvent does: its caller's strings are
 * converted from the process's ANSI code page, everything else from
 * Windows-1251. */
void WriteReportEvent(const char* sourceName, const ReportPieces& report, uint32_t eventId);

#endif
