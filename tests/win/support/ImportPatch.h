/* Rewriting one entry of a module's import table, so that a test can watch
 * (and adapt) what the library asks of a system DLL. */
#ifndef ORVISTO_TEST_IMPORTPATCH_H
#define ORVISTO_TEST_IMPORTPATCH_H

#include <windows.h>

/* Replaces module's import of function from dll (case-insensitive DLL name)
 * with replacement; stores the previous address in *original when given.
 * Returns true when the entry was found and rewritten. */
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement,
                 void** original);

#endif
