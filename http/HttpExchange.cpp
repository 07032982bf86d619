/*
 * One HTTP request over one blocking TCP connection: connect (or take the
 * connection an NTLM round kept), send the request whole, receive until the
 * response assembly finds the response complete, judge the status.
 *
 * Everything about the bytes of the response (when it is complete, chunked
 * decoding, where the body is) belongs to ResponseAssembly; this file only
 * moves bytes between the socket and the assembly's block and turns the
 * outcome into a result code and a message.
 */
#include "http/HttpExchange.h"

#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>
#include <string.h>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "Common/NameLookup.h"
#include "Common/TextNumber.h"
#include "diagnostics/CredentialMask.h"
#include "http/BodyStream.h"
#include "http/Challenges.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/FileWriter.h"
#include "http/ResponseAssembly.h"
#include "http/ResponseScan.h"

namespace {

/* Winsock 1.1 is all a blocking stream socket needs. */
const WORD WINSOCK_VERSION_WANTED = 0x0101;

/* The host part of a "host:port" text, without its zero. DNS names are at
 * most 253 characters, so nothing longer can be resolved anyway. */
const size_t HOST_PART_MAX = 256;

/* One send call hands over at most this much; send takes an int count. */
const uint32_t SEND_PIECE_MAX = 1u << 30;

/* Statuses that carry the answer the caller asked for. */
const int STATUS_SUCCESS_FIRST = RESPONSE_SUCCESS_FIRST;
const int STATUS_SUCCESS_LAST = RESPONSE_SUCCESS_LAST;
const int STATUS_UNAUTHORIZED = 401;
const int STATUS_PROXY_AUTH_REQUIRED = 407;

/* What the receive loop ended with when it did not fail on the socket. */
const int RECEIVE_FAILED = -1;

/* Longest receive. Wine touches every page of the buffer a receive is given
 * before any byte arrives, so a receive costs in proportion to its length,
 * not to what it brings: 1 MiB is where a receive from a fast peer costs
 * least. */
const size_t RECEIVE_PIECE_MAX = 1u << 20;

/* First size of the buffer a body is received into; it doubles, up to
 * RECEIVE_PIECE_MAX, whenever a receive fills it. The first piece is on the
 * stack: the body of a small answer (often nothing but the close) costs no
 * block, and a large one is soon received 1 MiB at a time into memory that
 * stays warm. */
const size_t RECEIVE_PIECE_FIRST = 4096;

/* The credentials the request of this exchange may have carried, to be
 * hidden in anything of the exchange that is shown: the record's user and
 * password (none without a record) and the request's own authorization
 * values. */
const MaskSecrets* SecretsOf(const ExchangeState* state, const ByteBuffer* request,
                             MaskSecrets* secrets)
{
    secrets->user = state ? state->proxyUser : nullptr;
    secrets->password = state ? state->proxyPassword : nullptr;
    secrets->request = request;
    return secrets;
}

/* 1 when the request of this exchange carried an authorization header. */
bool CarriesCredentials(const ExchangeState* state)
{
    return state && (state->currentScheme & (SCHEME_BASIC | SCHEME_NEGOTIATE | SCHEME_NTLM));
}

/*
 * Appends the response, in base64, behind a message that was written whole,
 * with the credentials hidden first: a peer may quote the request (an error
 * page, a proxy's 407 or 502), and once in base64 nothing could find them.
 * Only the part of the answer that can show in the buffer is masked and
 * encoded: the first k characters of base64 depend only on the first
 * 3 * ceil(k / 4) bytes, and an answer longer than the room is cut anyway. So
 * a 100 MB error page costs no 130 MB of base64 to fill a 1 KB message. The
 * masking still reads past that part where a secret straddles the cut.
 */
void AppendAnswer(char* errorText, uint32_t capacity, const char* data, int32_t held,
                  const MaskSecrets* secrets)
{
    const uint32_t used = static_cast<uint32_t>(strnlen(errorText, capacity));
    if (used >= capacity)
        return;
    const uint32_t room = capacity - used;
    const uint32_t enough = 3 * ((room + 3) / 4) + 3;

    ByteBuffer shown = {0, nullptr};
    if (!MaskCredentials(reinterpret_cast<const unsigned char*>(data), static_cast<uint32_t>(held),
                         secrets, enough, &shown))
        return; /* no memory: the answer text is empty */
    char* text = nullptr;
    const int encoded = Base64EncodeToString(&shown, &text);
    FreeMaskedCopy(&shown);
    if (!encoded)
        return;
    AppendErrorText(errorText, capacity, text);
    SecureZeroMemory(text, strlen(text));
    free(text);
}

/* Behind a message that ends in "Відповідь сервера (%d): " and went in
 * whole (whole == 1), the answer follows. */
void AppendAnswerIfWhole(int whole, char* errorText, uint32_t capacity,
                         const ResponseAssembly& assembly, const MaskSecrets* secrets)
{
    if (whole)
        AppendAnswer(errorText, capacity, assembly.data, assembly.held, secrets);
}

/* Splits "host:port": the host part goes to hostPart, the port (if any) to
 * *port. 0 when the host part does not fit. */
int SplitHostText(const char* host, char* hostPart, int32_t* port)
{
    const char* colon = strchr(host, ':');
    const size_t length = colon ? static_cast<size_t>(colon - host) : strlen(host);
    if (length > HOST_PART_MAX)
        return 0;
    memcpy(hostPart, host, length);
    hostPart[length] = '\0';
    if (colon)
        *port = ParseTextNumber(colon + 1);
    return 1;
}

/* Opens a connection to host (a ":port" in it wins over port). Returns a
 * RESULT_ code; on RESULT_OK the socket is in *out. */
int OpenConnection(const char* host, int32_t port, SOCKET* out, char* errorText, uint32_t capacity)
{
    WSADATA data;
    const int startup = WSAStartup(WINSOCK_VERSION_WANTED, &data);
    if (startup != 0) {
        SetErrorTextF(errorText, capacity, MSG_SOCKET_STARTUP, startup);
        return RESULT_FAILED;
    }

    char hostPart[HOST_PART_MAX + 1];
    if (!SplitHostText(host ? host : "", hostPart, &port)) {
        SetErrorText(errorText, capacity, MSG_RESOLVE);
        return RESULT_FAILED;
    }

    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        SetErrorTextF(errorText, capacity, MSG_SOCKET_OPEN, WSAGetLastError());
        return RESULT_FAILED;
    }

    sockaddr_in target;
    memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    uint32_t address;
    if (!ResolveHostIPv4(hostPart, EMPTY_HOST_REFUSED, &address)) {
        SetErrorText(errorText, capacity, MSG_RESOLVE);
        closesocket(s);
        return RESULT_FAILED;
    }
    target.sin_addr.s_addr = address;

    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        SetErrorTextF(errorText, capacity, MSG_CONNECT,
                      static_cast<unsigned>(target.sin_addr.s_addr), static_cast<int>(port), error);
        closesocket(s);
        return RESULT_CONNECT_FAILED;
    }
    *out = s;
    return RESULT_OK;
}

/* Sends every byte of request, calling send again for what a call did not
 * take. 1, or 0 with the message set. */
int SendWhole(SOCKET s, const ByteBuffer* request, char* errorText, uint32_t capacity)
{
    const char* data = request ? reinterpret_cast<const char*>(request->data) : nullptr;
    uint32_t left = (request && data) ? request->length : 0;
    while (left > 0) {
        const int piece = static_cast<int>(left < SEND_PIECE_MAX ? left : SEND_PIECE_MAX);
        const int sent = send(s, data, piece, 0);
        if (sent <= 0) { /* SOCKET_ERROR, or nothing taken */
            SetErrorTextF(errorText, capacity, MSG_SEND, WSAGetLastError());
            return 0;
        }
        data += sent;
        left -= static_cast<uint32_t>(sent);
    }
    return 1;
}

/* 1 when s has data (or its end) to read within the wait, else 0. */
int WaitReadable(SOCKET s)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {EXCHANGE_WAIT_SECONDS, 0};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

/* The socket of an exchange and how it is read. */
struct Receiver {
    SOCKET s;
    bool nonBlocking;
};

/* Reads without a select from now on; on failure the socket stays blocking
 * and is read as before. */
void ReadWithoutSelect(Receiver* receiver)
{
    u_long on = 1;
    if (!receiver->nonBlocking && ioctlsocket(receiver->s, FIONBIO, &on) == 0)
        receiver->nonBlocking = true;
}

/* Puts the socket back as it was lent, before it is kept for another round. */
void ReadBlocking(Receiver* receiver)
{
    u_long off = 0;
    if (receiver->nonBlocking)
        ioctlsocket(receiver->s, FIONBIO, &off);
    receiver->nonBlocking = false;
}

/*
 * One receive of at most room bytes. A blocking socket is waited for first;
 * a non-blocking one only when the receive would block, so the waits, their
 * bound and their messages are the same either way: the error code the wait
 * message shows is the one the select leaves, as if no receive had been
 * tried before it. Returns the count (0: the peer closed), or -1 with the
 * message set.
 */
int ReceivePiece(Receiver* receiver, char* space, int room, char* errorText, uint32_t capacity)
{
    for (;;) {
        if (!receiver->nonBlocking && !WaitReadable(receiver->s)) {
            SetErrorTextF(errorText, capacity, MSG_WAIT, WSAGetLastError());
            return -1;
        }
        const int before = WSAGetLastError();
        const int got = recv(receiver->s, space, room, 0);
        if (got >= 0)
            return got;
        const int error = WSAGetLastError();
        if (!receiver->nonBlocking || error != WSAEWOULDBLOCK) {
            SetErrorTextF(errorText, capacity, MSG_RECEIVE, error);
            return -1;
        }
        WSASetLastError(before);
        if (!WaitReadable(receiver->s)) {
            SetErrorTextF(errorText, capacity, MSG_WAIT, WSAGetLastError());
            return -1;
        }
    }
}

int Smaller(int32_t room, size_t most)
{
    return room < static_cast<int32_t>(most) ? room : static_cast<int32_t>(most);
}

/*
 * Receives into the assembly until it reports anything but ASSEMBLY_MORE.
 * Returns that AssemblyStatus, or RECEIVE_FAILED with the message set. Every
 * pass either takes at least one byte or ends the loop, and the assembly
 * refuses to grow past 2 GiB, so the loop is bounded.
 */
int ReceiveResponse(Receiver* receiver, ResponseAssembly* assembly, char* errorText,
                    uint32_t capacity)
{
    for (;;) {
        char* space = nullptr;
        int32_t room = 0;
        if (!ReserveResponseSpace(assembly, &space, &room)) {
            SetErrorText(errorText, capacity, MSG_NO_MEMORY);
            return RECEIVE_FAILED;
        }
        const int got =
            ReceivePiece(receiver, space, Smaller(room, RECEIVE_PIECE_MAX), errorText, capacity);
        if (got < 0)
            return RECEIVE_FAILED;
        const int status = AddReceivedBytes(assembly, got);
        if (status != ASSEMBLY_MORE)
            return status;
        if (got == 0)
            return ASSEMBLY_COMPLETE; /* the peer closed: what is held is the response */
    }
}

/* The buffer a body is received into, per call: first a small one of the
 * caller's, then heap blocks. */
struct Piece {
    char* data;
    size_t size;
    bool onHeap;
};

/* Doubles the piece after a receive filled it. A failure keeps the old one. */
void GrowPiece(Piece* piece)
{
    if (piece->size >= RECEIVE_PIECE_MAX)
        return;
    char* larger = static_cast<char*>(malloc(piece->size * 2));
    if (!larger)
        return;
    if (piece->onHeap)
        free(piece->data);
    piece->data = larger;
    piece->size *= 2;
    piece->onHeap = true;
}

void FreePiece(Piece* piece, bool wipe)
{
    if (wipe)
        SecureZeroMemory(piece->data, piece->size);
    if (piece->onHeap)
        free(piece->data);
    piece->data = nullptr;
}

/* Receives the rest of a diverted body. Returns an AssemblyStatus, or
 * RECEIVE_FAILED with the message set. */
int ReceiveBody(Receiver* receiver, BodyStream* stream, Piece* piece, char* errorText,
                uint32_t capacity)
{
    int status = stream->status;
    while (status == ASSEMBLY_MORE) {
        const size_t room = BodyStreamRoom(stream, piece->size);
        const int got =
            ReceivePiece(receiver, piece->data, static_cast<int>(room), errorText, capacity);
        if (got < 0)
            return RECEIVE_FAILED;
        if (got == 0)
            return CloseBodyStream(stream);
        status = FeedBodyStream(stream, piece->data, static_cast<size_t>(got));
        if (static_cast<size_t>(got) == piece->size)
            GrowPiece(piece);
    }
    return status;
}

/* Hands a 2xx body to the response buffer and/or the file. */
int DeliverBody(ResponseAssembly* assembly, ByteBuffer* response, const char* fileName,
                char* errorText, uint32_t capacity)
{
    int32_t offset = 0;
    int32_t length = 0;
    if (!LocateResponseBody(assembly, &offset, &length) || length <= 0) {
        SetErrorText(errorText, capacity, MSG_NO_DATA);
        return RESULT_FAILED;
    }

    const unsigned char* body = reinterpret_cast<const unsigned char*>(assembly->data) + offset;
    if (response) {
        if (!TakeResponseBody(assembly, response)) {
            SetErrorText(errorText, capacity, MSG_NO_MEMORY);
            return RESULT_FAILED;
        }
        body = response->data; /* the assembly gave its block away */
    }
    int noMemory = 0;
    if (fileName && fileName[0] &&
        !WriteBufferToFile(fileName, body, static_cast<uint32_t>(length), &noMemory)) {
        /* The response buffer stays filled; it is the caller's now. */
        SetErrorText(errorText, capacity, noMemory ? MSG_NO_MEMORY : MSG_FILE_WRITE);
        return RESULT_FAILED;
    }
    return RESULT_OK;
}

/* Turns a complete response into the result. */
int JudgeResponse(ResponseAssembly* assembly, ByteBuffer* response, const char* fileName,
                  ChallengeList** challenges, const MaskSecrets* secrets, char* errorText,
                  uint32_t capacity)
{
    int status = 0;
    if (!ParseStatusCode(assembly->data, assembly->held, &status)) {
        AppendAnswerIfWhole(SetErrorTextF(errorText, capacity, MSG_NO_STATUS, assembly->held),
                            errorText, capacity, *assembly, secrets);
        return RESULT_FAILED;
    }
    if (status >= STATUS_SUCCESS_FIRST && status <= STATUS_SUCCESS_LAST)
        return DeliverBody(assembly, response, fileName, errorText, capacity);
    if (status == STATUS_UNAUTHORIZED || status == STATUS_PROXY_AUTH_REQUIRED) {
        AppendAnswerIfWhole(SetErrorTextF(errorText, capacity, MSG_AUTH_DEMANDED, assembly->held),
                            errorText, capacity, *assembly, secrets);
        if (challenges)
            ParseProxyChallenges(assembly->data, assembly->held, challenges);
        return RESULT_AUTH_FAILED;
    }
    AppendAnswerIfWhole(SetErrorTextF(errorText, capacity, MSG_BAD_STATUS, status, assembly->held),
                        errorText, capacity, *assembly, secrets);
    return RESULT_FAILED;
}

/* The message and result of a response whose framing failed. */
int RefuseFraming(int assemblyStatus, const ResponseAssembly& assembly, const MaskSecrets* secrets,
                  char* errorText, uint32_t capacity)
{
    switch (assemblyStatus) {
    case ASSEMBLY_TRUNCATED:
        AppendAnswerIfWhole(SetErrorTextF(errorText, capacity, MSG_INCOMPLETE, assembly.held),
                            errorText, capacity, assembly, secrets);
        break;
    case ASSEMBLY_BAD_CHUNK_SIZE:
        SetErrorText(errorText, capacity, MSG_BAD_CHUNK_SIZE);
        break;
    default:
        SetErrorText(errorText, capacity, MSG_BAD_CONTENT_LENGTH);
        break;
    }
    return RESULT_FAILED;
}

/* Hands a complete diverted body over: to the response buffer (and from
 * there to the file, when both are asked), or puts the file streamed so far
 * in the target's place. */
int DeliverStreamBody(BodyStream* stream, BodyFile* file, ByteBuffer* response,
                      const char* fileName, char* errorText, uint32_t capacity)
{
    if (stream->decoded <= 0) {
        SetErrorText(errorText, capacity, MSG_NO_DATA);
        return RESULT_FAILED;
    }
    if (response) {
        if (!TakeStreamBody(stream, response)) {
            SetErrorText(errorText, capacity, MSG_NO_MEMORY);
            return RESULT_FAILED;
        }
        int noMemory = 0;
        if (fileName && fileName[0] &&
            !WriteBufferToFile(fileName, response->data, response->length, &noMemory)) {
            /* The response buffer stays filled; it is the caller's now. */
            SetErrorText(errorText, capacity, noMemory ? MSG_NO_MEMORY : MSG_FILE_WRITE);
            return RESULT_FAILED;
        }
        return RESULT_OK;
    }
    int noMemory = 0;
    if (BodyFileFailed(file, &noMemory) || !FinishBodyFile(file)) {
        SetErrorText(errorText, capacity, noMemory ? MSG_NO_MEMORY : MSG_FILE_WRITE);
        return RESULT_FAILED;
    }
    return RESULT_OK;
}

/* The message and result of a diverted body that did not end well. */
int RefuseStreamBody(int status, const BodyStream* stream, const ResponseAssembly& assembly,
                     const MaskSecrets* secrets, char* errorText, uint32_t capacity)
{
    if (status == ASSEMBLY_NO_MEMORY) {
        SetErrorText(errorText, capacity, MSG_NO_MEMORY);
        return RESULT_FAILED;
    }
    if (status != ASSEMBLY_TRUNCATED)
        return RefuseFraming(status, assembly, secrets, errorText, capacity);
    int64_t count = 0;
    ByteBuffer start = {0, nullptr};
    const int built = BodyStreamHeld(stream, assembly.data, assembly.headLength, &count, &start);
    const int shown = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    const int whole = SetErrorTextF(errorText, capacity, MSG_INCOMPLETE, shown);
    if (whole && built)
        AppendAnswer(errorText, capacity, reinterpret_cast<const char*>(start.data),
                     static_cast<int32_t>(start.length), secrets);
    if (start.data) {
        SecureZeroMemory(start.data, start.length);
        FreeByteBuffer(&start);
    }
    return RESULT_FAILED;
}

/*
 * The body of a 2xx answer whose head the assembly holds: received into a
 * piece of warm memory and handed on from there, never held in the
 * assembly's block. *complete tells whether the answer ended well framed.
 */
int ReceiveAndDeliverBody(Receiver* receiver, ResponseAssembly* assembly, ByteBuffer* response,
                          const char* fileName, const MaskSecrets* secrets, bool wipe,
                          char* errorText, uint32_t capacity, bool* complete)
{
    *complete = false;
    int32_t framing = 0;
    int64_t announced = 0;
    const char* first = nullptr;
    int32_t count = 0;
    DivertedBody(assembly, &framing, &announced, &first, &count);
    (void)framing; /* the setup reads it */

    BodyFile file;
    StartBodyFile(&file, fileName);
    BodySetup setup;
    SetUpDivertedBody(assembly, response != nullptr, &setup);
    if (!response) {
        setup.sink = WriteBodyFile;
        setup.sinkContext = &file;
    }
    BodyStream stream;
    StartBodyStream(&stream, &setup);
    char smallPiece[RECEIVE_PIECE_FIRST];
    Piece piece = {smallPiece, sizeof smallPiece, false};

    FeedBodyStream(&stream, first, static_cast<size_t>(count));
    const int status = ReceiveBody(receiver, &stream, &piece, errorText, capacity);
    FreePiece(&piece, wipe);

    int result = RESULT_FAILED;
    if (status == ASSEMBLY_COMPLETE) {
        *complete = true;
        result = DeliverStreamBody(&stream, &file, response, fileName, errorText, capacity);
    } else if (status != RECEIVE_FAILED) {
        result = RefuseStreamBody(status, &stream, *assembly, secrets, errorText, capacity);
    }
    AbandonBodyFile(&file); /* after a success there is nothing left to delete */
    EndBodyStream(&stream, wipe);
    return result;
}

/* A complete answer of an NTLM round leaves its connection to the record,
 * blocking again, for the next round; every other connection is closed. */
void KeepOrClose(Receiver* receiver, bool keep, ExchangeState* state)
{
    if (keep) {
        ReadBlocking(receiver);
        state->handles->keptSocket = receiver->s; /* the handshake goes on over this connection */
    } else {
        closesocket(receiver->s);
    }
}

} // namespace

/*
 * host, port    destination; a ":port" inside host wins over port
 * request       the complete request, sent unchanged
 * response      receives the body of a 2xx answer, or null
 * fileName      a file to receive that body, or null/empty
 * state         the proxy entry's record, or null; in an NTLM round its kept
 *               connection is taken and the connection is kept there again
 * challenges    receives the parsed challenges of a 401/407, or null
 * errorText     the ErrorText buffer of errorCapacity bytes, or null
 *
 * Returns RESULT_OK, RESULT_FAILED, RESULT_AUTH_FAILED (401/407) or
 * RESULT_CONNECT_FAILED.
 */
int HttpExchange(const OrvistoBase&, const ExchangeCall& call, ExchangeState* state,
                 ChallengeList** challenges, const ErrorText& error)
{
    const char* host = call.host;
    const int32_t port = call.port;
    const ByteBuffer* request = call.request;
    ByteBuffer* response = call.target.response;
    const char* fileName = call.target.fileName;
    char* errorText = error.text;
    const uint32_t errorCapacity = error.capacity;
    const bool ntlmRound = state && state->currentScheme == SCHEME_NTLM;
    SOCKET s = INVALID_SOCKET;
    if (ntlmRound) {
        /* Never owned by the record and this call at once. */
        s = state->handles->keptSocket;
        state->handles->keptSocket = INVALID_SOCKET;
    }
    if (s == INVALID_SOCKET) {
        const int opened = OpenConnection(host, port, &s, errorText, errorCapacity);
        if (opened != RESULT_OK)
            return opened;
    }

    if (!SendWhole(s, request, errorText, errorCapacity)) {
        closesocket(s);
        return RESULT_FAILED;
    }

    ResponseAssembly assembly;
    if (!StartResponseAssembly(&assembly)) {
        SetErrorText(errorText, errorCapacity, MSG_NO_MEMORY);
        closesocket(s);
        return RESULT_FAILED;
    }
    /* A body someone takes does not pass through the assembly's block. */
    if (response)
        assembly.divertBody = DIVERT_MEMORY;
    else if (fileName && fileName[0])
        assembly.divertBody = DIVERT_FILE;

    MaskSecrets known;
    const MaskSecrets* secrets = SecretsOf(state, request, &known);
    const bool carriedCredentials = CarriesCredentials(state);
    assembly.wipeOnMove = carriedCredentials;
    /* Every receive is tried first and waited for only when it would block:
     * a select costs a round trip even when the bytes are there, which is
     * the usual case for the rest of an answer and for the peer's close, and
     * it keeps the receives of a large body small. The waits, their bound
     * and their messages are those of a select before every receive. */
    Receiver receiver = {s, false};
    ReadWithoutSelect(&receiver);
    const int received = ReceiveResponse(&receiver, &assembly, errorText, errorCapacity);
    if (received == ASSEMBLY_BODY_AHEAD) {
        bool complete = false;
        const int result =
            ReceiveAndDeliverBody(&receiver, &assembly, response, fileName, secrets,
                                  carriedCredentials, errorText, errorCapacity, &complete);
        KeepOrClose(&receiver, complete && ntlmRound, state);
        EndResponseAssembly(&assembly);
        return result;
    }
    if (received != ASSEMBLY_COMPLETE) {
        /* A connection whose answer was cut or unreadable cannot carry
         * another round: its stream is out of step. */
        KeepOrClose(&receiver, false, state);
        const int result = received == RECEIVE_FAILED ? RESULT_FAILED
                                                      : RefuseFraming(received, assembly, secrets,
                                                                      errorText, errorCapacity);
        EndResponseAssembly(&assembly);
        return result;
    }

    KeepOrClose(&receiver, ntlmRound, state);
    const int result =
        JudgeResponse(&assembly, response, fileName, challenges, secrets, errorText, errorCapacity);
    /* A body handed to the response buffer left the block empty: that copy
     * is the host's. */
    EndResponseAssembly(&assembly);
    return result;
}
