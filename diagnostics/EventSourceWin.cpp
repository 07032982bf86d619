#include "diagnostics/EventSource.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

const char EVENT_SOURCE_NAME[] = "Orvisto";

namespace {

const char EVENT_LOG_ROOT[] = "System\\CurrentControlSet\\Services\\EventLog\\";
const char EVENT_LOG_PART[] = "System\\";
const char MESSAGE_FILE_NAME[] = "\\KesvarMessages.dll";
const char FALLBACK_SOURCE[] = "Application";
/* Error, warning and information. */
const DWORD TYPES_SUPPORTED = 7;
} // namespace

int InstallEventSource(const char* sourceName)
{
    if (!sourceName)
        return 0;
    char keyPath[512];
    size_t needed = strlen(EVENT_LOG_ROOT) + strlen(EVENT_LOG_PART) + strlen(sourceName) + 1;
    if (needed > sizeof keyPath)
        return 0;
    strcpy(keyPath, EVENT_LOG_ROOT);
    strcat(keyPath, EVENT_LOG_PART);
    strcat(keyPath, sourceName);

    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS)
        return 0;

    /* A failed query leaves the directory empty, as an empty buffer. */
    char messageFile[MAX_PATH + sizeof MESSAGE_FILE_NAME] = "";
    UINT length = GetSystemDirectoryA(messageFile, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        messageFile[0] = '\0';
    strcat(messageFile, MESSAGE_FILE_NAME);

    DWORD size = static_cast<DWORD>(strlen(messageFile) + 1);
    if (RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(messageFile), size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return 0;
    }
    DWORD types = TYPES_SUPPORTED;
    if (RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                       sizeof types) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return 0;
    }
    RegCloseKey(key);
    return 1;
}

namespace {

/* The event type that the severity bits of an ID stand for; 0 for an ID the
 * library does not use. */
WORD EventTypeOf(uint32_t eventId)
{
    switch (eventId) {
    case EventIdInformation:
        return EVENTLOG_INFORMATION_TYPE;
    case EventIdError:
        return EVENTLOG_ERROR_TYPE;
    case EventIdWarning:
        return EVENTLOG_WARNING_TYPE;
    default:
        return 0;
    }
}

/* The code page of the library's own texts (they are compiled into it). */
const UINT CP_LIBRARY = 1251;

/* Whether a caller's span lies in the text at or after at. */
bool SpanFits(const ReportSpan& span, size_t at, size_t length)
{
    return span.start >= at && span.start < length && span.length > 0 &&
           span.length <= length - span.start;
}

/* Converts the text, the caller's spans from the ANSI code page and the rest
 * from the library's, into wide (capacity units); with wide null, only
 * counts. Returns the units made. A span out of order or past the text is
 * taken as the library's. */
size_t ConvertEventText(const char* text, const ReportSpan* spans, uint32_t spanCount, WCHAR* wide,
                        size_t capacity)
{
    const size_t length = strlen(text);
    size_t made = 0;
    size_t at = 0;
    uint32_t span = 0;
    while (at < length) {
        while (span < spanCount && !SpanFits(spans[span], at, length))
            span++;
        UINT codePage = CP_LIBRARY;
        size_t end = length;
        if (span < spanCount && spans[span].start == at) {
            codePage = CP_ACP;
            end = at + spans[span].length;
        } else if (span < spanCount) {
            end = spans[span].start;
        }
        int room = wide ? static_cast<int>(capacity - made) : 0;
        if (wide && room == 0)
            break; /* a room of 0 would ask for a count, not a conversion */
        int units = MultiByteToWideChar(codePage, 0, text + at, static_cast<int>(end - at),
                                        wide ? wide + made : nullptr, room);
        if (units > 0)
            made += static_cast<size_t>(units);
        at = end;
    }
    return made;
}

void WriteWideEvent(const char* sourceName, const char* text, const ReportSpan* spans,
                    uint32_t spanCount, uint32_t eventId)
{
    WORD type = EventTypeOf(eventId);
    if (!sourceName || !text || type == 0)
        return;

    size_t units = ConvertEventText(text, spans, spanCount, nullptr, 0);
    WCHAR* line = static_cast<WCHAR*>(malloc((units + 1) * sizeof(WCHAR)));
    if (!line)
        return;
    units = ConvertEventText(text, spans, spanCount, line, units);
    line[units] = L'\0';
    /* The event viewer shows one line per event: line feeds become spaces. */
    for (size_t i = 0; i < units; i++)
        if (line[i] == L'\n')
            line[i] = L' ';

    HANDLE log = RegisterEventSourceA(nullptr, sourceName);
    if (!log)
        log = RegisterEventSourceA(nullptr, FALLBACK_SOURCE);
    if (log) {
        LPCWSTR strings[1] = {line};
        ReportEventW(log, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
    free(line);
}
} // namespace

void WriteEvent(const char* sourceName, const char* text, uint32_t eventId)
{
    WriteWideEvent(sourceName, text, nullptr, 0, eventId);
}

void WriteReportEvent(const char* sourceName, const ReportPieces& report, uint32_t eventId)
{
    WriteWideEvent(sourceName, report.text, report.callerSpans, report.callerSpanCount, eventId);
}
