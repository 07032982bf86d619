/*
 * Every wrapper calls the library's original import first and hands its
 * result back unchanged, with the thread's last error as the call left it:
 * the library reads WSAGetLastError after a failed call (and treats
 * WSAEWOULDBLOCK from a non-blocking recv as "wait", not as a failure), so
 * nothing the trace does in between may disturb it.
 *
 * Under Wine the SSPI wrappers also bridge the two points where Wine's
 * security packages differ from Windows (tools/hooks/WineSspiWin.h), so that
 * Negotiate and NTLM can be tried with the tool there. On Windows the calls
 * pass unchanged.
 */
#include "tools/ToolTrace.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
#include <security.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>

#include "Common/AsciiText.h"
#include "Common/CredentialMask.h"
#include "Common/Wipe.h"
#include "http/Challenges.h"
#include "tools/ToolIo.h"
#include "tools/ToolPac.h"
#include "tools/ToolRoad.h"
#include "tools/ToolText.h"
#include "tools/ToolWinsock.h"
#include "tools/hooks/ImportPatchWin.h"
#include "tools/hooks/WineSspiWin.h"

namespace {

/* A response head longer than this is not a head the trace can show. */
const size_t HEAD_LIMIT = 64 * 1024;
/* The PAC script is kept for the tool's own evaluation up to this size. */
const size_t PAC_SCRIPT_LIMIT = 4 * 1024 * 1024;
/* The progress line is redrawn at most this often. */
const double PROGRESS_EVERY_MS = 200.0;
const double BYTES_PER_MIB = 1048576.0;
/* Of what a PAC script returned, -v shows this much. */
const size_t PAC_RETURN_SHOWN = 512;
/* The code page of the library's own texts. */
const UINT CP_LIBRARY = 1251;

/* What the trace knows about one socket of the library. */
struct SocketRoad {
    std::string peer; /* "address:port" */
    bool connected = false;
    double openedMs = 0;
    std::string sentHead; /* the request head while it is being sent */
    bool headSent = false;
    uint64_t bodySent = 0;
    double headSentMs = 0;
    bool answering = false; /* a receive came after the last send */
    bool firstByteSeen = false;
    std::string receivedHead;
    bool headReceived = false;
    int status = 0;
    long long contentLength = -1;
    uint64_t bodyReceived = 0;
    uint64_t totalReceived = 0;
    bool pacDownload = false;
    std::string pacScript;
    int attempt = 0;      /* its number in the connect race, or 0: no race */
    bool pending = false; /* a non-blocking connect not yet answered */
    double startedMs = 0; /* when its connect was started */
    std::string address;  /* the peer's dotted address and port, for the road */
    unsigned port = 0;
    std::string target, scheme; /* of the request being answered */
};

/* The library's connects to one host: each attempt is a non-blocking
 * connect, the next started when the earlier ones have not answered soon
 * enough, the first to answer used. */
struct RaceTrace {
    int attempts = 0;
    double lastStartMs = 0;
    bool lastFailed = false; /* the latest attempt to end had failed */
    bool won = false;
};

struct Trace {
    std::mutex lock;
    TraceSettings settings;
    LARGE_INTEGER frequency = {}, start = {};
    std::map<SOCKET, SocketRoad> sockets;
    std::vector<TracedEvent> events;
    uint64_t bodyBytes = 0;
    std::string lastRequestLine; /* for counting the rounds of one attempt */
    int round = 0;
    double progressShownMs = -PROGRESS_EVERY_MS;
    int progressWidth = 0; /* of the progress line on screen, or 0 */
    RaceTrace race;
};

Trace trace;
bool bridgeWine = false;

using ConnectFn = int(WSAAPI*)(SOCKET, const sockaddr*, int);
using WsaConnectFn = int(WSAAPI*)(SOCKET, const sockaddr*, int, LPWSABUF, LPWSABUF, LPQOS, LPQOS);
using SendFn = int(WSAAPI*)(SOCKET, const char*, int, int);
using RecvFn = int(WSAAPI*)(SOCKET, char*, int, int);
using CloseFn = int(WSAAPI*)(SOCKET);
using SelectFn = int(WSAAPI*)(int, fd_set*, fd_set*, fd_set*, const timeval*);
using IoctlFn = int(WSAAPI*)(SOCKET, long, u_long*);
using ResolveFn = hostent*(WSAAPI*)(const char*);
using AddressInfoFn = int(WSAAPI*)(const char*, const char*, const addrinfo*, addrinfo**);
using GetOptionFn = int(WSAAPI*)(SOCKET, int, int, char*, int*);
using StartupFn = int(WSAAPI*)(WORD, WSADATA*);
using AcquireFn = SECURITY_STATUS(SEC_ENTRY*)(SEC_CHAR*, SEC_CHAR*, unsigned long, void*, void*,
                                              SEC_GET_KEY_FN, void*, PCredHandle, PTimeStamp);
using InitializeFn = SECURITY_STATUS(SEC_ENTRY*)(PCredHandle, PCtxtHandle, SEC_CHAR*, unsigned long,
                                                 unsigned long, unsigned long, PSecBufferDesc,
                                                 unsigned long, PCtxtHandle, PSecBufferDesc,
                                                 unsigned long*, PTimeStamp);
using ReportFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCSTR*, LPVOID);
using ReportWideFn = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, LPVOID);

ConnectFn originalConnect;
WsaConnectFn originalWsaConnect;
SendFn originalSend;
RecvFn originalRecv;
CloseFn originalClose;
SelectFn originalSelect;
IoctlFn originalIoctl;
ResolveFn originalResolve;
AddressInfoFn originalAddressInfo;
GetOptionFn originalGetOption;
StartupFn originalStartup;
AcquireFn originalAcquire;
InitializeFn originalInitialize;
ReportFn originalReport;
ReportWideFn originalReportWide;

// Milliseconds since BeginTrace. Before the first BeginTrace the frequency is still 0, and the
// early return avoids dividing by it.
double NowMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (trace.frequency.QuadPart == 0)
        return 0;
    return static_cast<double>(now.QuadPart - trace.start.QuadPart) * 1000.0 /
           static_cast<double>(trace.frequency.QuadPart);
}

/* Keeps the thread's last error across the trace's own work. */
struct KeptError {
    // Must be created right after the original call, before anything else can change the error.
    // Where a wrapper also takes the lock, the guard is declared later and so destroyed earlier:
    // the mutex is released first and the error restored last.
    int error = WSAGetLastError();
    ~KeptError() { WSASetLastError(error); }
};

// Overwrites the progress line with as many blanks as its widest drawing took and returns to the
// left edge, so the next output starts on an empty line. A width of 0 means there is nothing on
// screen.
void ClearProgress()
{
    if (trace.progressWidth == 0)
        return;
    fprintf(stderr, "\r%*s\r", trace.progressWidth, "");
    trace.progressWidth = 0;
}

/* text with the credentials hidden by the library's own rule: every form
 * of the given user's password and credentials, and of the authorization
 * values of request (the head an exchange sent, or empty). */
std::string Masked(const std::string& text, const std::string& request)
{
    const std::string& user = trace.settings.proxyUser;
    const std::string& password = trace.settings.proxyPassword;
    ByteBuffer sent = {static_cast<uint32_t>(request.size()),
                       reinterpret_cast<unsigned char*>(const_cast<char*>(request.data()))};
    const MaskSecrets secrets = {user.empty() ? nullptr : user.c_str(),
                                 password.empty() ? nullptr : password.c_str(), &sent};
    ByteBuffer out = {0, nullptr};
    if (text.size() > UINT32_MAX ||
        !MaskCredentials(reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<uint32_t>(text.size()), &secrets, UINT32_MAX, &out))
        return "(not shown: no memory to hide its credentials)";
    std::string masked(reinterpret_cast<const char*>(out.data), out.length);
    WipeAndFreeByteBuffer(&out);
    return masked;
}

/* Every line of the road goes through the mask, whatever it shows. */
void VTraceLine(const char* format, va_list items)
{
    if (!trace.settings.verbose)
        return;
    va_list again;
    va_copy(again, items);
    const int length = vsnprintf(nullptr, 0, format, items);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        vsnprintf(&line[0], line.size() + 1, format, again);
    va_end(again);
    ClearProgress();
    fprintf(stderr, "[%9.3f ms] %s\n", NowMs(), Masked(line, "").c_str());
    fflush(stderr);
}

// Declared apart from the definition because GCC does not accept the attribute after the parameter
// list of a function definition. It lets the compiler check the arguments against the format.
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...)
{
    va_list items;
    va_start(items, format);
    VTraceLine(format, items);
    va_end(items);
}

/* "127.0.0.1:80" or "[::1]:80"; without a port when there is none. */
std::string AddressText(const sockaddr* address, int length, bool withPort = true)
{
    char text[INET6_ADDRSTRLEN + 16];
    if (address && address->sa_family == AF_INET &&
        length >= static_cast<int>(sizeof(sockaddr_in))) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(address);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&in->sin_addr);
        snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        return withPort ? std::string(text) + ":" + std::to_string(ntohs(in->sin_port)) : text;
    }
    if (address && address->sa_family == AF_INET6 &&
        length >= static_cast<int>(sizeof(sockaddr_in6))) {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
            return "(IPv6)";
        return withPort ? "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port))
                        : text;
    }
    return "(neither IPv4 nor IPv6)";
}

/* The peer's address (without brackets) and port into the road record. */
void KeepPeer(const sockaddr* address, int length, SocketRoad* road)
{
    road->address = AddressText(address, length, false);
    if (address && address->sa_family == AF_INET && length >= static_cast<int>(sizeof(sockaddr_in)))
        road->port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address && address->sa_family == AF_INET6 &&
             length >= static_cast<int>(sizeof(sockaddr_in6)))
        road->port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
}

RoadStep StepAt(RoadStepKind kind, const SocketRoad& road)
{
    RoadStep step;
    step.kind = kind;
    step.address = road.address;
    step.port = road.port;
    return step;
}

/* The URL of a request line "GET http://host/path HTTP/1.1". */
std::string RequestTarget(const std::string& requestLine)
{
    size_t from = requestLine.find(' ');
    size_t to = requestLine.rfind(' ');
    return from == std::string::npos || to <= from ? ""
                                                   : requestLine.substr(from + 1, to - from - 1);
}

/* The scheme word of an authorization line ("NTLM" of "Proxy-Authorization:
 * NTLM TlRM..."), which tells the round; "" for any other line. */
std::string AuthorizationScheme(const std::string& line)
{
    const char* names[] = {"Proxy-Authorization:", "Authorization:"};
    for (const char* name : names) {
        if (!AsciiStartsWithNoCase(line.c_str(), name))
            continue;
        size_t from = line.find_first_not_of(' ', strlen(name));
        if (from == std::string::npos)
            return "";
        return line.substr(from, line.find(' ', from) - from);
    }
    return "";
}

// Splits a head at its line ends and drops empty lines, so "A\r\nB\r\n\r\n" gives "A" and "B"
// without the blank line that closes the head. A last piece without a line end, as in a head cut
// at HEAD_LIMIT, is kept too.
std::vector<std::string> HeadLines(const std::string& head)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos)
            end = head.size();
        if (end > at)
            lines.push_back(head.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void ShowRequestHead(SocketRoad* road)
{
    std::vector<std::string> lines = HeadLines(road->sentHead);
    std::string requestLine = lines.empty() ? "" : lines[0];
    road->pacDownload = !trace.settings.pacUrl.empty() &&
                        requestLine == "GET " + trace.settings.pacUrl + " HTTP/1.1";
    std::string scheme;
    for (const std::string& line : lines) {
        const std::string found = AuthorizationScheme(line);
        if (!found.empty())
            scheme = found;
    }
    /* The whole head is masked before it is cut into lines: a value folded
     * over two lines is one value. */
    for (const std::string& line : HeadLines(Masked(road->sentHead, road->sentHead)))
        Line("> %s", Printable(line.data(), line.size()).c_str());
    road->target = RequestTarget(requestLine);
    road->scheme = scheme;
    if (road->pacDownload) {
        Line("* that is the PAC script's download, straight from its server");
        return;
    }
    std::string attempt = road->peer + " " + requestLine;
    trace.round = attempt == trace.lastRequestLine ? trace.round + 1 : 1;
    trace.lastRequestLine = attempt;
    Line("* round %d at %s: %s", trace.round, road->peer.c_str(),
         scheme.empty() ? "no credentials" : ("scheme " + scheme).c_str());
}

/* The schemes of a head's challenge fields of the given name
 * ("Proxy-Authenticate" or "WWW-Authenticate"), in the order offered, read
 * as the library reads them from the masked head. */
std::vector<std::string> OfferedSchemes(const std::string& head, const char* field)
{
    std::vector<std::string> schemes;
    WalkChallenges(
        head.data(), static_cast<int32_t>(head.size()), field,
        [](const ChallengeText* challenge, void* context) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(
                challenge->scheme, static_cast<size_t>(challenge->schemeLength));
            return 1;
        },
        &schemes);
    return schemes;
}

/* "A, B, C". */
std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

/* The answer's head, read for the road's figures and shown masked: a proxy
 * may quote the request's credentials in any of its fields. */
void ShowResponseHead(SocketRoad* road)
{
    const std::vector<std::string> read = HeadLines(road->receivedHead);
    if (read.empty())
        return;
    int major = 0, minor = 0, status = 0;
    if (sscanf(read[0].c_str(), "HTTP/%d.%d %d", &major, &minor, &status) == 3)
        road->status = status;
    for (const std::string& line : read) {
        if (AsciiStartsWithNoCase(line.c_str(), "Content-Length:"))
            road->contentLength = atoll(line.c_str() + strlen("Content-Length:"));
    }
    const std::string shown = Masked(road->receivedHead, road->sentHead);
    const std::vector<std::string> lines = HeadLines(shown);
    if (lines.empty())
        return;
    Line("< %s", Printable(lines[0].data(), lines[0].size()).c_str());
    for (const std::string& line : lines) {
        if (AsciiStartsWithNoCase(line.c_str(), "Content-Length:") ||
            AsciiStartsWithNoCase(line.c_str(), "Transfer-Encoding:") ||
            AsciiStartsWithNoCase(line.c_str(), "Connection:") ||
            AsciiStartsWithNoCase(line.c_str(), "Proxy-Connection:"))
            Line("< %s", Printable(line.data(), line.size()).c_str());
    }
    const std::vector<std::string> offered = OfferedSchemes(shown, "Proxy-Authenticate");
    if (!offered.empty())
        Line("* the proxy offers: %s", Joined(offered).c_str());
    RoadStep step = StepAt(ROAD_ANSWERED, *road);
    step.status = road->status;
    /* The reason phrase: what follows the status code. */
    size_t code = lines[0].find(' ');
    size_t reason = code == std::string::npos ? code : lines[0].find(' ', code + 1);
    step.reason = reason == std::string::npos ? "" : lines[0].substr(reason + 1);
    step.offered = offered.empty() ? OfferedSchemes(shown, "WWW-Authenticate") : offered;
    step.target = road->target;
    step.scheme = road->scheme;
    step.pacDownload = road->pacDownload;
    step.expected = road->contentLength;
    NoteRoadStep(step);
}

/* An answer that ended before it was whole: the peer closed (error 0) or
 * the receive failed. An answer without a length ends when the peer closes. */
void NoteCutAnswer(const SocketRoad& road, int error)
{
    const bool headWhole = road.headReceived;
    if (headWhole &&
        (road.contentLength < 0 || road.bodyReceived >= static_cast<uint64_t>(road.contentLength)))
        return;
    RoadStep step = StepAt(ROAD_CUT, road);
    step.error = error;
    step.headWhole = headWhole;
    step.received = road.bodyReceived;
    step.expected = headWhole ? road.contentLength : -1;
    step.status = road.status;
    step.pacDownload = road.pacDownload;
    NoteRoadStep(step);
}

// Draws over the same screen line with a carriage return and no line feed. It is called for each
// received piece of a body, so the time check comes first and keeps the cost of most quick calls
// low.
void ShowProgress(const SocketRoad& road)
{
    double now = NowMs();
    if (now - trace.progressShownMs < PROGRESS_EVERY_MS)
        return;
    trace.progressShownMs = now;
    double mib = static_cast<double>(road.bodyReceived) / BYTES_PER_MIB;
    // The rate is an average over the time since BeginTrace, connecting and earlier rounds
    // included: 10 MiB at a clock of 4000 ms shows as 2.5 MiB/s. The percentage multiplies before
    // it divides, since whole-number division first would give 0 until the end; 3 MiB of 12 MiB
    // gives 25.
    double rate = now > 0 ? mib / (now / 1000.0) : 0;
    char line[128];
    int width;
    if (road.contentLength > 0)
        width = snprintf(
            line, sizeof line, "%.1f MiB of %.1f MiB  %d%%  %.1f MiB/s", mib,
            static_cast<double>(road.contentLength) / BYTES_PER_MIB,
            static_cast<int>(road.bodyReceived * 100 / static_cast<uint64_t>(road.contentLength)),
            rate);
    else
        width = snprintf(line, sizeof line, "%.1f MiB  %.1f MiB/s", mib, rate);
    /* Pad over a longer line drawn before. */
    fprintf(stderr, "\r%-*s", trace.progressWidth > width ? trace.progressWidth : width, line);
    fflush(stderr);
    // Keeps the widest line drawn so far, which is what ClearProgress has to blank out.
    if (width > trace.progressWidth)
        trace.progressWidth = width;
}

/* The response bytes of one receive: the head until it is whole, then body. */
void TakeReceived(SocketRoad* road, const char* data, size_t length)
{
    road->totalReceived += length;
    if (!road->firstByteSeen) {
        road->firstByteSeen = true;
        Line("* first byte from %s %.1f ms after the request", road->peer.c_str(),
             NowMs() - road->headSentMs);
    }
    // The head is taken byte by byte so that its closing blank line is found even when it is split
    // between two receives. What is left of the piece after that is body: 300 bytes with a head of
    // 200 leave 100. A head that reaches HEAD_LIMIT counts as finished, and the bytes after it
    // count as body.
    while (length > 0 && !road->headReceived) {
        road->receivedHead.append(data, 1);
        data++;
        length--;
        size_t size = road->receivedHead.size();
        if ((size >= 4 && road->receivedHead.compare(size - 4, 4, "\r\n\r\n") == 0) ||
            size >= HEAD_LIMIT) {
            road->headReceived = true;
            ShowResponseHead(road);
        }
    }
    if (length == 0)
        return;
    road->bodyReceived += length;
    if (road->pacDownload) {
        if (road->pacScript.size() + length <= PAC_SCRIPT_LIMIT)
            road->pacScript.append(data, length);
        return;
    }
    // Counts bodies of any status, with whatever transfer framing they carry. The progress line is
    // limited to 2xx, so the body of a 407 round does not draw one.
    trace.bodyBytes += length;
    if (trace.settings.progress && road->status >= 200 && road->status < 300)
        ShowProgress(*road);
}

void ShowPacDownload(const SocketRoad& road)
{
    Line("* PAC script %s: status %d, %llu bytes", trace.settings.pacUrl.c_str(), road.status,
         static_cast<unsigned long long>(road.bodyReceived));
    if (road.status != 200 || trace.settings.pacTarget.empty())
        return;
    /* The library evaluates the same script next; the tool does it too with
     * the library's own evaluator, to name the answer. */
    PacOutcome outcome;
    {
        QuietStandardOutput quiet; /* the library says the same next */
        outcome = EvaluatePac(road.pacScript, trace.settings.pacCallUrl, trace.settings.pacCallHost,
                              PacOverrides());
    }
    RoadStep step = StepAt(ROAD_PAC_ANSWER, road);
    step.returned = outcome.returned;
    step.raw = outcome.raw;
    step.answer = outcome.answer;
    NoteRoadStep(step);
    if (outcome.returned && outcome.raw != outcome.answer)
        Line("* PAC script returned %s", ShownText(outcome.raw, PAC_RETURN_SHOWN).c_str());
    Line("* PAC answer for %s: %s", trace.settings.pacTarget.c_str(),
         !outcome.answer.empty() ? outcome.answer.c_str()
         : outcome.returned      ? "nothing the library can use"
                                 : "(the evaluation failed)");
}

/* A connect that ended: connected (error 0) or not. */
void NoteConnectEnd(const SocketRoad& road, int error)
{
    RoadStep step = StepAt(error == 0 ? ROAD_CONNECTED : ROAD_NOT_CONNECTED, road);
    step.error = error;
    NoteRoadStep(step);
}

/* A non-blocking connect that was started: an attempt of the race, and
 * when it started beside the one before it. */
void ShowAttemptStarted(SocketRoad* road)
{
    RaceTrace& race = trace.race;
    road->pending = true;
    road->startedMs = road->openedMs;
    if (road->attempt == 1)
        Line("* attempt 1: connecting to %s", road->peer.c_str());
    else if (race.lastFailed)
        Line("* attempt %d: connecting to %s, as soon as the one before failed", road->attempt,
             road->peer.c_str());
    else
        Line("* attempt %d: connecting to %s, %.1f ms after attempt %d with no answer yet",
             road->attempt, road->peer.c_str(), road->startedMs - race.lastStartMs,
             road->attempt - 1);
    race.lastStartMs = road->startedMs;
    race.lastFailed = false;
}

void ShowConnect(SOCKET s, const sockaddr* address, int length, int result, double before,
                 int error)
{
    std::lock_guard<std::mutex> guard(trace.lock);
    SocketRoad& road = trace.sockets[s] = SocketRoad();
    road.peer = AddressText(address, length);
    KeepPeer(address, length, &road);
    road.openedMs = NowMs();
    road.connected = result == 0;
    road.attempt = ++trace.race.attempts;
    if (result != 0 && error == WSAEWOULDBLOCK) {
        ShowAttemptStarted(&road);
        return;
    }
    trace.race.lastFailed = result != 0;
    trace.race.lastStartMs = road.openedMs;
    NoteConnectEnd(road, result == 0 ? 0 : error);
    if (result == 0)
        Line("* connected to %s in %.1f ms", road.peer.c_str(), road.openedMs - before);
    else
        Line("* connection to %s refused or failed after %.1f ms (%s, attempt %d)",
             road.peer.c_str(), road.openedMs - before, WinsockErrorText(error).c_str(),
             road.attempt);
}

/* The library reads a pending connect's outcome as the socket's error once
 * the wait says it ended: 0, it connected (and, the first to, is used). */
void ShowAttemptEnded(SOCKET s, int error)
{
    std::lock_guard<std::mutex> guard(trace.lock);
    auto found = trace.sockets.find(s);
    if (found == trace.sockets.end() || !found->second.pending)
        return;
    SocketRoad& road = found->second;
    road.pending = false;
    const double took = NowMs() - road.startedMs;
    NoteConnectEnd(road, error);
    if (error != 0) {
        trace.race.lastFailed = true;
        Line("* connection to %s refused or failed after %.1f ms (%s, attempt %d)",
             road.peer.c_str(), took, WinsockErrorText(error).c_str(), road.attempt);
        return;
    }
    road.connected = true;
    road.openedMs = NowMs();
    trace.race.won = true;
    if (trace.race.attempts == 1)
        Line("* connected to %s in %.1f ms", road.peer.c_str(), took);
    else
        Line("* connected to %s in %.1f ms: attempt %d of %d answered first and is used",
             road.peer.c_str(), took, road.attempt, trace.race.attempts);
}

/* Every connection of the library starts with Winsock's start-up: what it
 * connects to next is a race of its own. */
int WSAAPI WatchedStartup(WORD version, WSADATA* data)
{
    int result = originalStartup(version, data);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.race = RaceTrace();
    return result;
}

int WSAAPI WatchedGetOption(SOCKET s, int level, int name, char* value, int* length)
{
    int result = originalGetOption(s, level, name, value, length);
    KeptError kept;
    if (result == 0 && level == SOL_SOCKET && name == SO_ERROR && value && length &&
        *length >= static_cast<int>(sizeof(int))) {
        int error = 0;
        memcpy(&error, value, sizeof error);
        ShowAttemptEnded(s, error);
    }
    return result;
}

int WSAAPI WatchedConnect(SOCKET s, const sockaddr* address, int length)
{
    double before = NowMs();
    int result = originalConnect(s, address, length);
    // Has to stand before ShowConnect, whose printing may change the last error. The saved value
    // also serves as the error number shown.
    KeptError kept;
    ShowConnect(s, address, length, result, before, kept.error);
    return result;
}

/* The frame exchange's connect; its sends and receives are overlapped and
 * not followed further. */
int WSAAPI WatchedWsaConnect(SOCKET s, const sockaddr* address, int length, LPWSABUF callerData,
                             LPWSABUF calleeData, LPQOS socketQos, LPQOS groupQos)
{
    double before = NowMs();
    int result =
        originalWsaConnect(s, address, length, callerData, calleeData, socketQos, groupQos);
    KeptError kept;
    ShowConnect(s, address, length, result, before, kept.error);
    return result;
}

int WSAAPI WatchedSend(SOCKET s, const char* data, int length, int flags)
{
    int sent = originalSend(s, data, length, flags);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    SocketRoad& road = trace.sockets[s];
    if (sent <= 0) {
        Line("* send to %s failed (%s)", road.peer.c_str(), WinsockErrorText(kept.error).c_str());
        RoadStep step = StepAt(ROAD_SEND_FAILED, road);
        step.error = kept.error;
        NoteRoadStep(step);
        return sent;
    }
    if (road.answering) { /* a new request on a kept connection */
        SocketRoad next;
        next.peer = road.peer;
        next.connected = road.connected;
        next.openedMs = road.openedMs;
        next.totalReceived = road.totalReceived;
        next.address = road.address;
        next.port = road.port;
        road = next;
    }
    size_t used = 0;
    while (used < static_cast<size_t>(sent) && !road.headSent) {
        road.sentHead += data[used++];
        size_t size = road.sentHead.size();
        if ((size >= 4 && road.sentHead.compare(size - 4, 4, "\r\n\r\n") == 0) ||
            size >= HEAD_LIMIT) {
            road.headSent = true;
            road.headSentMs = NowMs();
            ShowRequestHead(&road);
        }
    }
    road.bodySent += static_cast<size_t>(sent) - used;
    return sent;
}

int WSAAPI WatchedRecv(SOCKET s, char* data, int length, int flags)
{
    int got = originalRecv(s, data, length, flags);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    SocketRoad& road = trace.sockets[s];
    if (!road.answering) {
        road.answering = true;
        if (road.bodySent > 0)
            Line("> (%llu bytes of body sent)", static_cast<unsigned long long>(road.bodySent));
    }
    if (got > 0)
        TakeReceived(&road, data, static_cast<size_t>(got));
    else if (got == 0)
        Line("* %s closed its side", road.peer.c_str());
    else if (kept.error != WSAEWOULDBLOCK) /* "nothing yet" on a non-blocking socket */
        Line("* receive from %s failed (%s)", road.peer.c_str(),
             WinsockErrorText(kept.error).c_str());
    if (got == 0 || (got < 0 && kept.error != WSAEWOULDBLOCK))
        NoteCutAnswer(road, got == 0 ? 0 : kept.error);
    return got;
}

int WSAAPI WatchedClose(SOCKET s)
{
    int result = originalClose(s);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    auto found = trace.sockets.find(s);
    if (found == trace.sockets.end())
        return result;
    const SocketRoad& road = found->second;
    if (road.pending)
        Line("* attempt %d to %s given up after %.1f ms: %s", road.attempt, road.peer.c_str(),
             NowMs() - road.startedMs,
             trace.race.won ? "another address answered first" : "no answer");
    if (road.pending && !trace.race.won) /* the race's last wait passed in silence */
        NoteConnectEnd(road, WSAETIMEDOUT);
    if (road.pacDownload)
        ShowPacDownload(road);
    if (road.connected)
        Line("* closed %s: %llu bytes received in %.1f ms", road.peer.c_str(),
             static_cast<unsigned long long>(road.totalReceived), NowMs() - road.openedMs);
    trace.sockets.erase(found);
    return result;
}

/* A wait that ended without data, on the first socket waited for. */
void NoteSilence(const fd_set* watched, long seconds)
{
    std::lock_guard<std::mutex> guard(trace.lock);
    auto found = watched && watched->fd_count > 0 ? trace.sockets.find(watched->fd_array[0])
                                                  : trace.sockets.end();
    RoadStep step =
        StepAt(ROAD_SILENT, found != trace.sockets.end() ? found->second : SocketRoad());
    step.seconds = seconds;
    NoteRoadStep(step);
}

int WSAAPI WatchedSelect(int count, fd_set* readable, fd_set* writable, fd_set* failed,
                         const timeval* wait)
{
    int result = originalSelect(count, readable, writable, failed, wait);
    KeptError kept;
    if (result == 0 && wait && writable) { /* the wait of a connect race */
        Line("* no attempt answered within %ld ms",
             static_cast<long>(wait->tv_sec * 1000 + wait->tv_usec / 1000));
    } else if (result == 0 && wait) {
        Line("* no data within %ld s", static_cast<long>(wait->tv_sec));
        NoteSilence(readable ? readable : writable, static_cast<long>(wait->tv_sec));
    } else if (result < 0) {
        Line("* waiting for data failed (%s)", WinsockErrorText(kept.error).c_str());
    }
    return result;
}

// Passes the call straight through and prints nothing. With no work after the original call there
// is no last error to keep.
int WSAAPI WatchedIoctl(SOCKET s, long command, u_long* argument)
{
    return originalIoctl(s, command, argument);
}

hostent* WSAAPI WatchedResolve(const char* name)
{
    hostent* entry = originalResolve(name);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    RoadStep step;
    step.name = name ? name : "";
    if (entry && entry->h_addrtype == AF_INET && entry->h_addr_list[0]) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        char text[16];
        snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        step.kind = ROAD_RESOLVED;
        step.address = text;
        Line("* resolved %s: %s", step.name.c_str(), text);
    } else {
        step.kind = ROAD_NOT_RESOLVED;
        step.error = kept.error;
        Line("* resolving %s failed (%s)", step.name.c_str(), WinsockErrorText(kept.error).c_str());
    }
    NoteRoadStep(step);
    return entry;
}

int WSAAPI WatchedAddressInfo(const char* name, const char* service, const addrinfo* hints,
                              addrinfo** answers)
{
    int result = originalAddressInfo(name, service, hints, answers);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    RoadStep step;
    step.name = name ? name : "";
    if (result != 0 || !answers) {
        Line("* looking up every address of %s failed (%s)", step.name.c_str(),
             WinsockErrorText(result).c_str());
        step.kind = ROAD_NOT_RESOLVED;
        step.error = result; /* getaddrinfo gives its error, not the thread's */
        NoteRoadStep(step);
        return result;
    }
    std::string found;
    step.kind = ROAD_RESOLVED;
    for (const addrinfo* at = *answers; at; at = at->ai_next) {
        step.address = AddressText(at->ai_addr, static_cast<int>(at->ai_addrlen), false);
        NoteRoadStep(step);
        found += (found.empty() ? "" : ", ") + step.address;
    }
    Line("* every address of %s: %s", step.name.c_str(), found.c_str());
    return result;
}

SECURITY_STATUS SEC_ENTRY WatchedAcquire(SEC_CHAR* principal, SEC_CHAR* package, unsigned long use,
                                         void* logonId, void* authData, SEC_GET_KEY_FN getKey,
                                         void* getKeyArgument, PCredHandle credential,
                                         PTimeStamp expiry)
{
    const unsigned long passed = bridgeWine ? WineCredentialUse(use) : use;
    SECURITY_STATUS status = originalAcquire(principal, package, passed, logonId, authData, getKey,
                                             getKeyArgument, credential, expiry);
    KeptError kept;
    if (passed != use)
        Line("* (Wine) credentials asked for outbound use only: Wine's packages refuse both");
    Line("* SSPI credentials of package %s (%s): 0x%08lX", package ? package : "?",
         authData ? "user given" : "the logged-on user", static_cast<unsigned long>(status));
    return status;
}

// Adds up the sizes of the token buffers. The upper bits of BufferType hold attributes such as
// read-only, so they are masked off before the comparison. No descriptor at all, as on the first
// call of a handshake, gives 0.
unsigned long TokenBytes(const PSecBufferDesc buffers)
{
    if (!buffers)
        return 0;
    unsigned long bytes = 0;
    for (unsigned long i = 0; i < buffers->cBuffers; i++)
        if ((buffers->pBuffers[i].BufferType & ~SECBUFFER_ATTRMASK) == SECBUFFER_TOKEN)
            bytes += buffers->pBuffers[i].cbBuffer;
    return bytes;
}

SECURITY_STATUS SEC_ENTRY WatchedInitialize(PCredHandle credential, PCtxtHandle context,
                                            SEC_CHAR* target, unsigned long wanted,
                                            unsigned long reserved1, unsigned long representation,
                                            PSecBufferDesc input, unsigned long reserved2,
                                            PCtxtHandle newContext, PSecBufferDesc output,
                                            unsigned long* attributes, PTimeStamp expiry)
{
    /* The library gives a token in the room back with FreeContextBuffer,
     * which frees it under Wine as any of its own. */
    WineTokenRoom room = {wanted, nullptr, nullptr};
    if (bridgeWine)
        room = GiveTokenRoom(wanted, output);
    SECURITY_STATUS status = originalInitialize(credential, context, target, room.requirements,
                                                reserved1, representation, input, reserved2,
                                                newContext, output, attributes, expiry);
    SettleTokenRoom(room, status);
    KeptError kept;
    Line("* SSPI token for %s: %lu bytes in, %lu bytes out, 0x%08lX", target ? target : "?",
         TokenBytes(input), status >= 0 ? TokenBytes(output) : 0,
         static_cast<unsigned long>(status));
    return status;
}

/* A library that reports in UTF-16 (today's) and one that reports the bytes
 * of its Windows-1251 texts (an older one) are both shown right. */
BOOL WINAPI WatchedReport(HANDLE log, WORD type, WORD category, DWORD id, PSID sid, WORD count,
                          DWORD dataSize, LPCSTR* strings, LPVOID data)
{
    BOOL reported = originalReport(log, type, category, id, sid, count, dataSize, strings, data);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    TracedEvent event;
    event.type = type;
    event.eventId = id;
    // Only the first insertion string is kept; a report without strings is recorded with an empty
    // text. The event is stored even if writing it to the log failed.
    event.text = count > 0 && strings && strings[0] ? strings[0] : "";
    event.utf8 = Utf8FromCp1251(event.text);
    trace.events.push_back(event);
    return reported;
}

// Takes a terminated string; the length -1 makes the size include the terminator. So 0 (failure)
// and 1 (empty text) both give "". For L"ab" the call reports 3 bytes, and the final resize cuts
// the terminator off to leave 2.
std::string BytesFromWide(UINT codePage, const wchar_t* wide)
{
    int bytes = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return "";
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, wide, -1, &text[0], bytes, nullptr, nullptr);
    text.resize(static_cast<size_t>(bytes) - 1);
    return text;
}

BOOL WINAPI WatchedReportWide(HANDLE log, WORD type, WORD category, DWORD id, PSID sid, WORD count,
                              DWORD dataSize, LPCWSTR* strings, LPVOID data)
{
    BOOL reported =
        originalReportWide(log, type, category, id, sid, count, dataSize, strings, data);
    KeptError kept;
    std::lock_guard<std::mutex> guard(trace.lock);
    TracedEvent event;
    event.type = type;
    event.eventId = id;
    const wchar_t* text = count > 0 && strings && strings[0] ? strings[0] : L"";
    event.text = BytesFromWide(CP_LIBRARY, text);
    event.utf8 = BytesFromWide(CP_UTF8, text);
    trace.events.push_back(event);
    return reported;
}

template <typename T>
void Watch(HMODULE dll, const char* from, const char* name, T wrapper, T* original,
           std::vector<std::string>* missing)
{
    void* previous = nullptr;
    if (PatchImport(dll, from, name, reinterpret_cast<void*>(wrapper), &previous))
        *original = reinterpret_cast<T>(previous);
    else
        missing->push_back(name);
}

} // namespace

std::vector<std::string> WatchLibrary(HMODULE dll, bool bridgeWineSspi)
{
    bridgeWine = bridgeWineSspi;
    std::vector<std::string> missing;
    Watch(dll, "ws2_32.dll", "connect", &WatchedConnect, &originalConnect, &missing);
    Watch(dll, "ws2_32.dll", "WSAConnect", &WatchedWsaConnect, &originalWsaConnect, &missing);
    Watch(dll, "ws2_32.dll", "send", &WatchedSend, &originalSend, &missing);
    Watch(dll, "ws2_32.dll", "recv", &WatchedRecv, &originalRecv, &missing);
    Watch(dll, "ws2_32.dll", "closesocket", &WatchedClose, &originalClose, &missing);
    Watch(dll, "ws2_32.dll", "select", &WatchedSelect, &originalSelect, &missing);
    Watch(dll, "ws2_32.dll", "ioctlsocket", &WatchedIoctl, &originalIoctl, &missing);
    Watch(dll, "ws2_32.dll", "gethostbyname", &WatchedResolve, &originalResolve, &missing);
    Watch(dll, "ws2_32.dll", "getaddrinfo", &WatchedAddressInfo, &originalAddressInfo, &missing);
    Watch(dll, "ws2_32.dll", "getsockopt", &WatchedGetOption, &originalGetOption, &missing);
    Watch(dll, "ws2_32.dll", "WSAStartup", &WatchedStartup, &originalStartup, &missing);
    Watch(dll, "secur32.dll", "AcquireCredentialsHandleA", &WatchedAcquire, &originalAcquire,
          &missing);
    Watch(dll, "secur32.dll", "InitializeSecurityContextA", &WatchedInitialize, &originalInitialize,
          &missing);
    /* The library imports one of the two writers; only a missing pair is
     * worth naming. */
    std::vector<std::string> reports;
    Watch(dll, "advapi32.dll", "ReportEventA", &WatchedReport, &originalReport, &reports);
    Watch(dll, "advapi32.dll", "ReportEventW", &WatchedReportWide, &originalReportWide, &reports);
    if (reports.size() == 2)
        missing.push_back("ReportEventA/ReportEventW");
    return missing;
}

void BeginTrace(const TraceSettings& settings)
{
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.settings = settings;
    QueryPerformanceFrequency(&trace.frequency);
    QueryPerformanceCounter(&trace.start);
    trace.sockets.clear();
    trace.events.clear();
    ClearRoad();
    trace.bodyBytes = 0;
    trace.lastRequestLine.clear();
    trace.round = 0;
    trace.progressShownMs = -PROGRESS_EVERY_MS;
    trace.race = RaceTrace();
}

void EndTrace()
{
    std::lock_guard<std::mutex> guard(trace.lock);
    // Needed here on its own, because Line clears the progress line only in verbose mode. Without
    // it a quiet run with progress would leave the line on screen.
    ClearProgress();
    for (const TracedEvent& e : trace.events)
        Line("* event log, %s 0x%08lX: %s", EventTypeName(e.type),
             static_cast<unsigned long>(e.eventId), e.utf8.c_str());
    if (trace.events.empty())
        Line("* event log: nothing written");
}

// Gives a reference to the live list, without the lock. Read it after the library call is over and
// before the next BeginTrace, which empties it. EndTrace leaves it filled.
const std::vector<TracedEvent>& TracedEvents()
{
    return trace.events;
}

// Also read without the lock, and kept after EndTrace until the next BeginTrace sets it to 0.
uint64_t TracedBodyBytes()
{
    return trace.bodyBytes;
}

// The way in for the rest of the tool; it shares the clock and the verbose check with the
// wrappers' own lines, so both kinds appear in one sequence.
void TraceLine(const char* format, ...)
{
    va_list items;
    va_start(items, format);
    VTraceLine(format, items);
    va_end(items);
}
