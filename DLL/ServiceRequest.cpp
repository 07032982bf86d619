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

#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "Common/TextOrEmpty.h"
#include "DLL/RequestId.h"
#include "diagnostics/RequestReport.h"
#include "http/RequestHead.h"
#include "proxy/ProxyLoop.h"
#include "proxy/SplitUrl.h"

namespace {

/* One entry of the server list, with its zero. A longer entry is refused:
 * its host field and path could not fit their buffers either. */
enum { SERVER_ENTRY_SIZE = 272 };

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

/*
 * One attempt at server, timed and reported. entryCut says that the walk could
 * not copy the whole entry (server is its marked start): the attempt is then
 * refused without sending anything, and reported like any failure.
 */
int RunTimedAttempt(const OrvistoBase& connector, const ServiceCall& call, const char* server,
                    bool entryCut, const ProxySettings& proxy, ByteBuffer* response)
{
    /* The password stays out of the Event Log: the report hides it. */
    const ReportedRequest reported = {server, call.port, &proxy, call.request};
    return RunReportedAttempt(connector, reported, [&](const ErrorText& error) {
        if (entryCut)
            return FailWithText(error, MSG_INVALID_PARAMETER);
        return BuildServiceRequest(connector, call, server, proxy, response, error);
    });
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

int SendServiceRequest(const OrvistoBase& connector, const ServiceCall& call, char* servers,
                       const ProxySettings& proxy, ByteBuffer* response)
{
    /* A missing list is walked as an empty one, and never rewritten. */
    const char* cursor = TextOrEmpty(servers);
    int result;
    do {
        size_t length = strcspn(cursor, ";");
        char entry[SERVER_ENTRY_SIZE];
        bool whole = CopyEntry(cursor, length, entry);
        try {
            result = RunTimedAttempt(connector, call, entry, !whole, proxy, response);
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

int SendTimedServiceRequest(const OrvistoBase& connector, const ServiceCall& call,
                            const char* server, const ProxySettings& proxy, ByteBuffer* response)
{
    return RunTimedAttempt(connector, call, server, false, proxy, response);
}

int BuildServiceRequest(const OrvistoBase& connector, const ServiceCall& call, const char* server,
                        const ProxySettings& proxy, ByteBuffer* response, const ErrorText& error)
{
    if (!IsReadableBuffer(call.request) || !server)
        return FailWithText(error, MSG_INVALID_PARAMETER);

    char hostField[URL_PART_SIZE];
    char path[URL_PART_SIZE];
    if (!SplitUrl(server, hostField, path))
        return FailWithText(error, MSG_INVALID_PARAMETER);

    ServiceFraming framing;
    if (!FindServiceFraming(call.serviceType, &framing))
        return FailWithText(error, MSG_INVALID_PARAMETER);
    const char* servicePath = path[0] != '\0' ? path : framing.path;
    if (!servicePath)
        return FailWithText(error, MSG_INVALID_PARAMETER);

    char head[REQUEST_HEAD_SIZE];
    if (FormatServiceHead(head, hostField, servicePath, call.request->length, framing.contentType,
                          CurrentRequestId()) < 0)
        return FailWithText(error, MSG_INVALID_PARAMETER);

    const RoadRequest road = {hostField, servicePath, call.port, head, call.request};
    const BodyTarget target = {response, nullptr};
    return SendViaProxies(connector, road, proxy, target, error);
}
