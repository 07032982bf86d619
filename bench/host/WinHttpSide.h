/*
 * The WinHTTP client, written the ordinary way a Windows developer would:
 * one session (opened once, by the caller), a request per download,
 * WinHttpReadData in PIECE reads straight into a block of the announced
 * length (a doubling block without one), or into a warm buffer written to
 * the file.
 */
#ifndef ORVISTO_BENCH_WINHTTPSIDE_H
#define ORVISTO_BENCH_WINHTTPSIDE_H

#include <windows.h>
#include <winhttp.h>

#include <stdint.h>
#include <stdlib.h>
#include <wchar.h>

#include "BodySink.h"
#include "PlainHttp.h"

namespace bench {

inline int64_t AnnouncedLength(HINTERNET request)
{
    wchar_t text[32];
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &size, WINHTTP_NO_HEADER_INDEX))
        return -1;
    return _wcstoi64(text, nullptr, 10);
}

inline bool ReadBody(HINTERNET request, Warm* warm, BodySink* sink)
{
    const int64_t length = AnnouncedLength(request);
    if (!BeginBody(sink, length))
        return false;
    for (;;) {
        char* into = warm->receive;
        DWORD want = DWORD(PIECE);
        if (!sink->toFile) {
            /* The last read of an exact block asks for what is left. */
            if (length >= 0 && sink->block.capacity - sink->block.used < want)
                want = DWORD(sink->block.capacity - sink->block.used);
            into = want ? BlockRoom(&sink->block, want) : warm->receive;
            if (!into)
                return false;
            if (!want) {
                into = warm->receive;
                want = 1; /* asks whether the body really ended */
            }
        }
        DWORD got = 0;
        if (!WinHttpReadData(request, into, want, &got))
            return false;
        if (got == 0)
            return length < 0 || (!sink->toFile && sink->block.used == uint64_t(length)) ||
                   (sink->toFile && sink->file.written + sink->file.staged == uint64_t(length));
        if (sink->toFile) {
            if (!PutInFile(&sink->file, into, got))
                return false;
        } else if (into == warm->receive) {
            return false; /* more than announced */
        } else {
            sink->block.used += got;
        }
    }
}

/* GET http://host:port/path in session; status receives the answer's code. */
inline bool WinHttpGet(HINTERNET session, const char* host, int port, const char* path, Warm* warm,
                       BodySink* sink, int* status)
{
    wchar_t wideHost[64], widePath[512];
    MultiByteToWideChar(CP_ACP, 0, host, -1, wideHost, 64);
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, 512);
    bool ok = false;
    HINTERNET connection = WinHttpConnect(session, wideHost, INTERNET_PORT(port), 0);
    HINTERNET request =
        connection ? WinHttpOpenRequest(connection, L"GET", widePath, nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                   : nullptr;
    if (request &&
        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                           0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        DWORD code = 0, size = sizeof code;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
        *status = int(code);
        ok = ReadBody(request, warm, sink);
    }
    if (request)
        WinHttpCloseHandle(request);
    if (connection)
        WinHttpCloseHandle(connection);
    return ok;
}

} // namespace bench

#endif
