/* The name look-ups on the other systems, whose C library declares the BSD
 * resolver calls. */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Common/NameLookupCalls.inc"
