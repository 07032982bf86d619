#include "diagnostics/ReportText.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/CredentialMask.h"
#include "Common/Messages.h"
#include "Common/ShownBase64.h"
#include "Common/TextCut.h"

namespace {

/* The report being filled. Once a piece had to be cut the report is complete
 * and every later append adds nothing. */
struct Report {
    char* text;
    uint32_t fill;
    bool complete;
    ReportPieces* pieces; /* where the caller's strings are marked */
};

/* Appends the length bytes at piece by the cutting rule. */
void AppendBytes(Report* report, const char* piece, size_t length)
{
    if (report->complete || !piece)
        return;
    /* Every whole piece leaves the mark's room, so a cut always has it. */
    const uint32_t room = REPORT_TEXT_SIZE - report->fill;
    if (PutCutText(report->text + report->fill, room, piece, length))
        report->fill += static_cast<uint32_t>(length);
    else
        report->complete = true;
}

void Append(Report* report, const char* piece)
{
    if (piece)
        AppendBytes(report, piece, strlen(piece));
}

/* Formats a piece in full (no piece is limited before the append rule) and
 * appends it. A piece that cannot get its memory is left out. */
void AppendF(Report* report, const char* format, ...)
{
    if (report->complete)
        return;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0)
        return;
    char* piece = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!piece)
        return;
    va_start(args, format);
    vsnprintf(piece, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    Append(report, piece);
    free(piece);
}

/* Appends a caller's string and marks the part of it that went in. */
void AppendCaller(Report* report, const char* piece)
{
    if (report->complete || !piece || !piece[0])
        return;
    const uint32_t start = report->fill;
    Append(report, piece);
    size_t landed = strlen(report->text + start);
    /* A cut piece ends in the cut mark, which is the library's ("..." is the
     * same in every code page, but a cut caller's string may end in half a
     * character that would take the mark's first dot with it). */
    if (report->complete)
        landed = landed > TEXT_CUT_MARK_ROOM - 1 ? landed - (TEXT_CUT_MARK_ROOM - 1) : 0;
    ReportPieces* pieces = report->pieces;
    if (landed == 0 || pieces->callerSpanCount == REPORT_CALLER_SPANS_MAX)
        return;
    pieces->callerSpans[pieces->callerSpanCount].start = start;
    pieces->callerSpans[pieces->callerSpanCount].length = static_cast<uint32_t>(landed);
    pieces->callerSpanCount++;
}

/* Appends a piece of the library's whose conversions are all "%s", filled
 * with the caller's strings in order, each marked. Appended bit by bit it
 * cuts where the whole formatted piece would have been cut. */
void AppendWithCallerStrings(Report* report, const char* format, const char* const* strings,
                             int count)
{
    const char* at = format;
    for (int i = 0; i < count; i++) {
        const char* conversion = strstr(at, "%s");
        if (!conversion)
            break;
        AppendBytes(report, at, static_cast<size_t>(conversion - at));
        AppendCaller(report, strings[i]);
        at = conversion + 2;
    }
    Append(report, at);
}

/* The request bytes that can show, in base64, with the credentials hidden
 * before they are encoded: base64 would hide them from any search after. */
void AppendRequestBytes(Report* report, const ReportInput* input)
{
    const ByteBuffer* request = input->request;
    if (!request || !request->data || request->length == 0)
        return;
    /* The request's own authorization fields are hidden as fields. */
    const ProxySettings& proxy = input->proxy;
    MaskSecrets secrets = {proxy.proxyAuth ? proxy.user : nullptr,
                           proxy.proxyAuth ? proxy.password : nullptr, nullptr};
    /* No more can show than a whole report holds. */
    char* encoded = nullptr;
    const int haveEncoding =
        EncodeShownBase64(request->data, request->length, &secrets, REPORT_TEXT_SIZE, &encoded);
    AppendF(report, REPORT_REQUEST, static_cast<int>(request->length));
    if (haveEncoding) {
        Append(report, encoded);
        FreeShownBase64(encoded);
    }
    Append(report, ".\n");
}

} // namespace

int ReportIsNeeded(uint32_t result, uint32_t elapsed)
{
    return result != 0 || elapsed >= REPORT_SLOW_MS;
}

void BuildReportPieces(const ReportInput* input, ReportPieces* pieces)
{
    Report report = {pieces->text, 0, false, pieces};
    pieces->text[0] = '\0';
    pieces->callerSpanCount = 0;

    if (input->result != 0)
        AppendF(&report, REPORT_FAILED, static_cast<int>(input->result));
    else
        AppendF(&report, REPORT_SLOW, static_cast<int>(input->elapsed));
    AppendF(&report, REPORT_IDS, static_cast<int>(input->processId),
            static_cast<int>(input->threadId));
    const char* server[] = {input->serverAddress, input->serverPort};
    AppendWithCallerStrings(&report, REPORT_SERVER, server, 2);
    const ProxySettings& proxy = input->proxy;
    if (proxy.useProxy) {
        const char* shown[] = {proxy.address, proxy.port, proxy.proxyAuth ? proxy.user : ""};
        AppendWithCallerStrings(&report, REPORT_PROXY, shown, 3);
    } else {
        Append(&report, REPORT_NO_PROXY);
    }

    /* The error text is the library's own message (a quoted answer in it is
     * base64, plain ASCII). */
    if (input->errorText && input->errorText[0]) {
        Append(&report, REPORT_INFO);
        Append(&report, input->errorText);
        Append(&report, ".\n");
    } else {
        Append(&report, REPORT_NO_INFO);
    }
    AppendRequestBytes(&report, input);
}

void BuildReportText(const ReportInput* input, char* text)
{
    ReportPieces pieces;
    BuildReportPieces(input, &pieces);
    memcpy(text, pieces.text, strlen(pieces.text) + 1);
}
