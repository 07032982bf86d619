/*
 * One measurement of the host benchmark, as a host sees it: the library
 * loaded from Orvisto.dll, a plain Winsock client, or WinHTTP, against the
 * loopback nginx that scripts/bench starts. scripts/bench runs this program
 * once per measurement, so that the process's peak working set belongs to
 * that measurement alone, alternates the sides and does the statistics.
 *
 *   win_host_bench download SIDE HOST PORT PATH FILE LENGTH CRC
 *       SIDE library|plain|winhttp; FILE "-" keeps the body in memory.
 *       The body must have LENGTH bytes and the CRC-32 CRC (hex).
 *   win_host_bench posts SIDE HOST PORT THREADS TOTAL BYTES
 *       SIDE library|plain; TOTAL direct posts of BYTES bytes to /echo/,
 *       shared among THREADS threads; each answer must be the body.
 *   win_host_bench pacget MODE HOST PORT PATH COUNT PACURL LENGTH
 *       MODE direct|pac; COUNT library GETs of http://localhost:PORT/PATH,
 *       through the PAC script at PACURL or not; prints the median call.
 *
 * Prints "ok SECONDS PEAK" (PEAK: bytes of peak working set above the working
 * set the span started with) or "fail WHY", and exits 0 or 1.
 *
 * The timed span holds what a host pays for each call: the call itself and
 * giving the body back (FreeBuffer, free, closing the file). What a host
 * does once is done before it and is not timed: loading the DLL and getting
 * the connector (its time is printed as LOAD on the download lines:
 * "ok SECONDS PEAK LOAD"), WSAStartup, the WinHTTP session. The baseline of
 * the peak is taken after that. Checking the bytes is outside the span.
 */
#include <windows.h>
#include <winsock2.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/BodySink.h"
#include "host/LibrarySide.h"
#include "host/Measure.h"
#include "host/PlainHttp.h"
#include "host/WinHttpSide.h"

namespace {

using namespace bench;

const int THREADS_MAX = 64;
const int STATUS_OK = 200;

int Fail(const char* why)
{
    printf("fail %s\n", why);
    return 1;
}

int Report(const Span& span, const Memory& baseline, const Memory& after, double load = 0)
{
    printf("ok %.6f %llu %.6f\n", Seconds(span.total),
           static_cast<unsigned long long>(PeakAbove(baseline, after)), load);
    return 0;
}

std::string UrlOf(const char* host, const char* port, const char* path)
{
    return std::string("http://") + host + ":" + port + path;
}

/* --- downloads ------------------------------------------------------- */

struct Download {
    const char* side;
    const char* host;
    const char* port;
    const char* path;
    const char* file; /* null: memory */
    uint64_t length;
    uint32_t crc;
};

bool BodyIsRight(const Download& d, const void* data, uint64_t length)
{
    return length == d.length && CrcOf(data, static_cast<size_t>(length)) == d.crc;
}

bool FileIsRight(const Download& d)
{
    uint64_t length = 0;
    uint32_t crc = 0;
    const bool ok = CrcOfFile(d.file, &length, &crc) && length == d.length && crc == d.crc;
    DeleteFileA(d.file);
    return ok;
}

int LibraryDownload(const Download& d)
{
    const LONGLONG loadFrom = Ticks();
    IOrvisto* connector = LoadConnector();
    const double load = Seconds(Ticks() - loadFrom);
    if (!connector)
        return Fail("cannot load Orvisto.dll");
    const Memory baseline = ReadMemory();
    Span span;
    Start(&span);
    ByteBuffer response = {0, nullptr};
    const std::string url = UrlOf(d.host, d.port, d.path);
    const int result = connector->SendGetRequest(url.c_str(), 0, nullptr, nullptr, 0, nullptr,
                                                 nullptr, d.file ? nullptr : &response, d.file);
    Pause(&span);
    const Memory after = ReadMemory();
    bool right = result == RESULT_OK;
    right = right && (d.file ? FileIsRight(d) : BodyIsRight(d, response.data, response.length));
    Resume(&span);
    connector->FreeBuffer(&response);
    connector->Release();
    Pause(&span);
    if (!right) {
        char why[64];
        snprintf(why, sizeof why, "result %d, %u bytes in memory", result, response.length);
        return Fail(why);
    }
    return Report(span, baseline, after, load);
}

int OtherDownload(const Download& d, bool winhttp)
{
    Warm warm;
    if (!MakeWarm(&warm))
        return Fail("no memory for the warm buffers");
    BodySink sink = {};
    sink.toFile = d.file != nullptr;
    sink.growth = winhttp ? GROWTH_DOUBLE : GROWTH_RESERVE;
    HINTERNET session = nullptr;
    if (winhttp) {
        session = WinHttpOpen(L"orvisto-bench", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
        if (!session)
            return Fail("no WinHTTP session");
    } else {
        WSADATA winsock;
        WSAStartup(MAKEWORD(2, 2), &winsock);
    }
    const Memory baseline = ReadMemory();
    Span span;
    Start(&span);
    int status = 0;
    bool ok = true;
    if (sink.toFile)
        ok = OpenFileSink(&sink.file, d.file, warm.stage);
    if (winhttp) {
        ok = ok && WinHttpGet(session, d.host, atoi(d.port), d.path, &warm, &sink, &status);
    } else {
        char request[1024];
        const int length = snprintf(request, sizeof request,
                                    "GET %s HTTP/1.1\r\nAccept: */*\r\nHost: %s:%s\r\n\r\n",
                                    UrlOf(d.host, d.port, d.path).c_str(), d.host, d.port);
        ok = ok && PlainExchange(d.host, atoi(d.port), request, static_cast<size_t>(length), &warm,
                                 &sink, &status);
    }
    if (sink.toFile)
        ok = CloseFileSink(&sink.file) && ok;
    Pause(&span);
    const Memory after = ReadMemory();
    bool right = ok && status == STATUS_OK;
    right =
        right && (sink.toFile ? FileIsRight(d) : BodyIsRight(d, sink.block.data, sink.block.used));
    Resume(&span);
    if (!sink.toFile)
        CloseBlock(&sink.block);
    Pause(&span);
    if (!right) {
        char why[64];
        snprintf(why, sizeof why, "status %d, %llu bytes in memory", status,
                 (unsigned long long)(sink.toFile ? 0 : sink.block.used));
        return Fail(why);
    }
    return Report(span, baseline, after);
}

int RunDownload(char** argv)
{
    Download d;
    d.side = argv[0];
    d.host = argv[1];
    d.port = argv[2];
    d.path = argv[3];
    d.file = strcmp(argv[4], "-") == 0 ? nullptr : argv[4];
    d.length = _strtoui64(argv[5], nullptr, 10);
    d.crc = static_cast<uint32_t>(strtoul(argv[6], nullptr, 16));
    if (strcmp(d.side, "library") == 0)
        return LibraryDownload(d);
    if (strcmp(d.side, "plain") == 0 || strcmp(d.side, "winhttp") == 0)
        return OtherDownload(d, strcmp(d.side, "winhttp") == 0);
    return Fail("unknown side");
}

/* --- small direct posts -------------------------------------------- */

struct PostWork {
    bool library;
    IOrvisto* connector;
    const char* host;
    const char* port;
    const std::string* body;
    int count;
    Warm warm;
    HANDLE go;
    int failures;
};

bool LibraryPost(PostWork* w)
{
    ByteBuffer request = {uint32_t(w->body->size()),
                          reinterpret_cast<unsigned char*>(const_cast<char*>(w->body->data()))};
    ByteBuffer response = {0, nullptr};
    const int result =
        w->connector->SendPostRequestDirect("echo/", &request, w->host, w->port, &response);
    const bool ok = result == RESULT_OK && response.length == w->body->size() &&
                    memcmp(response.data, w->body->data(), response.length) == 0;
    w->connector->FreeBuffer(&response);
    return ok;
}

/* The same bytes the library sends for a direct post. */
bool PlainPost(PostWork* w)
{
    std::string request(128 + w->body->size(), '\0');
    int length =
        snprintf(&request[0], 128,
                 "POST http://%s/echo/ HTTP/1.0\r\nAccept: */*\r\nContent-Length: %u\r\n\r\n",
                 w->host, unsigned(w->body->size()));
    memcpy(&request[size_t(length)], w->body->data(), w->body->size());
    length += int(w->body->size());
    memcpy(&request[size_t(length)], "\r\n", 2);
    length += 2;
    BodySink sink = {};
    sink.growth = GROWTH_DOUBLE;
    int status = 0;
    const bool ok = PlainExchange(w->host, atoi(w->port), request.data(), size_t(length), &w->warm,
                                  &sink, &status) &&
                    status == STATUS_OK && sink.block.used == w->body->size() &&
                    memcmp(sink.block.data, w->body->data(), w->body->size()) == 0;
    CloseBlock(&sink.block);
    return ok;
}

DWORD WINAPI PostThread(void* argument)
{
    PostWork* w = static_cast<PostWork*>(argument);
    WaitForSingleObject(w->go, INFINITE);
    for (int i = 0; i < w->count; i++)
        if (!(w->library ? LibraryPost(w) : PlainPost(w)))
            w->failures++;
    return 0;
}

int RunPosts(char** argv)
{
    const bool library = strcmp(argv[0], "library") == 0;
    const int threads = atoi(argv[3]);
    const int total = atoi(argv[4]);
    const int bytes = atoi(argv[5]);
    if (threads < 0 || threads > THREADS_MAX || total < 1 || bytes < 1)
        return Fail("bad counts");
    std::string body(size_t(bytes), '\0');
    for (int i = 0; i < bytes; i++)
        body[size_t(i)] = char('a' + i % 26);

    /* threads 0: every post on this thread; otherwise that many workers. */
    const int workers = threads ? threads : 1;
    std::vector<PostWork> work(static_cast<size_t>(workers));
    HANDLE go = CreateEventA(nullptr, TRUE, threads ? FALSE : TRUE, nullptr);
    for (int i = 0; i < workers; i++) {
        PostWork& w = work[size_t(i)];
        w = PostWork{library, nullptr, argv[1],
                     argv[2], &body,   total / workers + (i < total % workers ? 1 : 0),
                     {},      go,      0};
        if (!library && !MakeWarm(&w.warm))
            return Fail("no memory for the warm buffers");
    }
    IOrvisto* connector = nullptr;
    if (library) {
        connector = LoadConnector();
        if (!connector)
            return Fail("cannot load Orvisto.dll");
    } else {
        WSADATA winsock;
        WSAStartup(MAKEWORD(2, 2), &winsock);
    }
    for (PostWork& w : work)
        w.connector = connector;
    const Memory baseline = ReadMemory();
    Span span;
    Start(&span);
    if (threads == 0) {
        PostThread(&work[0]);
    } else {
        std::vector<HANDLE> handles;
        for (PostWork& w : work)
            handles.push_back(CreateThread(nullptr, 0, PostThread, &w, 0, nullptr));
        SetEvent(go);
        WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, INFINITE);
        for (HANDLE h : handles)
            CloseHandle(h);
    }
    Pause(&span);
    const Memory after = ReadMemory();
    if (connector)
        connector->Release();
    int failures = 0;
    for (const PostWork& w : work)
        failures += w.failures;
    if (failures) {
        char why[64];
        snprintf(why, sizeof why, "%d of %d posts failed", failures, total);
        return Fail(why);
    }
    return Report(span, baseline, after);
}

/* --- a PAC-routed GET against a direct one ---------------------------- */

int RunPacGet(char** argv)
{
    const bool pac = strcmp(argv[0], "pac") == 0;
    const std::string url = UrlOf("localhost", argv[2], argv[3]);
    const int count = atoi(argv[4]);
    const char* pacUrl = argv[5];
    const uint32_t length = static_cast<uint32_t>(strtoul(argv[6], nullptr, 10));
    if (count < 1)
        return Fail("bad count");
    IOrvisto* connector = LoadConnector();
    if (!connector)
        return Fail("cannot load Orvisto.dll");
    std::vector<double> calls;
    const Memory baseline = ReadMemory();
    for (int i = 0; i < count; i++) {
        ByteBuffer response = {0, nullptr};
        const LONGLONG from = Ticks();
        const int result = connector->SendGetRequest(url.c_str(), pac ? 1 : 0,
                                                     pac ? pacUrl : nullptr, pac ? "80" : nullptr,
                                                     0, nullptr, nullptr, &response, nullptr);
        const bool right = result == RESULT_OK && response.length == length;
        connector->FreeBuffer(&response);
        calls.push_back(Seconds(Ticks() - from));
        if (!right)
            return Fail("a GET failed or its body has the wrong length");
    }
    const Memory after = ReadMemory();
    connector->Release();
    std::sort(calls.begin(), calls.end());
    Span median = {0, 0};
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    median.total = LONGLONG(calls[calls.size() / 2] * double(frequency.QuadPart));
    return Report(median, baseline, after);
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 9 && strcmp(argv[1], "download") == 0)
        return RunDownload(argv + 2);
    if (argc == 8 && strcmp(argv[1], "posts") == 0)
        return RunPosts(argv + 2);
    if (argc == 9 && strcmp(argv[1], "pacget") == 0)
        return RunPacGet(argv + 2);
    fprintf(stderr, "usage: see the top of bench/win_host_bench.cpp\n");
    return 2;
}
