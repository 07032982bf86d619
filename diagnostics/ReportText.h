/* The text of a request report: what went wrong or what was slow, who asked,
 * where it went, and the request bytes. Platform-free. */
#ifndef ORVISTO_REPORTTEXT_H
#define ORVISTO_REPORTTEXT_H

#include <stdint.h>

#include "Orvisto.h"

/* The report with its zero; a longer one ends in "..." at 2047 characters. */
enum { REPORT_TEXT_SIZE = 2048 };
/* A success that took this long or longer is reported as slow. */
enum { REPORT_SLOW_MS = 10000 };

struct ReportInput {
    uint32_t result;
    const char* errorText; /* may be null or empty */
    const char* serverAddress;
    const char* serverPort;
    int useProxy;
    const char* proxyAddress;
    const char* proxyPort;
    int proxyAuth;
    const char* proxyUser;
    const char* proxyPassword; /* never shown: hidden in the request bytes */
    const ByteBuffer* request; /* may be null */
    uint32_t elapsed;          /* milliseconds */
    uint32_t processId;
    uint32_t threadId;
};

/* 1 when the outcome is to be reported (a failure, or a slow success). */
int ReportIsNeeded(uint32_t result, uint32_t elapsed);

/* Builds the report into text (REPORT_TEXT_SIZE bytes). Null texts are
 * taken as empty. The request bytes are shown with their credentials hidden
 * (CredentialMask). */
void BuildReportText(const ReportInput* input, char* text);

#endif
