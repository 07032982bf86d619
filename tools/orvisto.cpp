#include <windows.h>
#include <stdio.h>
#include "Orvisto.h"
int main() {
    HMODULE dll = LoadLibraryA("Orvisto.dll");
    if (!dll) { fprintf(stderr, "cannot load Orvisto.dll\n"); return 1; }
    auto getVersion = reinterpret_cast<OrvistoGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(dll, "OrvistoGetVersion")));
    printf("interface version %d\n", getVersion ? getVersion() : -1);
    return 0;
}
