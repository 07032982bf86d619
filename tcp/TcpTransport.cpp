#include "TcpTransport.h"

int SendTcpRequest(const ByteBuffer*, const char*, const char*, ByteBuffer*) { return RESULT_FAILED; }
