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
#include "HttpExchange.h"

#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "Base64.h"
#include "Challenges.h"
#include "CredentialMask.h"
#include "ErrorText.h"
#include "ExchangeState.h"
#include "FileWriter.h"
#include "Messages.h"
#include "ResponseAssembly.h"
#include "ResponseScan.h"
#include "TextNumber.h"

namespace {

/* Winsock 1.1 is all a blocking stream socket needs. */
const WORD WINSOCK_VERSION_WANTED = 0x0101;

/* The host part of a "host:port" text, without its zero. DNS names are at
 * most 253 characters, so nothing longer can be resolved anyway. */
const size_t HOST_PART_MAX = 256;

/* One send call hands over at most this much; send takes an int count. */
const uint32_t SEND_PIECE_MAX = 1u << 30;

/* Statuses that carry the answer the caller asked for. */
const int STATUS_SUCCESS_FIRST = 200;
const int STATUS_SUCCESS_LAST = 206;
const int STATUS_UNAUTHORIZED = 401;
const int STATUS_PROXY_AUTH_REQUIRED = 407;

/* What the receive loop ended with when it did not fail on the socket. */
const int RECEIVE_FAILED = -1;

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
    if (!MaskCredentials(reinterpret_cast<const unsigned char*>(data),
                         static_cast<uint32_t>(held), secrets, enough, &shown))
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

/* Frees the receive block, wiped first when the request carried credentials:
 * the answer may quote them. written is how far the block was ever filled
 * (chunked decoding leaves moved bytes behind the held ones). */
void EndExchangeResponse(ResponseAssembly* assembly, bool carriedCredentials, int32_t written)
{
    if (carriedCredentials && assembly->data) {
        const int32_t extent = written < assembly->capacity ? written : assembly->capacity;
        if (extent > 0)
            SecureZeroMemory(assembly->data, static_cast<size_t>(extent));
    }
    EndResponseAssembly(assembly);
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

/* The IPv4 address of host in network order; 0 when there is none. */
int ResolveHost(const char* host, in_addr* address)
{
    /* Before inet_addr: older systems read "" as the address 0.0.0.0. */
    if (host[0] == '\0')
        return 0;
    address->s_addr = inet_addr(host);
    if (address->s_addr != INADDR_NONE)
        return 1;
    if (strcmp(host, "255.255.255.255") == 0)
        return 1; /* inet_addr's failure value is also this address */
    const hostent* entry = gethostbyname(host);
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return 0;
    memcpy(&address->s_addr, entry->h_addr_list[0], sizeof address->s_addr);
    return 1;
}

/* Opens a connection to host (a ":port" in it wins over port). Returns a
 * RESULT_ code; on RESULT_OK the socket is in *out. */
int OpenConnection(const char* host, int32_t port, SOCKET* out, char* errorText,
                   uint32_t capacity)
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
    if (!ResolveHost(hostPart, &target.sin_addr)) {
        SetErrorText(errorText, capacity, MSG_RESOLVE);
        closesocket(s);
        return RESULT_FAILED;
    }

    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        SetErrorTextF(errorText, capacity, MSG_CONNECT,
                      static_cast<unsigned>(target.sin_addr.s_addr), static_cast<int>(port),
                      error);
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

/*
 * Receives into the assembly until it reports anything but ASSEMBLY_MORE.
 * Returns that AssemblyStatus, or RECEIVE_FAILED with the message set. Every
 * pass either takes at least one byte or ends the loop, and the assembly
 * refuses to grow past 2 GiB, so the loop is bounded. *written grows to the
 * furthest end of the bytes received into the block.
 */
int ReceiveResponse(SOCKET s, ResponseAssembly* assembly, char* errorText, uint32_t capacity,
                    int32_t* written)
{
    for (;;) {
        char* space = nullptr;
        int32_t room = 0;
        if (!ReserveResponseSpace(assembly, &space, &room)) {
            SetErrorText(errorText, capacity, MSG_NO_MEMORY);
            return RECEIVE_FAILED;
        }
        if (!WaitReadable(s)) {
            SetErrorTextF(errorText, capacity, MSG_WAIT, WSAGetLastError());
            return RECEIVE_FAILED;
        }
        const int got = recv(s, space, room, 0);
        if (got < 0) { /* SOCKET_ERROR */
            SetErrorTextF(errorText, capacity, MSG_RECEIVE, WSAGetLastError());
            return RECEIVE_FAILED;
        }
        if (got > 0 && assembly->held + got > *written)
            *written = assembly->held + got;
        const int status = AddReceivedBytes(assembly, got);
        if (status != ASSEMBLY_MORE)
            return status;
        if (got == 0)
            return ASSEMBLY_COMPLETE; /* the peer closed: what is held is the response */
    }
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

    const unsigned char* body =
        reinterpret_cast<const unsigned char*>(assembly->data) + offset;
    if (response) {
        if (!TakeResponseBody(assembly, response)) {
            SetErrorText(errorText, capacity, MSG_NO_MEMORY);
            return RESULT_FAILED;
        }
        body = response->data; /* the assembly gave its block away */
    }
    if (fileName && fileName[0] &&
        !WriteBufferToFile(fileName, body, static_cast<uint32_t>(length))) {
        /* The response buffer stays filled; it is the caller's now. */
        SetErrorText(errorText, capacity, MSG_FILE_WRITE);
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
        AppendAnswerIfWhole(
            SetErrorTextF(errorText, capacity, MSG_AUTH_DEMANDED, assembly->held), errorText,
            capacity, *assembly, secrets);
        if (challenges)
            ParseProxyChallenges(assembly->data, assembly->held, challenges);
        return RESULT_AUTH_FAILED;
    }
    AppendAnswerIfWhole(
        SetErrorTextF(errorText, capacity, MSG_BAD_STATUS, status, assembly->held), errorText,
        capacity, *assembly, secrets);
    return RESULT_FAILED;
}

/* The message and result of a response whose framing failed. */
int RefuseFraming(int assemblyStatus, const ResponseAssembly& assembly,
                  const MaskSecrets* secrets, char* errorText, uint32_t capacity)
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
int HttpExchange(const OrvistoBase&, const char* host, int32_t port, const ByteBuffer* request,
                 ByteBuffer* response, const char* fileName, ExchangeState* state,
                 ChallengeList** challenges, char* errorText, uint32_t errorCapacity)
{
    const bool ntlmRound = state && state->currentScheme == SCHEME_NTLM;
    SOCKET s = INVALID_SOCKET;
    if (ntlmRound) {
        /* Never owned by the record and this call at once. */
        s = state->keptSocket;
        state->keptSocket = INVALID_SOCKET;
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

    MaskSecrets known;
    const MaskSecrets* secrets = SecretsOf(state, request, &known);
    const bool carriedCredentials = CarriesCredentials(state);
    int32_t written = 0;
    const int received = ReceiveResponse(s, &assembly, errorText, errorCapacity, &written);
    if (received != ASSEMBLY_COMPLETE) {
        /* A connection whose answer was cut or unreadable cannot carry
         * another round: its stream is out of step. */
        closesocket(s);
        const int result = received == RECEIVE_FAILED
            ? RESULT_FAILED
            : RefuseFraming(received, assembly, secrets, errorText, errorCapacity);
        EndExchangeResponse(&assembly, carriedCredentials, written);
        return result;
    }

    if (ntlmRound)
        state->keptSocket = s; /* the handshake goes on over this connection */
    else
        closesocket(s);

    const int result = JudgeResponse(&assembly, response, fileName, challenges, secrets,
                                     errorText, errorCapacity);
    /* A body handed to the response buffer left the block empty: that copy
     * is the host's. */
    EndExchangeResponse(&assembly, carriedCredentials, written);
    return result;
}
