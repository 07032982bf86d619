/* Writing a failed or slow request to the Event Log (RequestReportWin.cpp). */
#ifndef ORVISTO_REQUESTREPORT_H
#define ORVISTO_REQUESTREPORT_H

#include <stdint.h>
#include <string.h>

#include "Common/ErrorText.h"
#include "Orvisto.h"
#include "diagnostics/RequestTimer.h"
#include "proxy/ProxySettings.h"

class OrvistoBase;

/* What a report says about the request besides its outcome. */
struct ReportedRequest {
    const char* serverAddress;
    const char* serverPort;
    const ProxySettings* proxy; /* null: sent straight, with no proxy parameters */
    const ByteBuffer* request;  /* the request bytes shown, or null */
};

/* Writes a failed or slow request to the Event Log; a quick success is not
 * written. The proxy password is never written: it is hidden wherever it
 * occurs in the request bytes. */
void ReportRequest(const OrvistoBase& connector, const ReportedRequest& reported, uint32_t result,
                   const char* errorText, uint32_t elapsed);

/* Reports a request refused before anything was sent: the invalid-parameter
 * message, no time spent. Returns RESULT_FAILED. */
int ReportRefused(const OrvistoBase& connector, const ReportedRequest& reported);

/*
 * Runs attempt (a callable taking the ErrorText to fill and returning a
 * RESULT_ code) on a fresh text, timed, and reports its result and time: the
 * one way an operation's attempt is timed and reported. Returns the result.
 */
template <class Attempt>
int RunReportedAttempt(const OrvistoBase& connector, const ReportedRequest& reported,
                       Attempt attempt)
{
    char text[ERROR_TEXT_CAPACITY];
    memset(text, 0, sizeof text);
    const ErrorText error = {text, sizeof text};
    RequestTimer timer;
    StartRequestTimer(&timer);
    const int result = attempt(error);
    const uint32_t elapsed = StopRequestTimer(&timer);
    ReportRequest(connector, reported, static_cast<uint32_t>(result), text, elapsed);
    return result;
}

#endif
