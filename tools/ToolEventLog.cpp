#include <stdio.h>

#include "tools/ToolEventLog.h"

#include <windows.h>

#include <time.h>

#include <vector>

#include "tools/ToolText.h"

namespace {

const char SOURCE_NAME[] = "Orvisto";
const char SOURCE_KEY[] = "System\\CurrentControlSet\\Services\\EventLog\\System\\Orvisto";
const char MESSAGE_FILE[] = "KesvarMessages.dll";
/* Error, warning and information. */
const DWORD TYPES_SUPPORTED = 7;
/* The library writes to the System log, and to Application when its own
 * source cannot be opened. */
const char* const LOGS[] = {"System", "Application"};
/* Enough for any event the library writes (2 KiB of text) many times over. */
const DWORD READ_BUFFER_BYTES = 64 * 1024;

std::string SystemFolder()
{
    char folder[MAX_PATH] = "";
    UINT length = GetSystemDirectoryA(folder, sizeof folder);
    // A result of the buffer's size or more is the length that would have been needed, not a path,
    // so it fails just as 0 does.
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string();
}

std::string Reason(const std::string& what, DWORD error)
{
    return what + " (error " + std::to_string(error) + ")";
}

void PrintRecord(const EVENTLOGRECORD* record, const char* log, FILE* out)
{
    char when[32] = "";
    time_t seconds = static_cast<time_t>(record->TimeGenerated);
    struct tm* local = localtime(&seconds);
    if (local)
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    fprintf(out, "%s  %s log, %s 0x%08lX\n", when, log, EventTypeName(record->EventType),
            static_cast<unsigned long>(record->EventID));
    // StringOffset counts from the start of the record. The strings lie there back to back, each
    // ended by a null byte: for "ab" and then "c" the first step is 3 bytes.
    const char* text = reinterpret_cast<const char*>(record) + record->StringOffset;
    for (WORD i = 0; i < record->NumStrings; i++) {
        fprintf(out, "  %s\n", Utf8FromCp1251(text).c_str());
        text += strlen(text) + 1;
    }
}

/* The source's records of one log, newest first, at most *left of them. */
void ShowLog(const char* log, unsigned* left, FILE* out)
{
    HANDLE handle = OpenEventLogA(nullptr, log);
    // A log that cannot be opened adds no lines, and the other log still gets its turn.
    if (!handle)
        return;
    std::vector<BYTE> buffer(READ_BUFFER_BYTES);
    DWORD got = 0, needed = 0;
    // Each successful call goes on backwards from where the last one stopped and fills the buffer
    // with whole records; the failed call at the end of the log ends the loop.
    while (*left > 0 &&
           ReadEventLogA(handle, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0,
                         buffer.data(), static_cast<DWORD>(buffer.size()), &got, &needed)) {
        for (DWORD at = 0; at<got&& * left> 0;) {
            auto record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
            // The source name follows the fixed part of the record directly.
            const char* source = reinterpret_cast<const char*>(record + 1);
            if (strcmp(source, SOURCE_NAME) == 0) {
                PrintRecord(record, log, out);
                --*left;
            }
            // Length covers the record with its strings and padding, so it leads to the next one.
            at += record->Length;
        }
    }
    CloseEventLog(handle);
}

} // namespace

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this name; the one in Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string InstallEventLogSource(const std::string& toolFolder)
{
    std::string system = SystemFolder();
    if (system.empty())
        return Reason("the system folder is not known", GetLastError());
    std::string from = toolFolder + MESSAGE_FILE, to = system + "\\" + MESSAGE_FILE;
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE))
        return Reason("cannot copy " + from + " to " + to, GetLastError());
    HKEY key;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, SOURCE_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Reason(std::string("cannot create HKLM\\") + SOURCE_KEY, DWORD(status));
    // The stored size has to include the terminating null.
    status = RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(to.c_str()),
                            static_cast<DWORD>(to.size() + 1));
    if (status == ERROR_SUCCESS) {
        DWORD types = TYPES_SUPPORTED;
        status = RegSetValueExA(key, "TypesSupported", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&types), sizeof types);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return Reason(std::string("cannot write the values of HKLM\\") + SOURCE_KEY, DWORD(status));
    return "";
}

std::string UninstallEventLogSource()
{
    LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, SOURCE_KEY);
    // A key that is already gone counts as removed, as does a missing file below, so a second
    // uninstall succeeds too.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return Reason(std::string("cannot remove HKLM\\") + SOURCE_KEY, DWORD(status));
    std::string file = SystemFolder() + "\\" + MESSAGE_FILE;
    if (!DeleteFileA(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return Reason("cannot remove " + file, GetLastError());
    return "";
}

std::string ShowEventLog(unsigned count, FILE* out)
{
    if (RunningUnderWine())
        return "Wine keeps no event log: what the library reports there is lost. "
               "Run the request with -v to see its events as they are written.";
    // With a count of 10 and 7 matches in System, 3 are left for Application.
    unsigned left = count;
    for (const char* log : LOGS)
        ShowLog(log, &left, out);
    if (left == count)
        fprintf(out, "no events of the source %s\n", SOURCE_NAME);
    return "";
}
