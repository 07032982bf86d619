/*
 * The clock, the process's memory figures and the body check of the host
 * benchmark.
 *
 * A timed span may be paused (Pause/Resume) so that checking the bytes a
 * side received, which no host pays, stays outside it while the release of
 * those bytes stays inside.
 */
#ifndef ORVISTO_BENCH_MEASURE_H
#define ORVISTO_BENCH_MEASURE_H

#include <psapi.h>
#include <windows.h>

#include <stdint.h>
#include <string.h>

namespace bench {

struct Span {
    LONGLONG started;
    LONGLONG total;
};

inline LONGLONG Ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline void Start(Span* span)
{
    span->total = 0;
    span->started = Ticks();
}

inline void Pause(Span* span)
{
    span->total += Ticks() - span->started;
}
inline void Resume(Span* span)
{
    span->started = Ticks();
}

inline double Seconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(ticks) / double(frequency.QuadPart);
}

/* Wine fills PeakWorkingSetSize from the kernel's high-water mark of the
 * process (VmHWM); its private and page-file figures are not usable. The
 * mark never falls, so a peak means something only for a process that does
 * one measurement: every measurement runs in a child of its own. */
struct Memory {
    uint64_t workingSet;
    uint64_t peakWorkingSet;
};

inline Memory ReadMemory()
{
    PROCESS_MEMORY_COUNTERS counters;
    memset(&counters, 0, sizeof counters);
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    Memory memory = {counters.WorkingSetSize, counters.PeakWorkingSetSize};
    return memory;
}

/* The peak above the working set the span started with. */
inline uint64_t PeakAbove(const Memory& baseline, const Memory& after)
{
    return after.peakWorkingSet > baseline.workingSet ? after.peakWorkingSet - baseline.workingSet
                                                      : 0;
}

/* CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320), so that the
 * driver checks a body with zlib.crc32 of the file it served. */
struct Crc32 {
    uint32_t table[256];
    uint32_t value;
};

inline void StartCrc(Crc32* crc)
{
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc->table[n] = c;
    }
    crc->value = 0xFFFFFFFFu;
}

inline void AddCrc(Crc32* crc, const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = crc->value;
    for (size_t i = 0; i < length; i++)
        c = crc->table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    crc->value = c;
}

inline uint32_t EndCrc(const Crc32& crc)
{
    return crc.value ^ 0xFFFFFFFFu;
}

inline uint32_t CrcOf(const void* data, size_t length)
{
    static Crc32 crc;
    StartCrc(&crc);
    AddCrc(&crc, data, length);
    return EndCrc(crc);
}

/* The CRC and length of a file, read back in 1 MiB pieces. */
inline bool CrcOfFile(const char* path, uint64_t* length, uint32_t* value)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    static char piece[1 << 20];
    static Crc32 crc;
    StartCrc(&crc);
    *length = 0;
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, piece, sizeof piece, &got, nullptr) != 0) && got > 0) {
        AddCrc(&crc, piece, got);
        *length += got;
    }
    CloseHandle(file);
    *value = EndCrc(crc);
    return ok;
}

} // namespace bench

#endif
