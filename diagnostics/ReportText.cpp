#include "diagnostics/ReportText.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/Base64.h"
#include "Common/Messages.h"
#include "Common/TextCut.h"
#include "diagnostics/CredentialMask.h"

namespace {

/* The report being filled. Once a piece had to be cut the report is complete
 * and every later append adds nothing. */
struct Report {
    char* text;
    uint32_t fill;
    bool complete;
};

/* Request bytes whose base64 fills a whole report: a multiple of 3, so the
 * encoding of this many bytes is the start of the encoding of them all. More
 * could never show, and a large body need not be encoded whole. */
const uint32_t REPORT_REQUEST_BYTES_MAX = REPORT_TEXT_SIZE / 4 * 3;

void Append(Report* report, const char* piece)
{
    if (report->complete || !piece)
        return;
    const size_t length = strlen(piece);
    /* Every whole piece leaves the mark's room, so a cut always has it. */
    const uint32_t room = REPORT_TEXT_SIZE - report->fill;
    if (PutCutText(report->text + report->fill, room, piece, length))
        report->fill += static_cast<uint32_t>(length);
    else
        report->complete = true;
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

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

/* The request bytes that can show, in base64, with the credentials hidden
 * before they are encoded: base64 would hide them from any search after. */
void AppendRequestBytes(Report* report, const ReportInput* input)
{
    const ByteBuffer* request = input->request;
    if (!request || !request->data || request->length == 0)
        return;
    /* The request's own authorization fields are hidden as fields. */
    MaskSecrets secrets = {input->proxyAuth ? input->proxyUser : nullptr,
                           input->proxyAuth ? input->proxyPassword : nullptr, nullptr};
    ByteBuffer shown = {0, nullptr};
    char* encoded = nullptr;
    int haveEncoding = 0;
    if (MaskCredentials(request->data, request->length, &secrets, REPORT_REQUEST_BYTES_MAX,
                        &shown)) {
        haveEncoding = Base64EncodeToString(&shown, &encoded);
        FreeMaskedCopy(&shown);
    }
    AppendF(report, REPORT_REQUEST, static_cast<int>(request->length));
    if (haveEncoding) {
        Append(report, encoded);
        free(encoded);
    }
    Append(report, ".\n");
}

} // namespace

int ReportIsNeeded(uint32_t result, uint32_t elapsed)
{
    return result != 0 || elapsed >= REPORT_SLOW_MS;
}

void BuildReportText(const ReportInput* input, char* text)
{
    Report report = {text, 0, false};
    text[0] = '\0';

    if (input->result != 0)
        AppendF(&report, REPORT_FAILED, static_cast<int>(input->result));
    else
        AppendF(&report, REPORT_SLOW, static_cast<int>(input->elapsed));
    AppendF(&report, REPORT_IDS, static_cast<int>(input->processId),
            static_cast<int>(input->threadId));
    AppendF(&report, REPORT_SERVER, OrEmpty(input->serverAddress), OrEmpty(input->serverPort));
    if (input->useProxy)
        AppendF(&report, REPORT_PROXY, OrEmpty(input->proxyAddress), OrEmpty(input->proxyPort),
                input->proxyAuth ? OrEmpty(input->proxyUser) : "");
    else
        Append(&report, REPORT_NO_PROXY);

    if (input->errorText && input->errorText[0]) {
        Append(&report, REPORT_INFO);
        Append(&report, input->errorText);
        Append(&report, ".\n");
    } else {
        Append(&report, REPORT_NO_INFO);
    }
    AppendRequestBytes(&report, input);
}
