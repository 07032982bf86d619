/* The text of a request report: what went wrong or what was slow, who asked,
 * where it went, and the request bytes. Platform-free. */
#ifndef ORVISTO_REPORTTEXT_H
#define ORVISTO_REPORTTEXT_H

#include <stdint.h>

#include "Orvisto.h"
#include "proxy/ProxySettings.h"

/* The report with its zero; a longer one ends in "..." at 2047 characters. */
enum { REPORT_TEXT_SIZE = 2048 };
/* A success that took this long or longer is reported as slow. */
enum { REPORT_SLOW_MS = 10000 };

struct ReportInput {
    uint32_t result;
    const char* errorText; /* may be null or empty */
    const char* serverAddress;
    const char* serverPort;
    ProxySettings proxy;       /* the password is never shown: hidden in the request bytes */
    const ByteBuffer* request; /* may be null */
    uint32_t elapsed;          /* milliseconds */
    uint32_t processId;
    uint32_t threadId;
};

/* A stretch of a report's text that holds a caller's string (an address, a
 * port, a user name) rather than the library's own words: the two are in
 * different code pages, the library's Windows-1251, the caller's whatever
 * its system uses, so they are told apart until they are converted. */
struct ReportSpan {
    uint32_t start;
    uint32_t length;
};

/* The server's address and port, the proxy's address, port and user. */
enum { REPORT_CALLER_SPANS_MAX = 5 };

/* A report and where the caller's strings sit in it, in order; every byte
 * outside them is the library's. */
struct ReportPieces {
    char text[REPORT_TEXT_SIZE];
    ReportSpan callerSpans[REPORT_CALLER_SPANS_MAX];
    uint32_t callerSpanCount;
};

/* 1 when the outcome is to be reported (a failure, or a slow success). */
int ReportIsNeeded(uint32_t result, uint32_t elapsed);

/* Builds the report into text (REPORT_TEXT_SIZE bytes). Null texts are
 * taken as empty. The request bytes are shown with their credentials hidden
 * (CredentialMask). */
void BuildReportText(const ReportInput* input, char* text);

/* The same report into pieces->text, with the caller's strings marked. An
 * empty string, or one the cut left out, has no span; a cut one's span ends
 * before the cut mark. */
void BuildReportPieces(const ReportInput* input, ReportPieces* pieces);

#endif
