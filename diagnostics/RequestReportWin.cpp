/*
 * Writes failed or slow requests to the Event Log, as pieces built from one gathered input. A
 * request refused before sending takes the same path with a fixed error text.
 */
#include "diagnostics/RequestReport.h"

#include <windows.h>

#include "Common/Messages.h"
#include "diagnostics/EventSource.h"
#include "diagnostics/ReportText.h"

void ReportRequest(const OrvistoBase&, const ReportedRequest& reported, uint32_t result,
                   const char* errorText, uint32_t elapsed)
{
    if (!ReportIsNeeded(result, elapsed))
        return;
    // Stands in for a null proxy: input.proxy holds a value, not a pointer, so a direct request
    // needs zeroed settings to copy.
    const ProxySettings none = {0, nullptr, nullptr, 0, nullptr, nullptr};
    ReportInput input;
    input.result = result;
    input.errorText = errorText;
    input.serverAddress = reported.serverAddress;
    input.serverPort = reported.serverPort;
    input.proxy = reported.proxy ? *reported.proxy : none;
    input.request = reported.request;
    input.elapsed = elapsed;
    input.processId = GetCurrentProcessId();
    input.threadId = GetCurrentThreadId();

    ReportPieces pieces;
    BuildReportPieces(&input, &pieces);
    WriteReportEvent(EVENT_SOURCE_NAME, pieces, result != 0 ? EventIdError : EventIdWarning);
}

int ReportRefused(const OrvistoBase& connector, const ReportedRequest& reported)
{
    char text[ERROR_TEXT_CAPACITY];
    memset(text, 0, sizeof text);
    const ErrorText error = {text, sizeof text};
    SetErrorText(error, MSG_INVALID_PARAMETER);
    // With an elapsed time of 0, slowness plays no part and the failed result alone speaks for
    // writing the entry.
    ReportRequest(connector, reported, RESULT_FAILED, text, 0);
    return RESULT_FAILED;
}
