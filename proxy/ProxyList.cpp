/*
 * The list calls that return a result return 0 and leave their outputs untouched.
 */
#include "ProxyList.h"

int ReserveStringList(uint32_t, uint32_t, uint32_t, void**, uint32_t*) { return 0; }
int SetStringList(const char*, uint32_t, char***, uint32_t*) { return 0; }
void FreeStringList(uint32_t, char**) {}
int AppendProxyEntry(ProxyList*, const char*, const char*) { return 0; }
void FreeProxyList(ProxyList*) {}
