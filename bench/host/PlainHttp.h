/*
 * The plain Winsock client: what a host written the cheapest way Wine
 * allows would do instead of calling the library.
 *
 * Blocking sockets, no select: each receive asks for PIECE bytes into a warm
 * buffer the thread keeps, and the bytes are copied to where they belong
 * (Wine touches every page of the buffer a receive is given, so a short warm
 * buffer beats receiving straight into the fresh block). The head is read
 * from the same buffer; a body is ended by its Content-Length, by the last
 * chunk, or by the peer's close.
 */
#ifndef ORVISTO_BENCH_PLAINHTTP_H
#define ORVISTO_BENCH_PLAINHTTP_H

#include <windows.h>
#include <winsock2.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BodySink.h"

namespace bench {

/* The buffers a thread keeps between calls, touched before any span. */
struct Warm {
    char* receive; /* PIECE bytes */
    char* stage;   /* WRITE_PIECE bytes, for files */
};

inline bool MakeWarm(Warm* warm)
{
    warm->receive = static_cast<char*>(malloc(PIECE));
    warm->stage = static_cast<char*>(malloc(WRITE_PIECE));
    if (!warm->receive || !warm->stage)
        return false;
    memset(warm->receive, 0, PIECE);
    memset(warm->stage, 0, WRITE_PIECE);
    return true;
}

inline SOCKET ConnectTo(const char* host, int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    address.sin_addr.s_addr = inet_addr(host);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

inline bool SendAll(SOCKET s, const char* bytes, size_t length)
{
    while (length) {
        const int sent = send(s, bytes, int(length > PIECE ? PIECE : length), 0);
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= size_t(sent);
    }
    return true;
}

/* The chunked coding, decoded as the bytes pass:
 *   chunk = size [ ";" extension ] CRLF data CRLF ; last = "0" CRLF trailer CRLF */
enum ChunkState {
    CHUNK_SIZE,
    CHUNK_EXTENSION,
    CHUNK_DATA,
    CHUNK_DATA_END,
    CHUNK_TRAILER,
    CHUNK_DONE,
    CHUNK_FAILED
};

struct ChunkDecoder {
    ChunkState state;
    uint64_t left;
    int digits;
    size_t lineLength; /* of the trailer line being read */
};

/* A size above this many hex digits is refused rather than overflowed. */
const int CHUNK_DIGITS_MAX = 15;

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline void EndSizeLine(ChunkDecoder* d)
{
    if (d->digits == 0)
        d->state = CHUNK_FAILED;
    else if (d->left == 0) {
        d->state = CHUNK_TRAILER;
        d->lineLength = 0;
    } else
        d->state = CHUNK_DATA;
}

/* Feeds bytes; the data goes to sink. False when the coding is broken or
 * the sink refuses. */
inline bool FeedChunks(ChunkDecoder* d, const char* p, size_t n, BodySink* sink)
{
    size_t i = 0;
    while (i < n && d->state != CHUNK_DONE) {
        const char c = p[i];
        switch (d->state) {
        case CHUNK_SIZE: {
            const int v = HexValue(c);
            if (v >= 0 && d->digits < CHUNK_DIGITS_MAX) {
                d->left = d->left * 16 + uint64_t(v);
                d->digits++;
            } else if (c == '\n')
                EndSizeLine(d);
            else if (c == ';' || c == ' ' || c == '\t' || c == '\r')
                d->state = CHUNK_EXTENSION;
            else
                d->state = CHUNK_FAILED;
            i++;
            break;
        }
        case CHUNK_EXTENSION:
            if (c == '\n')
                EndSizeLine(d);
            i++;
            break;
        case CHUNK_DATA: {
            size_t take = n - i;
            if (take > d->left)
                take = size_t(d->left);
            if (!PutBody(sink, p + i, take))
                return false;
            d->left -= take;
            i += take;
            if (d->left == 0)
                d->state = CHUNK_DATA_END;
            break;
        }
        case CHUNK_DATA_END:
            if (c == '\n') {
                d->state = CHUNK_SIZE;
                d->digits = 0;
            } else if (c != '\r')
                d->state = CHUNK_FAILED;
            i++;
            break;
        case CHUNK_TRAILER:
            if (c == '\n') {
                if (d->lineLength == 0)
                    d->state = CHUNK_DONE;
                d->lineLength = 0;
            } else if (c != '\r')
                d->lineLength++;
            i++;
            break;
        default:
            return false;
        }
        if (d->state == CHUNK_FAILED)
            return false;
    }
    return true;
}

/* The value of a header field in head (case-blind name, e.g. "content-length"),
 * copied into value; false when absent. */
inline bool HeadField(const char* head, size_t headLength, const char* name, char* value,
                      size_t capacity)
{
    const size_t nameLength = strlen(name);
    for (size_t at = 0; at + 2 + nameLength < headLength; at++) {
        if (head[at] != '\n' || _strnicmp(head + at + 1, name, nameLength) != 0 ||
            head[at + 1 + nameLength] != ':')
            continue;
        size_t from = at + 2 + nameLength;
        while (from < headLength && (head[from] == ' ' || head[from] == '\t'))
            from++;
        size_t length = 0;
        while (from + length < headLength && head[from + length] != '\r' &&
               head[from + length] != '\n' && length + 1 < capacity)
            length++;
        memcpy(value, head + from, length);
        value[length] = '\0';
        return true;
    }
    return false;
}

const char* const HEAD_END = "\r\n\r\n";

/* Reads one answer from s into sink; status receives its code. The head
 * must fit the warm buffer. */
inline bool ReadAnswer(SOCKET s, Warm* warm, BodySink* sink, int* status)
{
    size_t held = 0;
    const char* end = nullptr;
    while (!end) {
        if (held == PIECE)
            return false;
        const int got = recv(s, warm->receive + held, int(PIECE - held), 0);
        if (got <= 0)
            return false;
        const size_t from = held >= 3 ? held - 3 : 0;
        held += size_t(got);
        for (size_t i = from; i + 4 <= held && !end; i++)
            if (memcmp(warm->receive + i, HEAD_END, 4) == 0)
                end = warm->receive + i + 4;
    }
    const size_t headLength = size_t(end - warm->receive);
    if (headLength < 12 || sscanf(warm->receive + 9, "%3d", status) != 1)
        return false;

    char value[64];
    int64_t length = -1;
    bool chunked = false;
    if (HeadField(warm->receive, headLength, "transfer-encoding", value, sizeof value))
        chunked = strstr(value, "chunked") != nullptr;
    if (!chunked && HeadField(warm->receive, headLength, "content-length", value, sizeof value))
        length = _strtoi64(value, nullptr, 10);
    if (!BeginBody(sink, length))
        return false;

    const char* rest = end;
    size_t restLength = held - headLength;
    ChunkDecoder decoder = {CHUNK_SIZE, 0, 0, 0};
    uint64_t received = 0;
    for (;;) {
        if (chunked) {
            if (!FeedChunks(&decoder, rest, restLength, sink))
                return false;
            if (decoder.state == CHUNK_DONE)
                return true;
        } else {
            if (!PutBody(sink, rest, restLength))
                return false;
            received += restLength;
            if (length >= 0 && received >= uint64_t(length))
                return received == uint64_t(length);
        }
        const int got = recv(s, warm->receive, int(PIECE), 0);
        if (got < 0)
            return false;
        if (got == 0)
            return !chunked && length < 0; /* only a close-delimited body ends here */
        rest = warm->receive;
        restLength = size_t(got);
    }
}

/* One request (already formatted) and its answer, on a new connection. */
inline bool PlainExchange(const char* host, int port, const char* request, size_t requestLength,
                          Warm* warm, BodySink* sink, int* status)
{
    SOCKET s = ConnectTo(host, port);
    if (s == INVALID_SOCKET)
        return false;
    const bool ok = SendAll(s, request, requestLength) && ReadAnswer(s, warm, sink, status);
    closesocket(s);
    return ok;
}

} // namespace bench

#endif
