/*
 * CA service requests.
 *
 * The host gives a ';'-separated list of servers; each entry is tried in turn
 * until one answers, and the list is then rewritten to that one entry so that
 * the host can start there next time. Every attempt is timed and reported by
 * itself. The request itself is an HTTP/1.1 POST whose request line carries
 * the absolute form, which suits a server and a proxy alike:
 *
 *   POST http://<host field>/<service path> HTTP/1.1
 *   Accept: <any type>
 *   Content-Length: <body length>
 *   Host: <host field>
 *   Content-Transfer-Encoding: binary
 *   Content-Type: <by service>
 *   X-Request-ID: <the thread's identifier>     (only when the thread set one)
 *
 * The proxy loop adds the authentication lines, the blank line and the body.
 */
#include "DLL/ServiceRequest.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "DLL/RequestId.h"
#include "diagnostics/RequestReport.h"
#include "diagnostics/RequestTimer.h"
#include "proxy/ProxyLoop.h"
#include "proxy/SplitUrl.h"

namespace {

/* One entry of the server list, with its zero. A longer entry is refused:
 * its host field and path could not fit their buffers either. */
enum { SERVER_ENTRY_SIZE = 272 };

/* The head, with its zero. The longest head the entry and identifier limits
 * allow is about half of it. */
enum { SERVICE_HEAD_SIZE = 2049 };

/* What a refused entry is reported as: its start, marked as cut. */
const char CUT_MARK[] = "...";

struct ServiceFraming {
    const char* path; /* null: the entry must carry its own */
    const char* contentType;
};

/* 1 and the framing of a known service type, else 0. */
int FindServiceFraming(int serviceType, ServiceFraming* framing)
{
    switch (serviceType) {
    case SERVICE_CMP:
        /* The CMP servers this talks to expect the line with an empty value. */
        *framing = {"services/cmp/", ""};
        return 1;
    case SERVICE_TSP:
        *framing = {"services/tsp/", "application/timestamp-query"};
        return 1;
    case SERVICE_OCSP:
        *framing = {"services/ocsp/", "application/ocsp-request"};
        return 1;
    case SERVICE_JSON:
        *framing = {nullptr, "application/json"};
        return 1;
    default:
        return 0;
    }
}

int Refuse(char* errorText, uint32_t errorCapacity)
{
    SetErrorText(errorText, errorCapacity, MSG_INVALID_PARAMETER);
    return RESULT_FAILED;
}

/* Formats the head into head (SERVICE_HEAD_SIZE bytes, zero-filled first).
 * Returns 0 when it would not fit. */
int FormatServiceHead(char* head, const char* hostField, const char* servicePath,
                      uint32_t bodyLength, const char* contentType, const char* requestId)
{
    memset(head, 0, SERVICE_HEAD_SIZE);
    int length = snprintf(head, SERVICE_HEAD_SIZE,
                          "POST http://%s/%s HTTP/1.1\r\n"
                          "Accept: */*\r\n"
                          "Content-Length: %" PRIu32 "\r\n"
                          "Host: %s\r\n"
                          "Content-Transfer-Encoding: binary\r\n"
                          "Content-Type: %s\r\n",
                          hostField, servicePath, bodyLength, hostField, contentType);
    if (length < 0 || length >= SERVICE_HEAD_SIZE)
        return 0;
    if (!requestId)
        return 1;
    int more =
        snprintf(head + length, SERVICE_HEAD_SIZE - length, "X-Request-ID: %s\r\n", requestId);
    return more >= 0 && more < SERVICE_HEAD_SIZE - length;
}

/*
 * One attempt at server, timed and reported. entryCut says that the walk could
 * not copy the whole entry (server is its marked start): the attempt is then
 * refused without sending anything, and reported like any failure.
 */
int RunTimedAttempt(const OrvistoBase& connector, const ByteBuffer* request, const char* server,
                    bool entryCut, const char* port, int serviceType, int useProxy,
                    const char* proxyAddress, const char* proxyPort, int proxyAuth,
                    const char* proxyUser, const char* proxyPassword, ByteBuffer* response)
{
    char errorText[ERROR_TEXT_CAPACITY];
    memset(errorText, 0, sizeof errorText);

    RequestTimer timer;
    StartRequestTimer(&timer);
    int result;
    if (entryCut)
        result = Refuse(errorText, ERROR_TEXT_CAPACITY);
    else
        result = BuildServiceRequest(connector, request, server, port, serviceType, useProxy,
                                     proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword,
                                     response, errorText, ERROR_TEXT_CAPACITY);
    uint32_t elapsed = StopRequestTimer(&timer);

    /* The password stays out of the Event Log: the report hides it. */
    ReportRequest(connector, static_cast<uint32_t>(result), errorText, server, port, useProxy,
                  proxyAddress, proxyPort, proxyAuth, proxyUser, request, elapsed, proxyPassword);
    return result;
}

/* Copies the entry of length bytes at start into entry (SERVER_ENTRY_SIZE
 * bytes). Returns false when it does not fit; entry then holds its start
 * followed by CUT_MARK. */
bool CopyEntry(const char* start, size_t length, char* entry)
{
    if (length < SERVER_ENTRY_SIZE) {
        memcpy(entry, start, length);
        entry[length] = '\0';
        return true;
    }
    size_t kept = SERVER_ENTRY_SIZE - sizeof CUT_MARK;
    memcpy(entry, start, kept);
    memcpy(entry + kept, CUT_MARK, sizeof CUT_MARK);
    return false;
}

} // namespace

int SendServiceRequest(const OrvistoBase& connector, const ByteBuffer* request, char* servers,
                       const char* port, int serviceType, int useProxy, const char* proxyAddress,
                       const char* proxyPort, int proxyAuth, const char* proxyUser,
                       const char* proxyPassword, ByteBuffer* response)
{
    /* A missing list is walked as an empty one, and never rewritten. */
    const char* cursor = servers ? servers : "";
    int result;
    do {
        size_t length = strcspn(cursor, ";");
        char entry[SERVER_ENTRY_SIZE];
        bool whole = CopyEntry(cursor, length, entry);
        try {
            result = RunTimedAttempt(connector, request, entry, !whole, port, serviceType, useProxy,
                                     proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword,
                                     response);
        } catch (...) {
            result = RESULT_FAILED;
        }
        if (result == RESULT_OK) {
            /* The entry is never longer than the list it came from. */
            if (servers)
                memmove(servers, entry, strlen(entry) + 1);
            return RESULT_OK;
        }
        cursor += length;
        cursor += strspn(cursor, ";");
    } while (*cursor != '\0');
    return result;
}

int SendTimedServiceRequest(const OrvistoBase& connector, const ByteBuffer* request,
                            const char* server, const char* port, int serviceType, int useProxy,
                            const char* proxyAddress, const char* proxyPort, int proxyAuth,
                            const char* proxyUser, const char* proxyPassword, ByteBuffer* response)
{
    return RunTimedAttempt(connector, request, server, false, port, serviceType, useProxy,
                           proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword, response);
}

int BuildServiceRequest(const OrvistoBase& connector, const ByteBuffer* request, const char* server,
                        const char* port, int serviceType, int useProxy, const char* proxyAddress,
                        const char* proxyPort, int proxyAuth, const char* proxyUser,
                        const char* proxyPassword, ByteBuffer* response, char* errorText,
                        uint32_t errorCapacity)
{
    if (!IsReadableBuffer(request) || !server)
        return Refuse(errorText, errorCapacity);

    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    if (!SplitUrl(server, hostField, path))
        return Refuse(errorText, errorCapacity);

    ServiceFraming framing;
    if (!FindServiceFraming(serviceType, &framing))
        return Refuse(errorText, errorCapacity);
    const char* servicePath = path[0] != '\0' ? path : framing.path;
    if (!servicePath)
        return Refuse(errorText, errorCapacity);

    char head[SERVICE_HEAD_SIZE];
    if (!FormatServiceHead(head, hostField, servicePath, request->length, framing.contentType,
                           CurrentRequestId()))
        return Refuse(errorText, errorCapacity);

    return SendViaProxies(connector, hostField, servicePath, port, head, request, useProxy,
                          proxyAddress, proxyPort, proxyAuth, proxyUser, proxyPassword, response,
                          nullptr, errorText, errorCapacity);
}
