#include "SplitUrl.h"

int SplitUrl(const char*, char*, char*) { return 0; }
int UrlSchemePrefixLength(const char*) { return 0; }
