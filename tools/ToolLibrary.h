/* Orvisto.dll as the host tool loads it: from the tool's own folder, through
 * include/Orvisto.h only. */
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

/* The tool's own folder with its closing backslash, or "" (the current one). */
std::string ToolFolder();

/* Loads the DLL and finds its three exports; false with the reason. */
bool LoadToolLibrary(ToolLibrary* library, std::string* error);

#endif
