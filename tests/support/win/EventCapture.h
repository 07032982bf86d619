/* Records every event a module reports, whole (Wine's own trace cuts long
 * texts), by wrapping ReportEventA and ReportEventW in the module's import
 * table. The original is still called. */
#ifndef ORVISTO_TEST_EVENTCAPTURE_H
#define ORVISTO_TEST_EVENTCAPTURE_H

#include <windows.h>

#include <string>
#include <vector>

struct CapturedEvent {
    std::string source; /* as given to RegisterEventSourceA */
    WORD type;
    WORD category;
    DWORD eventId;
    std::string text;      /* the one insertion string, in Windows-1251 ('?' for a
                              character it lacks), as the library's texts are */
    std::wstring wideText; /* the insertion string as reported through
                              ReportEventW, or as ReportEventA's bytes read in
                              the ANSI code page */
    bool wide;             /* reported through ReportEventW */
    WORD stringCount;
    DWORD dataSize;
    bool sidGiven;
};

/* Starts capturing the events of module (the DLL, or the test program itself
 * for routines linked into it). Safe to call more than once. */
bool CaptureEvents(HMODULE module);

/* Events since the last call, in order (per thread of the process). */
std::vector<CapturedEvent> TakeCapturedEvents();

/* The error events among events: what a test of a large or parallel transfer
 * checks, since a success slowed past the slow-request mark by a loaded
 * machine adds a warning that says nothing about the transfer. */
std::vector<CapturedEvent> ErrorEvents(const std::vector<CapturedEvent>& events);

/* wide in codePage's bytes ('?' for a character it lacks). */
std::string BytesIn(UINT codePage, const std::wstring& wide);

/* codePage's bytes (CP_UTF8 too) as UTF-16. */
std::wstring WideFrom(UINT codePage, const std::string& text);

#endif
