#include "tcp/TcpTransportWin.h"

#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ConnectRace.h"
#include "Common/HostField.h"
#include "Common/SocketRaceWin.h"
#include "Common/TextNumber.h"
#include "tcp/FramePayload.h"

namespace {

enum TransferKind { TRANSFER_SEND, TRANSFER_RECEIVE };

/* Starts one overlapped send or receive of buffer. Returns 1 when it completed
 * at once or is pending, 0 when it failed to start. */
int StartTransfer(TcpTransport* transport, TransferKind kind, WSABUF* buffer,
                  WSAOVERLAPPED* overlapped)
{
    int rc;
    if (kind == TRANSFER_SEND) {
        rc = WSASend(transport->socket, buffer, 1, nullptr, 0, overlapped, nullptr);
    } else {
        DWORD flags = 0;
        rc = WSARecv(transport->socket, buffer, 1, nullptr, &flags, overlapped, nullptr);
    }
    return rc != SOCKET_ERROR || WSAGetLastError() == WSA_IO_PENDING;
}

/* Waits for the started transfer and reads how many bytes it moved. A wait
 * that ends without the event cancels the transfer; the system still owns
 * the overlapped record until the cancelled operation completes, so that
 * completion is awaited before the record goes out of scope. */
int AwaitTransfer(TcpTransport* transport, WSAOVERLAPPED* overlapped, DWORD waitMs,
                  DWORD* transferred)
{
    DWORD flags = 0;
    DWORD waited = WSAWaitForMultipleEvents(1, &transport->event, FALSE, waitMs, FALSE);
    if (waited != WSA_WAIT_EVENT_0) {
        if (!CancelIo(reinterpret_cast<HANDLE>(transport->socket))) {
            /* Closing the socket always completes what is pending on it, so
             * the wait below cannot outlast the peer. */
            closesocket(transport->socket);
            transport->socket = INVALID_SOCKET;
            WSAResetEvent(transport->event);
            return 0;
        }
        DWORD ignored = 0;
        WSAGetOverlappedResult(transport->socket, overlapped, &ignored, TRUE, &flags);
        WSAResetEvent(transport->event);
        return 0;
    }
    WSAResetEvent(transport->event);
    flags = 0;
    return WSAGetOverlappedResult(transport->socket, overlapped, transferred, FALSE, &flags) ? 1
                                                                                             : 0;
}

/* Moves exactly length bytes, one overlapped operation after another on the
 * same record, until none are left. */
int TransferAll(TcpTransport* transport, TransferKind kind, unsigned char* data, uint32_t length,
                DWORD waitMs)
{
    WSABUF buffer;
    buffer.len = length;
    buffer.buf = reinterpret_cast<char*>(data);
    WSAOVERLAPPED overlapped;
    memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = transport->event;

    while (buffer.len > 0) {
        if (!StartTransfer(transport, kind, &buffer, &overlapped))
            return 0;
        DWORD transferred = 0;
        if (!AwaitTransfer(transport, &overlapped, waitMs, &transferred))
            return 0;
        /* A receive of nothing means the peer has closed the connection. */
        if (transferred == 0 && kind == TRANSFER_RECEIVE)
            return 0;
        if (transferred > buffer.len)
            return 0;
        buffer.len -= transferred;
        buffer.buf += transferred;
    }
    return 1;
}

void CloseTransport(TcpTransport* transport)
{
    if (transport->event != WSA_INVALID_EVENT)
        WSACloseEvent(transport->event);
    if (transport->socket != INVALID_SOCKET)
        closesocket(transport->socket);
    transport->event = WSA_INVALID_EVENT;
    transport->socket = INVALID_SOCKET;
}

void EmptyResponse(ByteBuffer* response)
{
    if (response) {
        response->data = nullptr;
        response->length = 0;
    }
}

/* Receives the response payload of length bytes into response, or into a
 * block of its own that is dropped when the caller keeps no response. */
int ReceivePayload(TcpTransport* transport, uint32_t length, ByteBuffer* response)
{
    FramePayload payload;
    if (!StartFramePayload(&payload, length))
        return 0;
    while (!FramePayloadComplete(&payload)) {
        unsigned char* space = nullptr;
        uint32_t room = 0;
        if (!ReserveFrameSpace(&payload, &space, &room) || !ReceiveAll(transport, space, room)) {
            EndFramePayload(&payload);
            EmptyResponse(response);
            return 0;
        }
        AddFrameBytes(&payload, room);
    }
    if (response)
        TakeFramePayload(&payload, response);
    else
        EndFramePayload(&payload);
    return 1;
}

int ExchangeFrames(TcpTransport* transport, const ByteBuffer* request, ByteBuffer* response)
{
    /* The length goes out as it lies in memory: little-endian on x86-64. */
    const unsigned char* requestLength = reinterpret_cast<const unsigned char*>(&request->length);
    if (!SendAll(transport, requestLength, FRAME_LENGTH_SIZE))
        return 0;
    if (!SendAll(transport, request->data, request->length))
        return 0;
    unsigned char lengthField[FRAME_LENGTH_SIZE];
    if (!ReceiveAll(transport, lengthField, FRAME_LENGTH_SIZE))
        return 0;
    const uint32_t responseLength = ReadFrameLength(lengthField);
    if (responseLength == 0)
        return 0;
    return ReceivePayload(transport, responseLength, response);
}

} // namespace

int Connect(TcpTransport* transport, const char* host, uint16_t port)
{
    transport->socket = INVALID_SOCKET;
    transport->event = WSA_INVALID_EVENT;
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return 0;
    HostField field;
    if (SplitHostField(host, HOST_FIELD_HOST_ONLY, &field) != HOST_FIELD_OK)
        return 0;
    IpAddress addresses[RACE_ADDRESSES_MAX];
    const uint32_t count = ResolveHostField(field, EMPTY_HOST_LOOKED_UP, addresses);
    if (count == 0)
        return 0;

    transport->event = WSACreateEvent();
    if (transport->event == WSA_INVALID_EVENT)
        return 0;
    RaceOutcome outcome;
    transport->socket = ConnectToAny(addresses, count, port, SOCKET_KIND_OVERLAPPED, &outcome);
    if (transport->socket == INVALID_SOCKET) {
        CloseTransport(transport);
        return 0;
    }
    return 1;
}

int SendAllWithin(TcpTransport* transport, const unsigned char* data, uint32_t length, DWORD waitMs)
{
    /* WSASend takes a writable buffer description but only reads the bytes. */
    return TransferAll(transport, TRANSFER_SEND, const_cast<unsigned char*>(data), length, waitMs);
}

int ReceiveAllWithin(TcpTransport* transport, unsigned char* data, uint32_t length, DWORD waitMs)
{
    return TransferAll(transport, TRANSFER_RECEIVE, data, length, waitMs);
}

int SendAll(TcpTransport* transport, const unsigned char* data, uint32_t length)
{
    return SendAllWithin(transport, data, length, TCP_WAIT_MS);
}

int ReceiveAll(TcpTransport* transport, unsigned char* data, uint32_t length)
{
    return ReceiveAllWithin(transport, data, length, TCP_WAIT_MS);
}

int Exchange(TcpTransport* transport, const ByteBuffer* request, const char* host, uint16_t port,
             ByteBuffer* response)
{
    if (!Connect(transport, host, port))
        return 0;
    int ok = ExchangeFrames(transport, request, response);
    CloseTransport(transport);
    return ok;
}

int SendTcpRequest(const ByteBuffer* request, const char* host, const char* port,
                   ByteBuffer* response)
{
    /* A missing request or host, or a length without bytes, would be read
     * through a null pointer. */
    if (!request || !host || (request->length && !request->data))
        return RESULT_FAILED;
    /* The number's low 16 bits: "88800" reaches port 23264. */
    uint16_t portNumber = static_cast<uint16_t>(static_cast<uint32_t>(ParseTextNumber(port)));
    TcpTransport transport;
    int ok = Exchange(&transport, request, host, portNumber, response);
    return ok ? RESULT_OK : RESULT_FAILED;
}
