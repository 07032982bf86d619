/*
 * Loads Orvisto.dll from the running program's folder and looks up its three exports.
 * LoadToolLibrary builds the full path from ToolFolder, fills in *library and reports success when
 * each export is found.
 */
#include "ToolLibrary.h"

namespace {

const char DLL_NAME[] = "Orvisto.dll";

template <typename T> T Export(HMODULE dll, const char* name)
{
    // A missing export gives null, which LoadToolLibrary checks for.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

/* The DLL beside the tool, whatever the current folder is. */
std::string DllBesideTool()
{
    return ToolFolder() + DLL_NAME;
}

} // namespace

std::string ToolFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer is cut off and the buffer's size returned, so that case is
    // treated as unknown.
    if (length == 0 || length >= sizeof path)
        return "";
    std::string folder(path, length);
    size_t slash = folder.find_last_of("\\/");
    // The separator is kept so that a file name can be appended: "C:\t\a.exe" gives "C:\t\".
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool LoadToolLibrary(ToolLibrary* library, std::string* error)
{
    std::string path = DllBesideTool();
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
