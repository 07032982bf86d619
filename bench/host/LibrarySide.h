/*
 * The library as a host loads it: Orvisto.dll beside this program, through
 * LoadLibraryA and OrvistoGetInterface.
 */
#ifndef ORVISTO_BENCH_LIBRARYSIDE_H
#define ORVISTO_BENCH_LIBRARYSIDE_H

#include <windows.h>

#include <string>

#include "Orvisto.h"

namespace bench {

inline std::string BesideThisProgram(const char* name)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length < sizeof path ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? name : folder.substr(0, slash + 1) + name;
}

/* The connector, or null. */
inline IOrvisto* LoadConnector()
{
    HMODULE dll = LoadLibraryA(BesideThisProgram("Orvisto.dll").c_str());
    if (!dll)
        return nullptr;
    auto getInterface = reinterpret_cast<OrvistoGetInterfaceFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "OrvistoGetInterface")));
    IOrvisto* connector = nullptr;
    if (!getInterface || !getInterface(&connector))
        return nullptr;
    return connector;
}

} // namespace bench

#endif
