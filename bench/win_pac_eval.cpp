/* One PAC evaluation, timed under Wine with the library's own evaluator, the
 * objects Orvisto.dll is linked from (see pac/PacTiming.h). */
#include <winsock2.h>

#include "pac/PacTiming.h"

int main(int argc, char** argv)
{
    /* The PAC functions resolve names through Winsock, which the script
     * fetch has started by the time the library evaluates a script. */
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    return pactiming::RunPacTiming(argc, argv, "orvisto under Wine (Duktape)");
}
