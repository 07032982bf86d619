// peers: transport
// The exchange engine against the scripted peer (canned answers chosen by the
// request path) and against nginx, with some Winsock calls wrapped where a
// peer cannot provoke the failure.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <windows.h>
#include <winsock2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/Messages.h"
#include "DLL/Connector.h"
#include "ErrorTextRule.h"
#include "PeerFiles.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/HttpExchange.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

const char LOOPBACK[] = "127.0.0.1";
const int SCRIPTED_PORT = 23200;
const int NGINX_PORT = 23201;
const int REFUSED_PORT = 23209;
const uint32_t CAPACITY = 1025;

/* ---- expected texts ---- */

/* The message of an answer-carrying failure over the held response bytes. */
std::string AnswerMessage(const char* format, const std::string& held, int status = -1,
                          uint32_t capacity = CAPACITY)
{
    const std::string message =
        status < 0 ? Format(format, (int)held.size()) : Format(format, status, (int)held.size());
    return ByRule(message, Base64(held), capacity);
}

/* ---- requests to the scripted peer ---- */

std::string Get(const std::string& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

/* A request that makes the scripted peer send answer exactly, pausing at the
 * offsets so that the pieces arrive in separate receives. */
std::string Canned(const std::string& answer, const std::string& split = "", bool keep = false)
{
    std::string target = "/raw?data=" + PercentEncode(answer);
    if (!split.empty())
        target += "&split=" + split;
    if (keep)
        target += "&keep=1";
    return Get(target);
}

/* Byte i of the scripted peer's pattern bodies. */
unsigned char PatternByte(uint64_t i)
{
    const uint64_t k = i % 65521;
    return static_cast<unsigned char>((k * 131 + ((k * k) >> 7) + 17) & 0xFF);
}

/* The first mismatch of data against the pattern, or -1. */
int64_t PatternMismatch(const unsigned char* data, uint64_t length)
{
    for (uint64_t i = 0; i < length; i++)
        if (data[i] != PatternByte(i))
            return static_cast<int64_t>(i);
    return -1;
}

std::string TempPath(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

/* ---- running one exchange ---- */

struct Call {
    std::string request;
    const char* host = LOOPBACK;
    int32_t port = SCRIPTED_PORT;
    bool wantResponse = true;
    const char* fileName = nullptr;
    ExchangeState* state = nullptr;
    bool wantChallenges = false;
    uint32_t capacity = CAPACITY;
};

struct Outcome {
    int result = -1;
    ByteBuffer response = {0, nullptr};
    ChallengeList* challenges = nullptr;
    std::string message;
    std::string untouched; /* the buffer bytes behind capacity, for overrun checks */

    std::string Body() const
    {
        return response.data ? std::string((const char*)response.data, response.length) : "";
    }
    ~Outcome()
    {
        FreeByteBuffer(&response);
        FreeChallengeList(challenges);
    }
};

const size_t GUARD = 64;

void Exchange(const Call& call, Outcome* out)
{
    Orvisto connector;
    std::vector<char> text(call.capacity + GUARD, '\x5A');
    memset(text.data(), 0, call.capacity);
    ByteBuffer request = {static_cast<uint32_t>(call.request.size()),
                          reinterpret_cast<unsigned char*>(const_cast<char*>(call.request.data()))};
    out->result = HttpExchange(connector,
                               {call.host,
                                call.port,
                                &request,
                                {call.wantResponse ? &out->response : nullptr, call.fileName}},
                               call.state, call.wantChallenges ? &out->challenges : nullptr,
                               {text.data(), call.capacity});
    out->message.assign(text.data(), strnlen(text.data(), call.capacity));
    out->untouched.assign(text.data() + call.capacity, GUARD);
}

std::vector<std::string> ChallengeNames(const ChallengeList* list)
{
    std::vector<std::string> names;
    for (int i = 0; list && i < CHALLENGE_SLOTS; i++)
        if (list->schemeName[i])
            names.push_back(list->schemeName[i]);
    return names;
}

/* ---- canned answers ---- */

enum Judged {
    AS_OK,         /* result 0, the body as given */
    AS_NO_DATA,    /* 1, "(відсутні дані)" */
    AS_BAD_STATUS, /* 1, "HTTP-статус" and the answer */
    AS_AUTH,       /* 2, the authentication message and the answer */
    AS_NO_STATUS,  /* 1, "(відсутній HTTP-статус)" and the answer */
    AS_INCOMPLETE, /* 1, "(неповна відповідь)" and the answer */
    AS_BAD_CHUNK,  /* 1, "(невірний розмір блоку даних)" */
    AS_BAD_LENGTH  /* 1, "(невірна довжина даних)" */
};

struct AnswerCase {
    const char* name;
    std::string answer; /* the bytes the peer sends, then it closes */
    std::string split;  /* offsets of separate pieces */
    Judged judged;
    std::string body; /* AS_OK: the body handed over */
    int status;       /* AS_BAD_STATUS: the status in the message */
    std::string held; /* the response as held, when it is not the answer itself */
};

const std::string CHUNKED_HEAD = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::vector<AnswerCase> AnswerCases()
{
    return {
        {"200 with Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "", AS_OK,
         "hello", 0, ""},
        {"200 with the head in pieces", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
         "3,20,37,38,41", AS_OK, "hello world", 0, ""},
        {"206 is a success", "HTTP/1.1 206 Partial\r\nContent-Length: 2\r\n\r\nab", "", AS_OK, "ab",
         0, ""},
        {"bytes beyond Content-Length stay in the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", "", AS_OK, "helloEXTRA", 0, ""},
        {"close-delimited body", "HTTP/1.0 200 OK\r\n\r\nuntil the close", "10,25", AS_OK,
         "until the close", 0, ""},
        {"X-Content-Length is no length", "HTTP/1.0 200 OK\r\nX-Content-Length: 2\r\n\r\nabcdef",
         "", AS_OK, "abcdef", 0, ""},
        {"chunked, cut inside size lines, data and line ends",
         CHUNKED_HEAD + "5\r\nhello\r\n1;ext=1\r\n \r\n6\r\nworld!\r\n0\r\n\r\n",
         "47,50,53,55,62,64,66,72,77", AS_OK, "hello world!", 0, ""},
        {"chunked with a trailer field", CHUNKED_HEAD + "3\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n", "",
         AS_OK, "abc", 0, ""},
        {"chunked wins over Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "a\r\n0123456789\r\n0\r\n\r\n",
         "", AS_OK, "0123456789", 0, ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", "", AS_NO_DATA, "", 0, ""},
        {"200 with Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "",
         AS_NO_DATA, "", 0, ""},
        {"200 without a blank line", "HTTP/1.0 200 OK\r\nServer: x\r\n", "", AS_NO_DATA, "", 0, ""},
        {"302 is not followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:23200/conn\r\nContent-Length: 0\r\n\r\n",
         "", AS_BAD_STATUS, "", 302, ""},
        {"207 is no success", "HTTP/1.1 207 Multi\r\nContent-Length: 1\r\n\r\nx", "", AS_BAD_STATUS,
         "", 207, ""},
        {"199 is no success", "HTTP/1.1 199 Odd\r\nContent-Length: 1\r\n\r\nx", "", AS_BAD_STATUS,
         "", 199, ""},
        {"500 with a body", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail", "", AS_BAD_STATUS,
         "", 500, ""},
        {"401 from a server",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\n"
         "Content-Length: 0\r\n\r\n",
         "", AS_AUTH, "", 0, ""},
        {"no status line", "hello there\r\n\r\nbody", "", AS_NO_STATUS, "", 0, ""},
        {"Content-Length body cut by the close",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", "", AS_INCOMPLETE, "", 0, ""},
        {"Content-Length error body cut by the close",
         "HTTP/1.1 500 Oops\r\nContent-Length: 9\r\n\r\nfai", "", AS_INCOMPLETE, "", 0, ""},
        {"chunked body cut before its last chunk", CHUNKED_HEAD + "5\r\nhello\r\n", "",
         AS_INCOMPLETE, "", 0, CHUNKED_HEAD + "hello"},
        {"chunk size without a digit", CHUNKED_HEAD + "zz\r\nhello\r\n0\r\n\r\n", "", AS_BAD_CHUNK,
         "", 0, ""},
        {"chunk size of nine significant digits", CHUNKED_HEAD + "100000005\r\nhello\r\n0\r\n\r\n",
         "", AS_BAD_CHUNK, "", 0, ""},
        {"chunk size with leading zeros", CHUNKED_HEAD + "000000005\r\nhello\r\n0\r\n\r\n", "",
         AS_OK, "hello", 0, ""},
        {"chunk size followed by junk", CHUNKED_HEAD + "5 junk\r\nhello\r\n0\r\n\r\n", "",
         AS_BAD_CHUNK, "", 0, ""},
        {"empty chunk-size line", CHUNKED_HEAD + "\r\nhello\r\n0\r\n\r\n", "", AS_BAD_CHUNK, "", 0,
         ""},
        {"negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", "",
         AS_BAD_LENGTH, "", 0, ""},
        {"unreadable Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", "",
         AS_BAD_LENGTH, "", 0, ""},
        {"Content-Length no buffer holds",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"
         "0123456789",
         "", AS_BAD_LENGTH, "", 0, ""},
        {"Content-Length with leading zeros",
         "HTTP/1.1 200 OK\r\nContent-Length: 000000000005\r\n\r\nhello", "", AS_OK, "hello", 0, ""},
    };
}

std::string ExpectedMessage(const AnswerCase& c)
{
    const std::string& held = c.held.empty() ? c.answer : c.held;
    switch (c.judged) {
    case AS_OK:
        return "";
    case AS_NO_DATA:
        return MSG_NO_DATA;
    case AS_BAD_STATUS:
        return AnswerMessage(MSG_BAD_STATUS, held, c.status);
    case AS_AUTH:
        return AnswerMessage(MSG_AUTH_DEMANDED, held);
    case AS_NO_STATUS:
        return AnswerMessage(MSG_NO_STATUS, held);
    case AS_INCOMPLETE:
        return AnswerMessage(MSG_INCOMPLETE, held);
    case AS_BAD_CHUNK:
        return MSG_BAD_CHUNK_SIZE;
    case AS_BAD_LENGTH:
        return MSG_BAD_CONTENT_LENGTH;
    }
    return "?";
}

int ExpectedResult(Judged judged)
{
    return judged == AS_OK ? RESULT_OK : judged == AS_AUTH ? RESULT_AUTH_FAILED : RESULT_FAILED;
}

/* ---- wrapped Winsock calls ---- */

/* Puts replacement in place of function in this program's imports for the
 * lifetime of the object. */
class ScopedImport {
public:
    ScopedImport(const char* function, void* replacement, void** original) : function_(function)
    {
        patched_ =
            PatchImport(GetModuleHandle(nullptr), "ws2_32.dll", function, replacement, &original_);
        *original = original_;
    }
    ~ScopedImport()
    {
        if (patched_)
            PatchImport(GetModuleHandle(nullptr), "ws2_32.dll", function_, original_, nullptr);
    }
    bool Patched() const { return patched_; }

private:
    const char* function_;
    void* original_ = nullptr;
    bool patched_ = false;
};

typedef int(WINAPI* SendFn)(SOCKET, const char*, int, int);
typedef int(WINAPI* RecvFn)(SOCKET, char*, int, int);
typedef int(WINAPI* SelectFn)(int, fd_set*, fd_set*, fd_set*, const timeval*);
typedef int(WINAPI* StartupFn)(WORD, LPWSADATA);
typedef SOCKET(WINAPI* SocketFn)(int, int, int);
typedef hostent*(WINAPI* LookupFn)(const char*);
typedef int(WINAPI* ConnectFn)(SOCKET, const sockaddr*, int);

SendFn g_send;
int g_sendCalls;
const int SEND_PIECE = 7;

int WINAPI SendSevenBytes(SOCKET s, const char* data, int length, int flags)
{
    g_sendCalls++;
    return g_send(s, data, length < SEND_PIECE ? length : SEND_PIECE, flags);
}

int WINAPI SendFails(SOCKET, const char*, int, int)
{
    WSASetLastError(WSAECONNRESET);
    return SOCKET_ERROR;
}

RecvFn g_recv;
int WINAPI RecvFails(SOCKET, char*, int, int)
{
    WSASetLastError(WSAECONNABORTED);
    return SOCKET_ERROR;
}

SelectFn g_select;
long g_waitSeconds;
long g_waitMicroseconds;
const long SHORT_WAIT_MICROSECONDS = 300000;

/* Notes the wait the library asked for and waits a fraction of it. */
int WINAPI SelectShortWait(int n, fd_set* r, fd_set* w, fd_set* e, const timeval* wait)
{
    g_waitSeconds = wait ? wait->tv_sec : -1;
    g_waitMicroseconds = wait ? wait->tv_usec : -1;
    timeval shorter = {0, SHORT_WAIT_MICROSECONDS};
    return g_select(n, r, w, e, &shorter);
}

StartupFn g_startup;
WORD g_startupVersion;
int g_startups;
int WINAPI StartupRecorded(WORD version, LPWSADATA data)
{
    g_startupVersion = version;
    g_startups++;
    return g_startup(version, data);
}
int WINAPI StartupFails(WORD, LPWSADATA)
{
    return WSAVERNOTSUPPORTED;
}

SocketFn g_socket;
SOCKET WINAPI SocketFails(int, int, int)
{
    WSASetLastError(WSAEMFILE);
    return INVALID_SOCKET;
}

LookupFn g_lookup;
std::vector<std::string> g_lookups;
/* Never asks a resolver: names other than localhost are unknown. */
hostent* WINAPI LookupOffline(const char* name)
{
    g_lookups.push_back(name ? name : "(null)");
    if (name && strcmp(name, "localhost") == 0)
        return g_lookup(name);
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
}

ConnectFn g_connect;
sockaddr_in g_connectTarget;
/* Records the destination and refuses, so that no packet leaves loopback. */
int WINAPI ConnectRefusedOffline(SOCKET, const sockaddr* address, int length)
{
    if (length >= static_cast<int>(sizeof g_connectTarget))
        memcpy(&g_connectTarget, address, sizeof g_connectTarget);
    WSASetLastError(WSAECONNREFUSED);
    return SOCKET_ERROR;
}

} // namespace

/* ---- the tests ---- */

TEST(HttpExchange, CannedAnswers)
{
    for (const AnswerCase& c : AnswerCases()) {
        SCOPED_TRACE(c.name);
        Call call;
        call.request = Canned(c.answer, c.split);
        Outcome out;
        Exchange(call, &out);
        EXPECT_EQ(ExpectedResult(c.judged), out.result);
        EXPECT_EQ(ExpectedMessage(c), out.message);
        if (c.judged == AS_OK) {
            EXPECT_EQ(c.body, out.Body());
        } else {
            EXPECT_EQ(nullptr, out.response.data) << "no partly filled response";
        }
        EXPECT_EQ(std::string(GUARD, '\x5A'), out.untouched);
    }
}

TEST(HttpExchange, CloseWithoutAnswerHasNoAnswerText)
{
    Call call;
    call.request = Get("/close");
    Outcome out;
    Exchange(call, &out);
    EXPECT_EQ(RESULT_FAILED, out.result);
    EXPECT_EQ(Format(MSG_NO_STATUS, 0), out.message);
}

TEST(HttpExchange, AuthenticationDemandsDeliverChallenges)
{
    const std::string answer = "HTTP/1.1 407 \r\n"
                               "Proxy-Authenticate: Basic realm=\"t\"\r\n"
                               "Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n"
                               "X-Note: Proxy-Authenticate: Negotiate\r\n"
                               "Content-Length: 0\r\n\r\n";
    Call call;
    call.request = Canned(answer);
    call.wantChallenges = true;
    Outcome out;
    Exchange(call, &out);
    EXPECT_EQ(RESULT_AUTH_FAILED, out.result);
    EXPECT_EQ(AnswerMessage(MSG_AUTH_DEMANDED, answer), out.message);
    EXPECT_EQ((std::vector<std::string>{"Basic", "NTLM"}), ChallengeNames(out.challenges));

    // Without an ErrorText or a challenge reference the result is the same.
    Orvisto connector;
    ByteBuffer request = {static_cast<uint32_t>(call.request.size()),
                          reinterpret_cast<unsigned char*>(call.request.data())};
    EXPECT_EQ(RESULT_AUTH_FAILED,
              HttpExchange(connector, {LOOPBACK, SCRIPTED_PORT, &request, {nullptr, nullptr}},
                           nullptr, nullptr, {nullptr, 0}));
}

TEST(HttpExchange, MessagesFollowTheErrorTextRule)
{
    const std::string answer = "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail";
    const std::string message = Format(MSG_BAD_STATUS, 500, (int)answer.size());
    const uint32_t capacities[] = {0,
                                   3,
                                   4,
                                   5,
                                   20,
                                   (uint32_t)message.size() + 3,
                                   (uint32_t)message.size() + 4,
                                   (uint32_t)message.size() + 8,
                                   (uint32_t)message.size() + 9,
                                   (uint32_t)(message.size() + Base64(answer).size() + 3),
                                   (uint32_t)(message.size() + Base64(answer).size() + 4)};
    for (uint32_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        Call call;
        call.request = Canned(answer);
        call.capacity = capacity;
        Outcome out;
        Exchange(call, &out);
        EXPECT_EQ(RESULT_FAILED, out.result);
        EXPECT_EQ(AnswerMessage(MSG_BAD_STATUS, answer, 500, capacity), out.message);
        EXPECT_EQ(std::string(GUARD, '\x5A'), out.untouched);
    }
}

TEST(HttpExchange, LargeErrorAnswerIsCutAtTheEndOfTheBuffer)
{
    const int size = 3 * 1024 * 1024 + 1;
    Call call;
    call.request = Get(Format("/big?size=%d&status=503&piece=30000", size));
    Outcome out;
    Exchange(call, &out);
    std::string held = Format("HTTP/1.1 503 Pattern\r\nContent-Length: %d\r\n\r\n", size);
    for (int i = 0; i < size; i++)
        held += (char)PatternByte(i);
    EXPECT_EQ(RESULT_FAILED, out.result);
    EXPECT_EQ(AnswerMessage(MSG_BAD_STATUS, held, 503), out.message);
    EXPECT_EQ(CAPACITY - 1, out.message.size());
}

TEST(HttpExchange, LargeBodiesInAwkwardPieces)
{
    struct {
        const char* name;
        int size;
        bool chunked;
        int piece;
    } cases[] = {
        {"Content-Length, small pieces", 3 * 1024 * 1024 + 7, false, 1000},
        {"Content-Length, large pieces", 8 * 1024 * 1024 - 3, false, 200000},
        {"chunked, small chunks", 3 * 1024 * 1024 + 11, true, 700},
        {"chunked, large chunks", 6 * 1024 * 1024 + 1, true, 90000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        call.request =
            Get(Format("/big?size=%d&chunked=%d&piece=%d", c.size, c.chunked ? 1 : 0, c.piece));
        Outcome out;
        Exchange(call, &out);
        ASSERT_EQ(RESULT_OK, out.result) << out.message;
        ASSERT_EQ((uint32_t)c.size, out.response.length);
        EXPECT_EQ(-1, PatternMismatch(out.response.data, out.response.length));
    }
}

TEST(HttpExchange, SendsTheRequestWholeThroughShortSends)
{
    std::string body;
    for (int i = 0; i < 3000; i++)
        body += (char)('a' + i % 26);
    const std::string request = Format("POST /echo?linger=1500 HTTP/1.1\r\nHost: x\r\n"
                                       "Content-Length: %d\r\n\r\n",
                                       (int)body.size()) +
                                body + "\r\n";
    ScopedImport wrap("send", reinterpret_cast<void*>(SendSevenBytes),
                      reinterpret_cast<void**>(&g_send));
    ASSERT_TRUE(wrap.Patched());
    g_sendCalls = 0;
    Call call;
    call.request = request;
    Outcome out;
    Exchange(call, &out);
    ASSERT_EQ(RESULT_OK, out.result) << out.message;
    EXPECT_EQ(request, out.Body());
    EXPECT_EQ((int)((request.size() + SEND_PIECE - 1) / SEND_PIECE), g_sendCalls);
}

TEST(HttpExchange, SocketFailuresAndTheirMessages)
{
    struct {
        const char* name;
        const char* function;
        void* replacement;
        void** original;
        std::string request;
        std::string message;
    } cases[] = {
        {"start-up", "WSAStartup", (void*)StartupFails, (void**)&g_startup, Get("/conn"),
         Format(MSG_SOCKET_STARTUP, WSAVERNOTSUPPORTED)},
        {"socket", "socket", (void*)SocketFails, (void**)&g_socket, Get("/conn"),
         Format(MSG_SOCKET_OPEN, WSAEMFILE)},
        {"send", "send", (void*)SendFails, (void**)&g_send, Get("/conn"),
         Format(MSG_SEND, WSAECONNRESET)},
        {"receive", "recv", (void*)RecvFails, (void**)&g_recv, Get("/conn"),
         Format(MSG_RECEIVE, WSAECONNABORTED)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImport wrap(c.function, c.replacement, c.original);
        ASSERT_TRUE(wrap.Patched());
        Call call;
        call.request = c.request;
        Outcome out;
        Exchange(call, &out);
        EXPECT_EQ(RESULT_FAILED, out.result);
        EXPECT_EQ(c.message, out.message);
    }
}

TEST(HttpExchange, SilentPeerEndsWithTheWaitMessage)
{
    // The peer sends a response with no length and keeps the connection: it
    // is never complete, however much of it is held.
    ScopedImport wrap("select", reinterpret_cast<void*>(SelectShortWait),
                      reinterpret_cast<void**>(&g_select));
    ASSERT_TRUE(wrap.Patched());
    Call call;
    call.request = Get("/hold?body=everything");
    Outcome out;
    Exchange(call, &out);
    EXPECT_EQ(RESULT_FAILED, out.result);
    EXPECT_EQ(0, strncmp(out.message.c_str(), MSG_WAIT, strlen(MSG_WAIT) - 2)) << out.message;
    EXPECT_EQ(60, g_waitSeconds);
    EXPECT_EQ(0, g_waitMicroseconds);
}

TEST(HttpExchange, HostsPortsAndAddresses)
{
    ScopedImport startup("WSAStartup", reinterpret_cast<void*>(StartupRecorded),
                         reinterpret_cast<void**>(&g_startup));
    ScopedImport lookup("gethostbyname", reinterpret_cast<void*>(LookupOffline),
                        reinterpret_cast<void**>(&g_lookup));
    ASSERT_TRUE(startup.Patched());
    ASSERT_TRUE(lookup.Patched());
    const std::string longHost = std::string(257, 'h') + ":23200";
    struct {
        const char* name;
        std::string host;
        int32_t port;
        int result;
        std::string message;
        std::vector<std::string> lookups;
    } cases[] = {
        {"port in the host wins", "127.0.0.1:23200", 80, RESULT_OK, "", {}},
        {"only the low 16 bits of the port count",
         "127.0.0.1",
         0x10000 + SCRIPTED_PORT,
         RESULT_OK,
         "",
         {}},
        {"a name is looked up", "localhost", SCRIPTED_PORT, RESULT_OK, "", {"localhost"}},
        {"a name with a port", "localhost:23200", 1, RESULT_OK, "", {"localhost"}},
        {"refused",
         "127.0.0.1",
         REFUSED_PORT,
         RESULT_CONNECT_FAILED,
         Format(MSG_CONNECT, 0x100007f, REFUSED_PORT, WSAECONNREFUSED),
         {}},
        {"refused, the port as given",
         "127.0.0.1",
         0x10000 + REFUSED_PORT,
         RESULT_CONNECT_FAILED,
         Format(MSG_CONNECT, 0x100007f, 0x10000 + REFUSED_PORT, WSAECONNREFUSED),
         {}},
        {"empty port after the colon",
         "127.0.0.1:",
         SCRIPTED_PORT,
         RESULT_CONNECT_FAILED,
         Format(MSG_CONNECT, 0x100007f, 0, WSAECONNREFUSED),
         {}},
        {"other loopback address",
         "127.0.0.2",
         REFUSED_PORT,
         RESULT_CONNECT_FAILED,
         Format(MSG_CONNECT, 0x200007f, REFUSED_PORT, WSAECONNREFUSED),
         {}},
        {"empty host: no look-up", "", SCRIPTED_PORT, RESULT_FAILED, MSG_RESOLVE, {}},
        {"unknown name",
         UNRESOLVABLE_HOST,
         SCRIPTED_PORT,
         RESULT_FAILED,
         MSG_RESOLVE,
         {UNRESOLVABLE_HOST}},
        {"host part too long", longHost, SCRIPTED_PORT, RESULT_FAILED, MSG_RESOLVE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lookups.clear();
        g_startupVersion = 0;
        Call call;
        call.request = Get("/conn");
        call.host = c.host.c_str();
        call.port = c.port;
        Outcome out;
        Exchange(call, &out);
        EXPECT_EQ(c.result, out.result);
        EXPECT_EQ(c.message, out.message);
        EXPECT_EQ(c.lookups, g_lookups);
        EXPECT_EQ(0x0101, g_startupVersion);
    }
}

TEST(HttpExchange, BroadcastAddressIsTakenWithoutLookUp)
{
    ScopedImport lookup("gethostbyname", reinterpret_cast<void*>(LookupOffline),
                        reinterpret_cast<void**>(&g_lookup));
    ScopedImport connectWrap("connect", reinterpret_cast<void*>(ConnectRefusedOffline),
                             reinterpret_cast<void**>(&g_connect));
    ASSERT_TRUE(lookup.Patched());
    ASSERT_TRUE(connectWrap.Patched());
    g_lookups.clear();
    memset(&g_connectTarget, 0, sizeof g_connectTarget);
    Call call;
    call.request = Get("/conn");
    call.host = "255.255.255.255";
    Outcome out;
    Exchange(call, &out);
    EXPECT_EQ(RESULT_CONNECT_FAILED, out.result);
    EXPECT_EQ(Format(MSG_CONNECT, 0xffffffffu, SCRIPTED_PORT, WSAECONNREFUSED), out.message);
    EXPECT_TRUE(g_lookups.empty());
    EXPECT_EQ(AF_INET, g_connectTarget.sin_family);
    EXPECT_EQ(0xffffffffu, g_connectTarget.sin_addr.s_addr);
    EXPECT_EQ(htons(SCRIPTED_PORT), g_connectTarget.sin_port);
}

TEST(HttpExchange, NtlmRoundsShareOneConnection)
{
    Orvisto connector;
    ExchangeState* state = nullptr;
    ASSERT_EQ(1, CreateExchangeState(connector, 1, "127.0.0.1", 0, "", "", &state));

    state->currentScheme = SCHEME_NTLM;
    Call first;
    first.request = Canned("HTTP/1.1 407 \r\nProxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n"
                           "Content-Length: 0\r\n\r\n",
                           "", true);
    first.state = state;
    first.wantChallenges = true;
    Outcome one;
    Exchange(first, &one);
    EXPECT_EQ(RESULT_AUTH_FAILED, one.result);
    EXPECT_EQ((std::vector<std::string>{"NTLM"}), ChallengeNames(one.challenges));
    ASSERT_NE(INVALID_SOCKET, state->handles->keptSocket)
        << "the connection is kept for the next round";

    // The host and port of the second round are not even looked at.
    Call second;
    second.request = Get("/conn");
    second.host = "";
    second.port = REFUSED_PORT;
    second.state = state;
    Outcome two;
    Exchange(second, &two);
    ASSERT_EQ(RESULT_OK, two.result) << two.message;
    const std::string body = two.Body();
    ASSERT_NE(std::string::npos, body.find('/'));
    EXPECT_EQ("2", body.substr(body.find('/') + 1)) << "the second request on one connection";
    EXPECT_NE(INVALID_SOCKET, state->handles->keptSocket);

    // A non-NTLM round neither takes the kept connection nor keeps its own.
    const SOCKET kept = state->handles->keptSocket;
    state->currentScheme = SCHEME_NEGOTIATE;
    Call other;
    other.request = Get("/conn");
    other.state = state;
    Outcome three, four;
    Exchange(other, &three);
    Exchange(other, &four);
    ASSERT_EQ(RESULT_OK, three.result);
    ASSERT_EQ(RESULT_OK, four.result);
    EXPECT_EQ(kept, state->handles->keptSocket);
    const std::string a = three.Body(), b = four.Body();
    EXPECT_EQ("1", a.substr(a.find('/') + 1));
    EXPECT_EQ("1", b.substr(b.find('/') + 1));
    EXPECT_NE(a.substr(0, a.find('/')), b.substr(0, b.find('/')));
    EXPECT_NE(body.substr(0, body.find('/')), a.substr(0, a.find('/')));

    ReleaseExchangeState(connector, state);
}

TEST(HttpExchange, DeadKeptConnectionIsNotReopened)
{
    Orvisto connector;
    ExchangeState* state = nullptr;
    ASSERT_EQ(1, CreateExchangeState(connector, 1, "127.0.0.1", 0, "", "", &state));
    state->currentScheme = SCHEME_NTLM;
    Call first;
    // The peer closes after this answer.
    first.request =
        Canned("HTTP/1.1 407 \r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n");
    first.state = state;
    Outcome one;
    Exchange(first, &one);
    EXPECT_EQ(RESULT_AUTH_FAILED, one.result);
    ASSERT_NE(INVALID_SOCKET, state->handles->keptSocket);
    Sleep(100);

    Call second;
    second.request = Get("/conn");
    second.state = state;
    Outcome two;
    Exchange(second, &two);
    EXPECT_EQ(RESULT_FAILED, two.result);
    EXPECT_EQ(nullptr, two.response.data);
    ReleaseExchangeState(connector, state);
}

TEST(HttpExchange, ResponseBufferFileOrBoth)
{
    const std::string path = TempPath("orvisto-exchange-body.bin");
    const int size = 2 * 1024 * 1024 + 5;
    const std::string request = Get(Format("/big?size=%d&piece=50000", size));
    struct {
        const char* name;
        bool response;
        const char* file;
    } cases[] = {
        {"buffer, empty file name", true, ""},
        {"file only", false, path.c_str()},
        {"both", true, path.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(path.c_str());
        // A longer file of an earlier download is replaced, not overwritten.
        std::ofstream(path, std::ios::binary) << std::string(size + 1000, 'x');
        Call call;
        call.request = request;
        call.wantResponse = c.response;
        call.fileName = c.file;
        Outcome out;
        Exchange(call, &out);
        ASSERT_EQ(RESULT_OK, out.result) << out.message;
        EXPECT_EQ(c.response, out.response.data != nullptr);
        if (c.response) {
            ASSERT_EQ((uint32_t)size, out.response.length);
            EXPECT_EQ(-1, PatternMismatch(out.response.data, size));
        }
        const std::string written = ReadWholeFile(path);
        if (c.file[0]) {
            ASSERT_EQ((size_t)size, written.size());
            EXPECT_EQ(-1, PatternMismatch((const unsigned char*)written.data(), size));
        } else {
            EXPECT_EQ((size_t)size + 1000, written.size()) << "no file was asked for";
        }
    }
    DeleteFileA(path.c_str());
}

TEST(HttpExchange, FileThatCannotBeCreatedKeepsTheBuffer)
{
    const std::string path = TempPath("no-such-folder-orvisto\\body.bin");
    Call call;
    call.request = Canned("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    call.fileName = path.c_str();
    Outcome out;
    Exchange(call, &out);
    EXPECT_EQ(RESULT_FAILED, out.result);
    EXPECT_EQ(MSG_FILE_WRITE, out.message);
    EXPECT_EQ("body", out.Body()) << "the filled buffer is the caller's";
    EXPECT_FALSE(FileExists(path));
}

typedef BOOL(WINAPI* WriteFileFn)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn g_writeFile;
BOOL WINAPI WriteFileHalf(HANDLE file, LPCVOID data, DWORD length, LPDWORD written,
                          LPOVERLAPPED overlapped)
{
    return g_writeFile(file, data, length / 2, written, overlapped);
}

TEST(HttpExchange, FileWrittenShortIsDeleted)
{
    const std::string path = TempPath("orvisto-short.bin");
    DeleteFileA(path.c_str());
    HMODULE self = GetModuleHandle(nullptr);
    ASSERT_TRUE(
        PatchImport(self, "kernel32.dll", "WriteFile", (void*)WriteFileHalf, (void**)&g_writeFile));
    Call call;
    call.request = Canned("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    call.fileName = path.c_str();
    call.wantResponse = false;
    Outcome out;
    Exchange(call, &out);
    PatchImport(self, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(g_writeFile), nullptr);
    EXPECT_EQ(RESULT_FAILED, out.result);
    EXPECT_EQ(MSG_FILE_WRITE, out.message);
    EXPECT_FALSE(FileExists(path));
}

TEST(HttpExchange, NginxStaticAndChunked)
{
    struct {
        const char* name;
        std::string request;
        std::string body;
    } cases[] = {
        {"static file with Content-Length", Get("/static/hello.txt"), "static body\n"},
        {"fixed answer", Get("/json/"), "{\"status\":\"ok\"}"},
        {"absolute form", Get("http://127.0.0.1:23201/static/hello.txt"), "static body\n"},
        {"HTTP/1.0 echo ends with the close",
         "POST /echo/ HTTP/1.0\r\nContent-Length: 5\r\n\r\nabcde", "abcde"},
        {"HTTP/1.1 echo comes chunked",
         "POST /echo/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde", "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        call.request = c.request;
        call.port = NGINX_PORT;
        Outcome out;
        Exchange(call, &out);
        EXPECT_EQ(RESULT_OK, out.result) << out.message;
        EXPECT_EQ(c.body, out.Body());
    }

    Call stream;
    const int size = 5 * 1024 * 1024 + 3;
    stream.request = Get(Format("/stream/?size=%d", size));
    stream.port = NGINX_PORT;
    Outcome out;
    Exchange(stream, &out);
    ASSERT_EQ(RESULT_OK, out.result) << out.message;
    ASSERT_EQ((uint32_t)size, out.response.length);
    EXPECT_EQ(-1, PatternMismatch(out.response.data, size));
}

TEST(HttpExchange, HundredMegabytesToMemoryAndFileAreExact)
{
    const std::string expected = ReadWholeFile(PeerFile("transport", "www/static/big.bin"));
    ASSERT_EQ(104857600u, expected.size());
    const std::string path = TempPath("orvisto-big.bin");
    DeleteFileA(path.c_str());

    Call call;
    call.request = Get("/static/big.bin");
    call.port = NGINX_PORT;
    call.fileName = path.c_str();
    Outcome out;
    Exchange(call, &out);
    ASSERT_EQ(RESULT_OK, out.result) << out.message;
    ASSERT_EQ(expected.size(), out.response.length);
    EXPECT_EQ(0, memcmp(expected.data(), out.response.data, expected.size()));
    EXPECT_TRUE(ReadWholeFile(path) == expected) << "the file differs from the served one";
    DeleteFileA(path.c_str());

    // The same size chunked, in nginx's irregular chunks.
    Call stream;
    stream.request = Get("/stream/?size=104857600");
    stream.port = NGINX_PORT;
    Outcome chunked;
    Exchange(stream, &chunked);
    ASSERT_EQ(RESULT_OK, chunked.result) << chunked.message;
    ASSERT_EQ(104857600u, chunked.response.length);
    EXPECT_EQ(-1, PatternMismatch(chunked.response.data, chunked.response.length));
}
