#include "tools/ToolWinsock.h"

#include <winsock2.h>

namespace {

struct WinsockError {
    int number;
    const char* name;
    const char* meaning;
};

/* The errors a client's look-ups, connections, sends and receives meet. */
const WinsockError ERRORS[] = {
    {WSAEINTR, "WSAEINTR", "the call was interrupted"},
    {WSAEACCES, "WSAEACCES", "access denied"},
    {WSAEINVAL, "WSAEINVAL", "an invalid argument"},
    {WSAEMFILE, "WSAEMFILE", "too many open sockets"},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK", "nothing yet"},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT", "address family not supported"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "address not available"},
    {WSAENETDOWN, "WSAENETDOWN", "the network is down"},
    {WSAENETUNREACH, "WSAENETUNREACH", "the network is unreachable"},
    {WSAENETRESET, "WSAENETRESET", "the network dropped the connection"},
    {WSAECONNABORTED, "WSAECONNABORTED", "connection aborted on this side"},
    {WSAECONNRESET, "WSAECONNRESET", "connection reset by the peer"},
    {WSAENOBUFS, "WSAENOBUFS", "no buffer space"},
    {WSAENOTCONN, "WSAENOTCONN", "not connected"},
    {WSAESHUTDOWN, "WSAESHUTDOWN", "the socket was shut down"},
    {WSAETIMEDOUT, "WSAETIMEDOUT", "connection timed out"},
    {WSAECONNREFUSED, "WSAECONNREFUSED", "connection refused"},
    {WSAEHOSTDOWN, "WSAEHOSTDOWN", "the host is down"},
    {WSAEHOSTUNREACH, "WSAEHOSTUNREACH", "no route to the host"},
    {WSASYSNOTREADY, "WSASYSNOTREADY", "the network subsystem is not ready"},
    {WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED", "Winsock version not supported"},
    {WSANOTINITIALISED, "WSANOTINITIALISED", "Winsock not started"},
    {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND", "no such host is known"},
    {WSATRY_AGAIN, "WSATRY_AGAIN", "the name server did not answer; try again"},
    {WSANO_RECOVERY, "WSANO_RECOVERY", "the name server failed"},
    {WSANO_DATA, "WSANO_DATA", "the name has no address"},
};

const WinsockError* Find(int error)
{
    for (const WinsockError& e : ERRORS)
        if (e.number == error)
            return &e;
    return nullptr;
}

} // namespace

std::string WinsockErrorText(int error)
{
    const WinsockError* found = Find(error);
    return found ? std::string(found->name) + " " + std::to_string(error)
                 : "error " + std::to_string(error);
}

const char* WinsockErrorMeaning(int error)
{
    const WinsockError* found = Find(error);
    return found ? found->meaning : "";
}
