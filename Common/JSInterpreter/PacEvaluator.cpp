#include "PacEvaluator.h"

extern "C" int OrvistoPacTimeoutCheck(void*) { return 0; }
int EvaluatePacScript(const char*, uint32_t, const char*, const char*, uint32_t*, char***, char***) { return 0; }
