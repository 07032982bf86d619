#include "ResponseAssembly.h"

int StartResponseAssembly(ResponseAssembly*) { return 0; }
int ReserveResponseSpace(ResponseAssembly*, char**, int32_t*) { return 0; }
int AddReceivedBytes(ResponseAssembly*, int32_t) { return ASSEMBLY_COMPLETE; }
int LocateResponseBody(const ResponseAssembly*, int32_t*, int32_t*) { return 0; }
int TakeResponseBody(ResponseAssembly*, ByteBuffer*) { return 0; }
void EndResponseAssembly(ResponseAssembly*) {}
