/* One length-prefixed frame each way over an overlapped TCP socket.
 * Windows only. */
#ifndef ORVISTO_TCPTRANSPORT_H
#define ORVISTO_TCPTRANSPORT_H

#include <winsock2.h>

#include <stdint.h>

#include "Orvisto.h"

/* Each wait for a send or receive completion ends after this. */
enum { TCP_WAIT_MS = 60000 };

struct TcpTransport {
    SOCKET socket;
    WSAEVENT event;
};

int Connect(TcpTransport* transport, const char* host, uint16_t port);
int SendAll(TcpTransport* transport, const unsigned char* data, uint32_t length);
int ReceiveAll(TcpTransport* transport, unsigned char* data, uint32_t length);
int Exchange(TcpTransport* transport, const ByteBuffer* request, const char* host,
             uint16_t port, ByteBuffer* response);

/* The operation behind IOrvisto::SendTcpRequest: 0 success, 1 failure. */
int SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                   ByteBuffer* response);

#endif
