#include "ExchangeState.h"

int CreateExchangeState(const OrvistoBase&, int, const char*, int, const char*, const char*, ExchangeState**) { return 0; }
void ResetExchangeState(const OrvistoBase&, ExchangeState*) {}
void ReleaseExchangeState(const OrvistoBase&, ExchangeState*) {}
int IsSecurityHandleLive(const SecHandle*) { return 0; }
