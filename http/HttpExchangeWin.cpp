/*
 * One HTTP request over one blocking TCP connection: connect (or take the
 * connection an NTLM round kept), send the request whole, receive until the
 * response assembly finds the response complete, hand it to the judge.
 *
 * Everything about the bytes of the response (when it is complete, chunked
 * decoding, where the body is) belongs to ResponseAssembly, and what the
 * answer comes to (result, message, delivery) to ResponseJudge; this file
 * only moves bytes between the socket and those two.
 */
#include "http/HttpExchange.h"

#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ConnectRace.h"
#include "Common/CredentialMask.h"
#include "Common/ErrorText.h"
#include "Common/HostField.h"
#include "Common/Messages.h"
#include "Common/NameLookup.h"
#include "Common/SocketRaceWin.h"
#include "Common/TextOrEmpty.h"
#include "Common/Wipe.h"
#include "http/BodyStream.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/ResponseAssembly.h"
#include "http/ResponseJudge.h"

namespace {

/* Winsock 1.1 is all a blocking stream socket needs. */
const WORD WINSOCK_VERSION_WANTED = 0x0101;

/* One send call hands over at most this much; send takes an int count. */
const uint32_t SEND_PIECE_MAX = 1u << 30;

/* How a receive loop ended: with a final status of the assembly or the body
 * stream, or on the socket or for want of memory (the message is set). */
enum ReceiveOutcome { RECEIVE_ENDED, RECEIVE_FAILED };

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

/* The message of a connection that could not be made: an IPv4 address as
 * it always was shown (its bytes in network order read as a little-endian
 * number, in hex), an IPv6 one in its bracketed text. */
void SetConnectFailure(const IpAddress& address, int32_t port, int code, const ErrorText& error)
{
    if (address.family == IP_FAMILY_V6) {
        char text[IPV6_TEXT_SIZE];
        FormatIPv6(address.bytes, text);
        SetErrorTextF(error, MSG_CONNECT_IPV6, text, static_cast<int>(port), code);
        return;
    }
    uint32_t numeric = 0;
    memcpy(&numeric, address.bytes, 4);
    SetErrorTextF(error, MSG_CONNECT, static_cast<unsigned>(numeric), static_cast<int>(port), code);
}

/* Opens a connection to host (a ":port" in it wins over port) by whichever
 * of its addresses answers first. Returns a RESULT_ code; on RESULT_OK the
 * socket is in *out. */
int OpenConnection(const char* host, int32_t port, SOCKET* out, const ErrorText& error)
{
    WSADATA data;
    const int startup = WSAStartup(WINSOCK_VERSION_WANTED, &data);
    if (startup != 0) {
        SetErrorTextF(error, MSG_SOCKET_STARTUP, startup);
        return RESULT_FAILED;
    }

    HostField field;
    const HostFieldVerdict verdict =
        SplitHostField(TextOrEmpty(host), HOST_FIELD_WITH_PORT, &field);
    if (verdict != HOST_FIELD_OK)
        return FailWithText(error,
                            verdict == HOST_FIELD_BROKEN ? MSG_INVALID_PARAMETER : MSG_RESOLVE);
    if (field.hasPort)
        port = field.port;

    IpAddress addresses[RACE_ADDRESSES_MAX];
    const uint32_t count = ResolveHostField(field, EMPTY_HOST_REFUSED, addresses);
    /* A bracket holds an address or is refused: there is no name in it. */
    if (count == 0)
        return FailWithText(error, field.bracketed ? MSG_INVALID_PARAMETER : MSG_RESOLVE);

    RaceOutcome outcome;
    *out = ConnectToAny(addresses, count, static_cast<uint16_t>(port & 0xFFFF), SOCKET_KIND_PLAIN,
                        &outcome);
    if (*out != INVALID_SOCKET)
        return RESULT_OK;
    if (outcome.failure == ATTEMPT_NO_SOCKET) {
        SetErrorTextF(error, MSG_SOCKET_OPEN, outcome.error);
        return RESULT_FAILED;
    }
    SetConnectFailure(addresses[outcome.failedAttempt], port, outcome.error, error);
    return RESULT_CONNECT_FAILED;
}

/* Sends every byte of request, calling send again for what a call did not
 * take. 1, or 0 with the message set. */
int SendWhole(SOCKET s, const ByteBuffer* request, const ErrorText& error)
{
    const char* data = request ? reinterpret_cast<const char*>(request->data) : nullptr;
    uint32_t left = (request && data) ? request->length : 0;
    while (left > 0) {
        const int piece = static_cast<int>(left < SEND_PIECE_MAX ? left : SEND_PIECE_MAX);
        const int sent = send(s, data, piece, 0);
        if (sent <= 0) { /* SOCKET_ERROR, or nothing taken */
            SetErrorTextF(error, MSG_SEND, WSAGetLastError());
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
int ReceivePiece(Receiver* receiver, char* space, int room, const ErrorText& error)
{
    for (;;) {
        if (!receiver->nonBlocking && !WaitReadable(receiver->s)) {
            SetErrorTextF(error, MSG_WAIT, WSAGetLastError());
            return -1;
        }
        const int before = WSAGetLastError();
        const int got = recv(receiver->s, space, room, 0);
        if (got >= 0)
            return got;
        const int code = WSAGetLastError();
        if (!receiver->nonBlocking || code != WSAEWOULDBLOCK) {
            SetErrorTextF(error, MSG_RECEIVE, code);
            return -1;
        }
        WSASetLastError(before);
        if (!WaitReadable(receiver->s)) {
            SetErrorTextF(error, MSG_WAIT, WSAGetLastError());
            return -1;
        }
    }
}

int Smaller(int32_t room, size_t most)
{
    return room < static_cast<int32_t>(most) ? room : static_cast<int32_t>(most);
}

/*
 * Receives into the assembly until it reports anything but ASSEMBLY_MORE,
 * which goes to *ended. RECEIVE_FAILED, with the message set, when the
 * socket or the memory failed first. Every pass either takes at least one
 * byte or ends the loop, and the assembly refuses to grow past 2 GiB, so the
 * loop is bounded.
 */
ReceiveOutcome ReceiveResponse(Receiver* receiver, ResponseAssembly* assembly,
                               const ErrorText& error, AssemblyStatus* ended)
{
    for (;;) {
        char* space = nullptr;
        int32_t room = 0;
        if (!ReserveResponseSpace(assembly, &space, &room)) {
            SetErrorText(error, MSG_NO_MEMORY);
            return RECEIVE_FAILED;
        }
        const int got = ReceivePiece(receiver, space, Smaller(room, RECEIVE_PIECE_MAX), error);
        if (got < 0)
            return RECEIVE_FAILED;
        /* A close (got 0) always ends the assembly. */
        *ended = AddReceivedBytes(assembly, got);
        if (*ended != ASSEMBLY_MORE)
            return RECEIVE_ENDED;
    }
}

/* The buffer a body is received into, per call: first a small one of the
 * caller's, then heap blocks. */
struct Piece {
    char* data;
    size_t size;
    bool onHeap;
    bool wipe; /* the answer may quote credentials: a piece let go is wiped */
};

/* Lets a piece go: wiped first when it must be, freed when it is a heap one. */
void LetPieceGo(const Piece& piece)
{
    if (piece.wipe)
        WipeBytes(piece.data, piece.size);
    if (piece.onHeap)
        free(piece.data);
}

/* Doubles the piece after a receive filled it. A failure keeps the old one. */
void GrowPiece(Piece* piece)
{
    if (piece->size >= RECEIVE_PIECE_MAX)
        return;
    char* larger = static_cast<char*>(malloc(piece->size * 2));
    if (!larger)
        return;
    LetPieceGo(*piece);
    piece->data = larger;
    piece->size *= 2;
    piece->onHeap = true;
}

/* Receives the rest of a diverted body until the stream's status is final,
 * which goes to *ended. RECEIVE_FAILED, with the message set, when the
 * socket failed first. */
ReceiveOutcome ReceiveBody(Receiver* receiver, BodyStream* stream, Piece* piece,
                           const ErrorText& error, AssemblyStatus* ended)
{
    AssemblyStatus status = stream->status;
    while (status == ASSEMBLY_MORE) {
        const size_t room = BodyStreamRoom(stream, piece->size);
        const int got = ReceivePiece(receiver, piece->data, static_cast<int>(room), error);
        if (got < 0)
            return RECEIVE_FAILED;
        if (got == 0) {
            status = CloseBodyStream(stream);
            break;
        }
        status = FeedBodyStream(stream, piece->data, static_cast<size_t>(got));
        if (static_cast<size_t>(got) == piece->size)
            GrowPiece(piece);
    }
    *ended = status;
    return RECEIVE_ENDED;
}

/*
 * The body of a 2xx answer whose head the assembly holds: received into a
 * piece of warm memory and handed on from there, never held in the
 * assembly's block. *complete tells whether the answer ended well framed.
 */
int ReceiveAndDeliverBody(Receiver* receiver, const ResponseAssembly& assembly,
                          const AnswerJudging& judging, bool* complete)
{
    *complete = false;
    BodyDelivery delivery;
    StartBodyDelivery(&delivery, &assembly, judging.target);
    char smallPiece[RECEIVE_PIECE_FIRST];
    Piece piece = {smallPiece, sizeof smallPiece, false, delivery.wipe};

    AssemblyStatus status = ASSEMBLY_MORE;
    const ReceiveOutcome outcome =
        ReceiveBody(receiver, &delivery.stream, &piece, judging.error, &status);
    LetPieceGo(piece);

    int result = RESULT_FAILED;
    if (outcome == RECEIVE_ENDED) {
        *complete = status == ASSEMBLY_COMPLETE;
        result = JudgeDeliveredBody(&delivery, status, assembly, judging);
    }
    EndBodyDelivery(&delivery);
    return result;
}

/* An NTLM round's connection still in step goes back to the record, blocking
 * again, for the handshake's next round; every other connection is closed. */
void KeepOrClose(Receiver* receiver, bool keep, ExchangeState* state)
{
    if (keep) {
        ReadBlocking(receiver);
        state->handles->keptSocket = receiver->s; /* the handshake goes on over this connection */
    } else {
        closesocket(receiver->s);
    }
}

/*
 * Receives the answer into the assembly and has it judged. *inStep tells
 * whether the connection is still in step for another round: only when the
 * answer ended complete and well framed; after a cut or unreadable answer,
 * or a failed receive, its stream is out of step.
 */
int ReceiveAndJudge(Receiver* receiver, ResponseAssembly* assembly, const AnswerJudging& judging,
                    bool* inStep)
{
    *inStep = false;
    AssemblyStatus received = ASSEMBLY_MORE;
    if (ReceiveResponse(receiver, assembly, judging.error, &received) == RECEIVE_FAILED)
        return RESULT_FAILED;
    if (received == ASSEMBLY_BODY_AHEAD)
        return ReceiveAndDeliverBody(receiver, *assembly, judging, inStep);
    if (received != ASSEMBLY_COMPLETE)
        return RefuseFraming(received, *assembly, judging);
    *inStep = true;
    return JudgeResponse(assembly, judging);
}

/*
 * Sends the request over the receiver's connection, then receives and
 * judges the answer; the response assembly lives and ends here, whatever
 * the outcome. *inStep as for ReceiveAndJudge (false when nothing was
 * received).
 */
int ExchangeOverConnection(Receiver* receiver, const ExchangeCall& call, const ExchangeState* state,
                           ChallengeList** challenges, const ErrorText& error, bool* inStep)
{
    *inStep = false;
    if (!SendWhole(receiver->s, call.request, error))
        return RESULT_FAILED;

    ResponseAssembly assembly;
    if (!StartResponseAssembly(&assembly))
        return FailWithText(error, MSG_NO_MEMORY);
    /* A body someone takes does not pass through the assembly's block. */
    if (call.target.response)
        assembly.divertBody = DIVERT_MEMORY;
    else if (call.target.fileName && call.target.fileName[0])
        assembly.divertBody = DIVERT_FILE;
    assembly.wipeOnMove = CarriesCredentials(state);

    MaskSecrets known;
    const AnswerJudging judging = {call.target, challenges, SecretsOf(state, call.request, &known),
                                   error};
    /* Every receive is tried first and waited for only when it would block:
     * a select costs a round trip even when the bytes are there, which is
     * the usual case for the rest of an answer and for the peer's close, and
     * it keeps the receives of a large body small. The waits, their bound
     * and their messages are those of a select before every receive. */
    ReadWithoutSelect(receiver);
    const int result = ReceiveAndJudge(receiver, &assembly, judging, inStep);
    /* A body handed to the response buffer left the block empty: that copy
     * is the host's. */
    EndResponseAssembly(&assembly);
    return result;
}

} // namespace

/*
 * call.host, call.port  destination; a ":port" inside host wins over port
 * call.request          the complete request, sent unchanged
 * call.target           where the body of a 2xx answer goes: the response
 *                       buffer and/or a file (null or empty: none)
 * state                 the proxy entry's record, or null; in an NTLM round
 *                       its kept connection is taken and the connection is
 *                       kept there again
 * challenges            receives the parsed challenges of a 401/407, or null
 * error                 the ErrorText; a null text takes nothing
 *
 * Returns RESULT_OK, RESULT_FAILED, RESULT_AUTH_FAILED (401/407) or
 * RESULT_CONNECT_FAILED.
 */
int HttpExchange(const OrvistoBase&, const ExchangeCall& call, ExchangeState* state,
                 ChallengeList** challenges, const ErrorText& error)
{
    const bool ntlmRound = state && state->currentScheme == SCHEME_NTLM;
    SOCKET s = INVALID_SOCKET;
    if (ntlmRound) {
        /* Never owned by the record and this call at once. */
        s = state->handles->keptSocket;
        state->handles->keptSocket = INVALID_SOCKET;
    }
    if (s == INVALID_SOCKET) {
        const int opened = OpenConnection(call.host, call.port, &s, error);
        if (opened != RESULT_OK)
            return opened;
    }

    Receiver receiver = {s, false};
    bool inStep = false;
    const int result = ExchangeOverConnection(&receiver, call, state, challenges, error, &inStep);
    KeepOrClose(&receiver, ntlmRound && inStep, state);
    return result;
}
