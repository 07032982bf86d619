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
} // namespace

void WriteEvent(const char* sourceName, const char* text, uint32_t eventId)
{
    WORD type = EventTypeOf(eventId);
    if (!sourceName || !text || type == 0)
        return;

    /* The event viewer shows one line per event: line feeds become spaces. */
    size_t length = strlen(text);
    char* line = static_cast<char*>(malloc(length + 1));
    if (!line)
        return;
    for (size_t i = 0; i <= length; i++)
        line[i] = text[i] == '\n' ? ' ' : text[i];

    HANDLE log = RegisterEventSourceA(nullptr, sourceName);
    if (!log)
        log = RegisterEventSourceA(nullptr, FALLBACK_SOURCE);
    if (log) {
        LPCSTR strings[1] = {line};
        ReportEventA(log, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
    free(line);
}
