#include "Common/SocketRaceWin.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string.h>

namespace {

/* The connector's state: one socket slot per address. */
struct SocketRace {
    const IpAddress* addresses;
    uint16_t port;
    SocketKind kind;
    SOCKET sockets[RACE_ADDRESSES_MAX];
    LARGE_INTEGER frequency;
};

uint64_t Now(void* context)
{
    const SocketRace* race = static_cast<SocketRace*>(context);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart) * 1000u /
           static_cast<uint64_t>(race->frequency.QuadPart);
}

int FillPeer(const IpAddress& address, uint16_t port, sockaddr_storage* peer)
{
    memset(peer, 0, sizeof *peer);
    if (address.family == IP_FAMILY_V6) {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(peer);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        memcpy(&in6->sin6_addr, address.bytes, 16);
        return sizeof *in6;
    }
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(peer);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    memcpy(&in->sin_addr, address.bytes, 4);
    return sizeof *in;
}

SOCKET OpenSocket(int family, SocketKind kind)
{
    if (kind == SOCKET_KIND_PLAIN)
        return socket(family, SOCK_STREAM, 0);
    SOCKET s = WSASocketA(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET) {
        /* Frames are written whole; do not hold back their last segment. */
        int noDelay = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof noDelay);
    }
    return s;
}

int ConnectSocket(SOCKET s, SocketKind kind, const sockaddr_storage& peer, int length)
{
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&peer);
    if (kind == SOCKET_KIND_PLAIN)
        return connect(s, to, length);
    return WSAConnect(s, to, length, nullptr, nullptr, nullptr, nullptr);
}

AttemptState Start(void* context, uint32_t attempt, int* error)
{
    SocketRace* race = static_cast<SocketRace*>(context);
    const IpAddress& address = race->addresses[attempt];
    SOCKET s = OpenSocket(address.family == IP_FAMILY_V6 ? AF_INET6 : AF_INET, race->kind);
    if (s == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return ATTEMPT_NO_SOCKET;
    }
    /* A socket that cannot be made non-blocking is connected blocking, as
     * connections were before they raced: it ends pending or not at all. */
    u_long on = 1;
    const bool nonBlocking = ioctlsocket(s, FIONBIO, &on) == 0;
    sockaddr_storage peer;
    const int length = FillPeer(address, race->port, &peer);
    if (ConnectSocket(s, race->kind, peer, length) == 0) {
        race->sockets[attempt] = s;
        return ATTEMPT_CONNECTED;
    }
    const int code = WSAGetLastError();
    if (nonBlocking && code == WSAEWOULDBLOCK) {
        race->sockets[attempt] = s;
        return ATTEMPT_PENDING;
    }
    closesocket(s);
    *error = code;
    return ATTEMPT_FAILED;
}

/* A connect that ended: writable when it connected, in the failed set when
 * it did not (Winsock's way); the socket's error tells which in either. */
void ReadEnd(SOCKET s, bool failedSet, AttemptEnd* ended)
{
    int code = 0;
    int size = sizeof code;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0)
        code = WSAGetLastError();
    if (code == 0 && !failedSet) {
        ended->state = ATTEMPT_CONNECTED;
        return;
    }
    ended->state = ATTEMPT_FAILED;
    ended->error = code ? code : WSAECONNREFUSED;
}

RaceWait Wait(void* context, const uint32_t* pending, uint32_t count, uint32_t waitMs,
              AttemptEnd* ended)
{
    SocketRace* race = static_cast<SocketRace*>(context);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (uint32_t i = 0; i < count; i++) {
        FD_SET(race->sockets[pending[i]], &writable);
        FD_SET(race->sockets[pending[i]], &failed);
    }
    timeval wait = {static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) {
        ended->error = WSAGetLastError();
        return RACE_WAIT_FAILED;
    }
    /* The earliest started of those that ended goes first; the others are
     * seen by the next wait, at once. */
    for (uint32_t i = 0; ready > 0 && i < count; i++) {
        SOCKET s = race->sockets[pending[i]];
        const bool inFailed = FD_ISSET(s, &failed) != 0;
        if (inFailed || FD_ISSET(s, &writable)) {
            ended->attempt = pending[i];
            ReadEnd(s, inFailed, ended);
            return RACE_WAIT_ENDED;
        }
    }
    return RACE_WAIT_TIMED_OUT;
}

void Close(void* context, uint32_t attempt)
{
    SocketRace* race = static_cast<SocketRace*>(context);
    closesocket(race->sockets[attempt]);
    race->sockets[attempt] = INVALID_SOCKET;
}

/* One address has nothing to race against, so it is connected blocking, as
 * every connection was before connections raced: that spares the switch to
 * non-blocking and back, the wait and the error read, four calls into the
 * system for each request (under Wine, round trips that cost a small request
 * a third of its time). */
SOCKET ConnectOnly(const IpAddress& address, uint16_t port, SocketKind kind, RaceOutcome* outcome)
{
    outcome->winner = -1;
    outcome->failedAttempt = 0;
    SOCKET s = OpenSocket(address.family == IP_FAMILY_V6 ? AF_INET6 : AF_INET, kind);
    if (s == INVALID_SOCKET) {
        outcome->failure = ATTEMPT_NO_SOCKET;
        outcome->error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    sockaddr_storage peer;
    const int length = FillPeer(address, port, &peer);
    if (ConnectSocket(s, kind, peer, length) != 0) {
        outcome->failure = ATTEMPT_FAILED;
        outcome->error = WSAGetLastError();
        closesocket(s);
        return INVALID_SOCKET;
    }
    outcome->winner = 0;
    outcome->failure = ATTEMPT_FAILED;
    outcome->error = 0;
    return s;
}

} // namespace

SOCKET ConnectToAny(const IpAddress* addresses, uint32_t count, uint16_t port, SocketKind kind,
                    RaceOutcome* outcome)
{
    if (count == 1)
        return ConnectOnly(addresses[0], port, kind, outcome);
    SocketRace race;
    race.addresses = addresses;
    race.port = port;
    race.kind = kind;
    for (SOCKET& s : race.sockets)
        s = INVALID_SOCKET;
    QueryPerformanceFrequency(&race.frequency);
    const RaceConnector connector = {&race, Now, Start, Wait, Close, WSAETIMEDOUT};
    *outcome = RaceConnect(connector, count);
    if (outcome->winner < 0)
        return INVALID_SOCKET;
    SOCKET s = race.sockets[outcome->winner];
    u_long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    return s;
}
