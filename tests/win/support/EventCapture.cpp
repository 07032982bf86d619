/*
 * Records what a module writes to the Windows event log by putting hooks in place of two of its
 * advapi32 imports. After CaptureEvents has patched them, one hook remembers the source name of
 * each handle, the other stores a copy of each event under that name, and both pass the call on to
 * the saved originals. TakeCapturedEvents hands over the shared list and empties it; one mutex
 * guards the list and the names.
 */
#include "EventCapture.h"

#include <map>
#include <mutex>

#include "ImportPatch.h"

namespace {

std::mutex lock;
std::vector<CapturedEvent> events;
std::map<HANDLE, std::string> sources;

using RegisterFn = HANDLE(WINAPI*)(LPCSTR, LPCSTR);
using ReportFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCSTR*, LPVOID);
RegisterFn originalRegister = nullptr;
ReportFn originalReport = nullptr;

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
        CapturedEvent e;
        // A handle that was not registered through the hook is shown as "?"; count() comes first
        // because operator[] would add an empty entry.
        e.source = sources.count(log) ? sources[log] : "?";
        e.type = type;
        e.category = category;
        e.eventId = id;
        e.text = (count > 0 && strings && strings[0]) ? strings[0] : "";
        e.stringCount = count;
        e.dataSize = dataSize;
        e.sidGiven = sid != nullptr;
        events.push_back(e);
    }
    return originalReport(log, type, category, id, sid, count, dataSize, strings, data);
}

} // namespace

bool CaptureEvents(HMODULE module)
{
    void* previous = nullptr;
    bool ok = true;
    if (PatchImport(module, "advapi32.dll", "RegisterEventSourceA",
                    reinterpret_cast<void*>(&RecordingRegister), &previous)) {
        // On a repeated call the entry already holds the hook. Saving that as the original would
        // make the hook call itself without end.
        if (previous != reinterpret_cast<void*>(&RecordingRegister))
            originalRegister = reinterpret_cast<RegisterFn>(previous);
    } else {
        ok = false;
    }
    if (PatchImport(module, "advapi32.dll", "ReportEventA",
                    reinterpret_cast<void*>(&RecordingReport), &previous)) {
        if (previous != reinterpret_cast<void*>(&RecordingReport))
            originalReport = reinterpret_cast<ReportFn>(previous);
    } else {
        ok = false;
    }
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
