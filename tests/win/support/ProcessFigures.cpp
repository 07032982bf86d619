#include "ProcessFigures.h"

#include <windows.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <vector>

namespace {

/* Information classes of NtQuerySystemInformation: the extended table has
 * full-width process ids; the old one is what older systems offer. */
const ULONG SYSTEM_HANDLE_INFORMATION = 16;
const ULONG SYSTEM_EXTENDED_HANDLE_INFORMATION = 64;
const LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);
/* The table is re-asked with a larger buffer at most this often: handles
 * opened between two calls can make one buffer too small again. */
const int TABLE_ATTEMPTS = 8;

struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG grantedAccess;
};

struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

struct ExtendedHandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectType;
    ULONG attributes;
    ULONG reserved;
};

struct ExtendedHandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    ExtendedHandleEntry entries[1];
};

typedef LONG(WINAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);

QuerySystemInformationFn QueryFunction()
{
    static QuerySystemInformationFn query =
        reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    return query;
}

bool QueryTable(ULONG infoClass, std::vector<unsigned char>* table)
{
    QuerySystemInformationFn query = QueryFunction();
    if (!query)
        return false;
    table->resize(1 << 20);
    for (int attempt = 0; attempt < TABLE_ATTEMPTS; attempt++) {
        ULONG needed = 0;
        LONG status = query(infoClass, table->data(), static_cast<ULONG>(table->size()), &needed);
        if (status == STATUS_INFO_LENGTH_MISMATCH) {
            table->resize(needed > table->size() ? needed + (1 << 16) : table->size() * 2);
            continue;
        }
        return status >= 0;
    }
    return false;
}

} // namespace

int64_t CountProcessHandles()
{
    std::vector<unsigned char> table;
    const ULONG_PTR self = GetCurrentProcessId();
    if (QueryTable(SYSTEM_EXTENDED_HANDLE_INFORMATION, &table)) {
        const ExtendedHandleTable* handles =
            reinterpret_cast<const ExtendedHandleTable*>(table.data());
        int64_t count = 0;
        for (ULONG_PTR i = 0; i < handles->count; i++)
            count += handles->entries[i].processId == self;
        if (count > 0)
            return count;
    }
    if (QueryTable(SYSTEM_HANDLE_INFORMATION, &table)) {
        const HandleTable* handles = reinterpret_cast<const HandleTable*>(table.data());
        int64_t count = 0;
        for (ULONG i = 0; i < handles->count; i++)
            count += handles->entries[i].processId == static_cast<USHORT>(self);
        if (count > 0)
            return count;
    }
    return -1;
}

ProcessFigures TakeProcessFigures()
{
    ProcessFigures figures = {0, 0, 0};
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        figures.workingSet = counters.WorkingSetSize;
        figures.peakWorkingSet = counters.PeakWorkingSetSize;
        figures.pagefileUsage = counters.PagefileUsage;
    }
    return figures;
}
