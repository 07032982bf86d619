#include "EventCapture.h"

#include <map>
#include <mutex>

#include "tools/hooks/ImportPatchWin.h"

namespace {

std::mutex lock;
std::vector<CapturedEvent> events;
std::map<HANDLE, std::string> sources;

using RegisterFn = HANDLE(WINAPI*)(LPCSTR, LPCSTR);
using ReportFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCSTR*, LPVOID);
using ReportWideFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, LPVOID);
RegisterFn originalRegister = nullptr;
ReportFn originalReport = nullptr;
ReportWideFn originalReportWide = nullptr;

/* The code page of the library's own texts, in which the tests compare. */
const UINT CP_LIBRARY = 1251;

CapturedEvent Recorded(HANDLE log, WORD type, WORD category, DWORD id, PSID sid, WORD count,
                       DWORD dataSize)
{
    CapturedEvent e;
    e.source = sources.count(log) ? sources[log] : "?";
    e.type = type;
    e.category = category;
    e.eventId = id;
    e.stringCount = count;
    e.dataSize = dataSize;
    e.sidGiven = sid != nullptr;
    e.wide = false;
    return e;
}

HANDLE WINAPI RecordingRegister(LPCSTR server, LPCSTR source)
{
    HANDLE handle = originalRegister(server, source);
    if (handle) {
        std::lock_guard<std::mutex> guard(lock);
        sources[handle] = source ? source : "";
    }
    return handle;
}

BOOL WINAPI RecordingReport(HANDLE log, WORD type, WORD category, DWORD id, PSID sid, WORD count,
                            DWORD dataSize, LPCSTR* strings, LPVOID data)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        CapturedEvent e = Recorded(log, type, category, id, sid, count, dataSize);
        e.text = (count > 0 && strings && strings[0]) ? strings[0] : "";
        e.wideText = WideFrom(CP_ACP, e.text);
        events.push_back(e);
    }
    return originalReport(log, type, category, id, sid, count, dataSize, strings, data);
}

BOOL WINAPI RecordingReportWide(HANDLE log, WORD type, WORD category, DWORD id, PSID sid,
                                WORD count, DWORD dataSize, LPCWSTR* strings, LPVOID data)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        CapturedEvent e = Recorded(log, type, category, id, sid, count, dataSize);
        e.wideText = (count > 0 && strings && strings[0]) ? strings[0] : L"";
        e.text = BytesIn(CP_LIBRARY, e.wideText);
        e.wide = true;
        events.push_back(e);
    }
    return originalReportWide(log, type, category, id, sid, count, dataSize, strings, data);
}

} // namespace

std::wstring WideFrom(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int units =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                            units);
    return wide;
}

bool CaptureEvents(HMODULE module)
{
    void* previous = nullptr;
    bool ok = true;
    if (PatchImport(module, "advapi32.dll", "RegisterEventSourceA",
                    reinterpret_cast<void*>(&RecordingRegister), &previous)) {
        if (previous != reinterpret_cast<void*>(&RecordingRegister))
            originalRegister = reinterpret_cast<RegisterFn>(previous);
    } else {
        ok = false;
    }
    /* A module may import either writer, or both. */
    bool reportPatched = false;
    if (PatchImport(module, "advapi32.dll", "ReportEventA",
                    reinterpret_cast<void*>(&RecordingReport), &previous)) {
        if (previous != reinterpret_cast<void*>(&RecordingReport))
            originalReport = reinterpret_cast<ReportFn>(previous);
        reportPatched = true;
    }
    if (PatchImport(module, "advapi32.dll", "ReportEventW",
                    reinterpret_cast<void*>(&RecordingReportWide), &previous)) {
        if (previous != reinterpret_cast<void*>(&RecordingReportWide))
            originalReportWide = reinterpret_cast<ReportWideFn>(previous);
        reportPatched = true;
    }
    ok = ok && reportPatched;
    return ok;
}

std::vector<CapturedEvent> TakeCapturedEvents()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<CapturedEvent> taken;
    taken.swap(events);
    return taken;
}

std::vector<CapturedEvent> ErrorEvents(const std::vector<CapturedEvent>& events)
{
    std::vector<CapturedEvent> errors;
    for (const CapturedEvent& e : events)
        if (e.type == EVENTLOG_ERROR_TYPE)
            errors.push_back(e);
    return errors;
}

std::string BytesIn(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int bytes = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0],
                            bytes, nullptr, nullptr);
    return text;
}
