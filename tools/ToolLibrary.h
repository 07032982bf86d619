/* Orvisto.dll loaded the way a host loads it: from the program's own folder,
 * through include/Orvisto.h only. The host tool and the Windows tests both
 * load it through this one header; it lives beside the tool, its first user,
 * because include/ holds the public header alone. Header-only, so that the
 * tests take it without a source of the tool's. */
#ifndef ORVISTO_TOOL_TOOLLIBRARY_H
#define ORVISTO_TOOL_TOOLLIBRARY_H

#include <windows.h>

#include <string>

#include "Orvisto.h"

struct ToolLibrary {
    HMODULE dll = nullptr;
    std::string path; /* where it was loaded from */
    OrvistoGetVersionFn getVersion = nullptr;
    OrvistoGetInterfaceFn getInterface = nullptr;
    OrvistoSetThreadMessageIDFn setThreadMessageId = nullptr;
};

namespace tool_library {

const char DLL_NAME[] = "Orvisto.dll";

template <typename T> T Export(HMODULE dll, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
} // namespace tool_library

/* The running program's own folder with its closing backslash, or "" (the
 * current one) when its path cannot be read. */
inline std::string ToolFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return "";
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

/*
 * Loads the DLL beside the program, whatever the current folder is, and
 * finds its three exports into *library (the module stays loaded for the
 * process; nobody frees it). True when all three are there; false with the
 * reason in *error, with whatever was found left in *library.
 */
inline bool LoadToolLibrary(ToolLibrary* library, std::string* error)
{
    using tool_library::Export;
    const std::string path = ToolFolder() + tool_library::DLL_NAME;
    library->path = path;
    library->dll = LoadLibraryA(path.c_str());
    if (!library->dll) {
        *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    library->getVersion = Export<OrvistoGetVersionFn>(library->dll, "OrvistoGetVersion");
    library->getInterface = Export<OrvistoGetInterfaceFn>(library->dll, "OrvistoGetInterface");
    library->setThreadMessageId =
        Export<OrvistoSetThreadMessageIDFn>(library->dll, "OrvistoSetThreadMessageID");
    if (!library->getVersion || !library->getInterface || !library->setThreadMessageId) {
        *error = path + " lacks one of its exports";
        return false;
    }
    return true;
}

#endif
