/* Rewriting one entry of a loaded module's import table: how the tool
 * watches what Orvisto.dll asks of the system DLLs in its own process, and
 * how the Wine tests watch and adapt it, without any help from the library. */
#ifndef ORVISTO_TOOL_HOOKS_IMPORTPATCHWIN_H
#define ORVISTO_TOOL_HOOKS_IMPORTPATCHWIN_H

#include <windows.h>

/* Points module's import of function from dll (DLL name compared without
 * regard to case; functions imported by ordinal are not seen) at
 * replacement, and stores the address it held in *original when original
 * is given. False, nothing changed, when the module imports no such
 * function or its slot cannot be made writable. */
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement,
                 void** original);

#endif
