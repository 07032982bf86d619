/* The frames of tcp/TcpTransport.h over an overlapped Winsock socket: every
 * send and receive is started overlapped and awaited on the connection's one
 * event, with a time limit per wait. */
#ifndef ORVISTO_TCPTRANSPORTWIN_H
#define ORVISTO_TCPTRANSPORTWIN_H

#include <winsock2.h>

#include <stdint.h>

#include "tcp/TcpTransport.h"

/* Each wait for a send or receive completion ends after this; as long as the
 * HTTP waits, so a stalled peer cannot hold the caller's thread for ever. */
enum { TCP_WAIT_MS = 60000 };

struct TcpTransport {
    SOCKET socket;  /* overlapped TCP socket, from Connect to the end of Exchange */
    WSAEVENT event; /* signalled by every overlapped send and receive on socket */
};

/* Each of these returns 1 on success and 0 on failure. */

/* Starts Winsock, finds host's addresses (an address text gives itself, an
 * IPv6 one bare or in brackets; "255.255.255.255" is taken as it is; a name
 * goes to the resolver), creates the event and connects by whichever
 * address answers first. On failure nothing it made is left open. */
int Connect(TcpTransport* transport, const char* host, uint16_t port);

/* Sends, respectively receives, exactly length bytes. A receive that ends
 * with 0 bytes (the peer closed) fails. */
int SendAll(TcpTransport* transport, const unsigned char* data, uint32_t length);
int ReceiveAll(TcpTransport* transport, unsigned char* data, uint32_t length);

/* The same with the wait limit given, so that a stalled peer can be tried
 * without waiting TCP_WAIT_MS. */
int SendAllWithin(TcpTransport* transport, const unsigned char* data, uint32_t length,
                  DWORD waitMs);
int ReceiveAllWithin(TcpTransport* transport, unsigned char* data, uint32_t length, DWORD waitMs);

/* Connects, sends the request frame, receives the response frame and closes.
 * A response length of 0 fails. response may be null: the payload is then
 * read and dropped. On failure response is left as it was, except when the
 * payload itself could not be read: it is then emptied (no data, length 0). */
int Exchange(TcpTransport* transport, const ByteBuffer* request, const char* host, uint16_t port,
             ByteBuffer* response);

#endif
