/* One length-prefixed frame each way over TCP: the operation behind
 * IOrvisto::SendTcpRequest.
 *
 * The frame is the same in both directions: a 32-bit little-endian payload
 * length (the ByteBuffer's length field as it lies in memory), then the
 * payload. Platform-free declaration; the sockets are in TcpTransportWin. */
#ifndef ORVISTO_TCPTRANSPORT_H
#define ORVISTO_TCPTRANSPORT_H

#include "Orvisto.h"

/* Sends request as one frame to host and receives one frame into response
 * (Exchange in TcpTransportWin.h): 0 success, 1 failure. The low 16 bits of
 * port's number are the port. */
int SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                   ByteBuffer* response);

#endif
