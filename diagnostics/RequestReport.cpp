/*
 * Filters a finished request by its result and elapsed time, then gathers the server, proxy and
 * request details into one input, has that laid out as text in a stack buffer and writes the text
 * to the Event Log.
 */
#include "diagnostics/RequestReport.h"

#include <windows.h>

#include "diagnostics/EventSource.h"
#include "diagnostics/ReportText.h"

void ReportRequest(const OrvistoBase&, uint32_t result, const char* errorText,
                   const char* serverAddress, const char* serverPort, int useProxy,
                   const char* proxyAddress, const char* proxyPort, int proxyAuth,
                   const char* proxyUser, const ByteBuffer* request, uint32_t elapsed,
                   const char* proxyPassword)
{
    if (!ReportIsNeeded(result, elapsed))
        return;
    ReportInput input;
    input.result = result;
    input.errorText = errorText;
    input.serverAddress = serverAddress;
    input.serverPort = serverPort;
    input.useProxy = useProxy;
    input.proxyAddress = proxyAddress;
    input.proxyPort = proxyPort;
    input.proxyAuth = proxyAuth;
    input.proxyUser = proxyUser;
    input.proxyPassword = proxyPassword;
    input.request = request;
    input.elapsed = elapsed;
    input.processId = GetCurrentProcessId();
    input.threadId = GetCurrentThreadId();

    char text[REPORT_TEXT_SIZE];
    BuildReportText(&input, text);
    // Past the filter a zero result means a slow success, so it goes out as a warning; a nonzero
    // result is an error.
    WriteEvent(EVENT_SOURCE_NAME, text, result != 0 ? EventIdError : EventIdWarning);
}
