/* The name look-ups on Windows: Winsock declares the BSD resolver calls in
 * its own headers. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "Common/NameLookupCalls.inc"
