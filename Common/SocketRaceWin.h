/* The race of Common/ConnectRace over Winsock: every attempt a non-blocking
 * connect, the waits one select over the attempts still pending. Windows
 * only; Winsock must have been started. */
#ifndef ORVISTO_SOCKETRACEWIN_H
#define ORVISTO_SOCKETRACEWIN_H

#include <winsock2.h>

#include <stdint.h>

#include "Common/ConnectRace.h"

/* The sockets a race makes: the exchange's plain ones, connected with
 * connect, or the frame exchange's overlapped ones with TCP_NODELAY,
 * connected with WSAConnect. */
enum SocketKind { SOCKET_KIND_PLAIN, SOCKET_KIND_OVERLAPPED };

/* Connects to whichever of addresses[0..count) answers first at port (in
 * network terms, the low 16 bits the caller chose), trying them in the
 * order given; a lone address is connected blocking, with nothing to race.
 * Returns the connected socket, in blocking mode as a socket
 * is made, or INVALID_SOCKET with *outcome telling the failure. */
SOCKET ConnectToAny(const IpAddress* addresses, uint32_t count, uint16_t port, SocketKind kind,
                    RaceOutcome* outcome);

#endif
