/*
 * Download throughput and peak memory of HttpExchange against a plain Winsock
 * receive loop into a preallocated buffer, for bodies of 1, 64 and 256 MiB.
 *
 * Each measurement runs in a child process of its own (this program started
 * again with "--one MODE MIB RESULTFILE"), because a process's peak counters
 * cannot be reset. In the child a server thread on 127.0.0.1 sends one
 * Content-Length answer from a body prepared before the baseline is read, so
 * the figures above the baseline are what the receiving side used.
 *
 * Usage: win_download.exe [ROUNDS]   (best of ROUNDS downloads, default 3)
 */
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Connector.h"
#include "HttpExchange.h"

namespace {

const u_short BENCH_PORT = 23205;
const char BENCH_HOST[] = "127.0.0.1";
const int SIZES_MIB[] = {1, 64, 256};
const int ROUNDS_DEFAULT = 3;
const int ROUNDS_MAX = 20;
const int SEND_PIECE = 256 * 1024;
const int ACCEPT_WAIT_MS = 30000;

/* The plain loop, the same with a select wait before each receive (what the
 * exchange does, so its cost shows apart), the loop into a block obtained
 * inside the timed span (what the exchange must do), and the exchange. */
enum Mode { MODE_PLAIN, MODE_PLAIN_SELECT, MODE_PLAIN_FRESH, MODE_EXCHANGE };
const char* const MODE_NAMES[] = {"plain-recv", "recv+select", "fresh-block", "HttpExchange"};

struct Server {
    SOCKET listener;
    const char* body;
    int bodyLength;
    int rounds;
};

std::string AnswerHead(int bodyLength)
{
    char head[128];
    snprintf(head, sizeof head, "HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n", bodyLength);
    return head;
}

/* Reads a request head, sends the answer, waits for the client to close. */
void ServeOne(SOCKET s, const Server& server)
{
    char request[4096];
    int held = 0;
    while (held < (int)sizeof request - 1) {
        const int got = recv(s, request + held, (int)sizeof request - 1 - held, 0);
        if (got <= 0)
            return;
        held += got;
        request[held] = '\0';
        if (strstr(request, "\r\n\r\n"))
            break;
    }
    const std::string head = AnswerHead(server.bodyLength);
    if (send(s, head.data(), (int)head.size(), 0) != (int)head.size())
        return;
    for (int at = 0; at < server.bodyLength;) {
        const int piece = server.bodyLength - at < SEND_PIECE ? server.bodyLength - at : SEND_PIECE;
        const int sent = send(s, server.body + at, piece, 0);
        if (sent <= 0)
            return;
        at += sent;
    }
    shutdown(s, SD_SEND);
    char drain[256];
    while (recv(s, drain, sizeof drain, 0) > 0) {
    }
}

DWORD WINAPI ServerThread(void* argument)
{
    const Server& server = *static_cast<Server*>(argument);
    for (int i = 0; i < server.rounds; i++) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server.listener, &readable);
        timeval wait = {ACCEPT_WAIT_MS / 1000, 0};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
            return 1;
        SOCKET s = accept(server.listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return 1;
        ServeOne(s, server);
        closesocket(s);
    }
    return 0;
}

SOCKET Listen()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    BOOL reuse = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, (const char*)&reuse, sizeof reuse);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(BENCH_PORT);
    address.sin_addr.s_addr = inet_addr(BENCH_HOST);
    if (bind(s, (sockaddr*)&address, sizeof address) != 0 || listen(s, 4) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

/* The plain loop: one connection, recv into a block sized for the answer. */
bool PlainDownload(char* block, int blockLength, bool waitFirst)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(BENCH_PORT);
    address.sin_addr.s_addr = inet_addr(BENCH_HOST);
    bool ok = connect(s, (sockaddr*)&address, sizeof address) == 0;
    const char request[] = "GET /bench HTTP/1.1\r\nHost: bench\r\n\r\n";
    ok = ok && send(s, request, (int)sizeof request - 1, 0) == (int)sizeof request - 1;
    int held = 0;
    while (ok && held < blockLength) {
        if (waitFirst) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait = {60, 0};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
                ok = false;
                break;
            }
        }
        const int got = recv(s, block + held, blockLength - held, 0);
        if (got <= 0)
            ok = false;
        else
            held += got;
    }
    closesocket(s);
    return ok;
}

/* The exchange to memory; only the HttpExchange call itself is timed. */
bool ExchangeDownload(const char* body, int bodyLength, double* seconds)
{
    Orvisto connector;
    const char request[] = "GET /bench HTTP/1.1\r\nHost: bench\r\n\r\n";
    ByteBuffer requestBuffer = {(uint32_t)sizeof request - 1, (unsigned char*)request};
    ByteBuffer response = {0, nullptr};
    char errorText[1025] = "";
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    const int result = HttpExchange(connector, BENCH_HOST, BENCH_PORT, &requestBuffer, &response,
                                    nullptr, nullptr, nullptr, errorText, sizeof errorText);
    QueryPerformanceCounter(&t1);
    *seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    const bool ok = result == RESULT_OK && response.length == (uint32_t)bodyLength &&
                    memcmp(response.data, body, bodyLength) == 0;
    if (!ok)
        fprintf(stderr, "exchange failed: result %d, %u bytes\n", result, response.length);
    free(response.data);
    return ok;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& freq)
{
    return double(to.QuadPart - from.QuadPart) / double(freq.QuadPart);
}

/* One child run: prints "mode mib best-seconds baseWS peakWS basePF peakPF". */
int RunOne(Mode mode, int mib, int rounds, const char* resultFile)
{
    WSADATA data;
    WSAStartup(0x0202, &data);
    const int bodyLength = mib * 1024 * 1024;
    char* body = (char*)malloc(bodyLength);
    if (!body)
        return 2;
    for (int i = 0; i < bodyLength; i++)
        body[i] = (char)(i * 131 + (i >> 9));

    const int blockLength = (int)AnswerHead(bodyLength).size() + bodyLength;
    Server server = {Listen(), body, bodyLength, rounds};
    if (server.listener == INVALID_SOCKET) {
        fprintf(stderr, "cannot listen on %s:%u\n", BENCH_HOST, BENCH_PORT);
        return 2;
    }
    HANDLE thread = CreateThread(nullptr, 0, ServerThread, &server, 0, nullptr);

    PROCESS_MEMORY_COUNTERS before;
    memset(&before, 0, sizeof before);
    before.cb = sizeof before;
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);

    // The plain loop's buffer is allocated whole before the first receive and
    // counts above the baseline, as the exchange's own block does.
    char* block = nullptr;
    if (mode == MODE_PLAIN || mode == MODE_PLAIN_SELECT) {
        block = (char*)malloc(blockLength);
        if (!block)
            return 2;
    }

    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    double best = 1e30;
    bool ok = true;
    for (int r = 0; r < rounds && ok; r++) {
        double s = 0;
        if (mode == MODE_PLAIN || mode == MODE_PLAIN_SELECT) {
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            ok = PlainDownload(block, blockLength, mode == MODE_PLAIN_SELECT);
            QueryPerformanceCounter(&t1);
            s = Seconds(t0, t1, freq);
        } else if (mode == MODE_PLAIN_FRESH) {
            /* The same loop into a block obtained in the timed span, as the
             * exchange must: the preallocated block of the rounds above has
             * its pages in place after the first round, a new one does not. */
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            char* fresh = (char*)malloc(blockLength);
            ok = fresh && PlainDownload(fresh, blockLength, true);
            QueryPerformanceCounter(&t1);
            if (ok)
                ok = memcmp(fresh + blockLength - bodyLength, body, bodyLength) == 0;
            free(fresh);
            s = Seconds(t0, t1, freq);
        } else {
            ok = ExchangeDownload(body, bodyLength, &s);
        }
        if (s < best)
            best = s;
    }
    if (block && ok)
        ok = memcmp(block + blockLength - bodyLength, body, bodyLength) == 0;

    PROCESS_MEMORY_COUNTERS after;
    memset(&after, 0, sizeof after);
    after.cb = sizeof after;
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    WaitForSingleObject(thread, ACCEPT_WAIT_MS);
    CloseHandle(thread);
    closesocket(server.listener);

    FILE* out = fopen(resultFile, "a");
    if (!out)
        return 2;
    fprintf(out, "%s %d %.6f %llu %llu %llu %llu %d\n", MODE_NAMES[mode], mib, best,
            (unsigned long long)before.WorkingSetSize,
            (unsigned long long)after.PeakWorkingSetSize,
            (unsigned long long)before.PagefileUsage,
            (unsigned long long)after.PeakPagefileUsage, ok ? 1 : 0);
    fclose(out);
    free(block);
    free(body);
    return ok ? 0 : 1;
}

bool SpawnOne(Mode mode, int mib, int rounds, const std::string& resultFile)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[2 * MAX_PATH + 64];
    snprintf(command, sizeof command, "\"%s\" --one %d %d %d \"%s\"", self, (int)mode, mib,
             rounds, resultFile.c_str());
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    WaitForSingleObject(process.hProcess, 10 * 60 * 1000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0;
}

double Mib(unsigned long long bytes) { return bytes / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && strcmp(argv[1], "--one") == 0)
        return RunOne((Mode)atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);

    int rounds = argc > 1 ? atoi(argv[1]) : ROUNDS_DEFAULT;
    if (rounds < 1 || rounds > ROUNDS_MAX)
        rounds = ROUNDS_DEFAULT;

    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string resultFile = std::string(dir) + "orvisto-win-download.txt";
    DeleteFileA(resultFile.c_str());
    for (int mib : SIZES_MIB)
        for (Mode mode : {MODE_PLAIN, MODE_PLAIN_SELECT, MODE_PLAIN_FRESH, MODE_EXCHANGE})
            if (!SpawnOne(mode, mib, rounds, resultFile))
                fprintf(stderr, "%s %d MiB: the run failed\n", MODE_NAMES[mode], mib);

    FILE* in = fopen(resultFile.c_str(), "r");
    if (!in)
        return 1;
    printf("best of %d; memory in MiB above the baseline taken after the body was prepared\n",
           rounds);
    printf("%-13s %8s %10s %12s %12s %6s\n", "receiver", "body MiB", "MB/s", "peak WS +",
           "peak PF +", "exact");
    char mode[32];
    int mib, ok;
    double seconds;
    unsigned long long baseWs, peakWs, basePf, peakPf;
    while (fscanf(in, "%31s %d %lf %llu %llu %llu %llu %d", mode, &mib, &seconds, &baseWs,
                  &peakWs, &basePf, &peakPf, &ok) == 8) {
        const double megabytes = mib * 1048576.0 / 1e6;
        printf("%-13s %8d %10.1f %12.1f %12.1f %6s\n", mode, mib, megabytes / seconds,
               Mib(peakWs - baseWs), Mib(peakPf - basePf), ok ? "yes" : "NO");
    }
    fclose(in);
    DeleteFileA(resultFile.c_str());
    return 0;
}
