/* What a large generated PAC script costs, under Wine or on Windows, with the
 * objects Orvisto.dll is linked from (see pac/PacLargeCost.h). */
#include <winsock2.h>

#include "pac/PacLargeCost.h"

int main(int argc, char** argv)
{
    /* The helpers resolve names through Winsock, as they do after a fetch. */
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    return paclarge::RunPacLarge(argc, argv);
}
