/* Rewriting one entry of a loaded module's import table: how the tool
 * watches what Orvisto.dll asks of the system DLLs in its own process,
 * without any help from the library. */
#ifndef ORVISTO_TOOL_TOOLIMPORT_H
#define ORVISTO_TOOL_TOOLIMPORT_H

#include <windows.h>

/* Points module's import of function from dll (DLL name compared without
 * regard to case) at replacement and gives the address it held. Null when
 * the module imports no such function. */
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement);

#endif
