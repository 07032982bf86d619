/* -w/--write-out: a text with %{variable} in it, written after the request,
 * curl's variable names where they mean the same and the tool's own beside
 * them; %{json} gives them all. */
#ifndef ORVISTO_TOOL_TOOLWRITEOUT_H
#define ORVISTO_TOOL_TOOLWRITEOUT_H

#include <stdint.h>

#include <string>

/* What one request came to. */
struct RequestOutcome {
    std::string urlEffective; /* what was asked for, as an http:// (or tcp://) URL */
    int httpCode = 0;         /* of the last answer to the request (0: none) */
    std::string httpReason;
    double timeTotal = 0;      /* seconds */
    uint64_t sizeDownload = 0; /* body bytes delivered (received, when it failed) */
    int exitCode = 0;
    std::string errorMessage; /* the failure line, "" on success */
    std::string result;       /* "RESULT_OK" ... */
    int resultCode = 0;
    std::string cause; /* the failure's short name, "" on success */
    std::string server, serverAddress, proxy;
    int winsockError = 0;
    std::string libraryMessage; /* the library's own text of the failure */
};

/* Checks a format (its "@FILE" read first) before anything is sent. True
 * with the text to expand in *format; false with the reason in *error. */
bool ReadWriteOut(const std::string& given, std::string* format, std::string* error);

/* The format with its variables and escapes (\n, \r, \t, \\, %%) replaced:
 * what goes to standard output, and what %{stderr} sent to standard error
 * (back with %{stdout}). */
struct WriteOutText {
    std::string out, err;
};
WriteOutText ExpandWriteOut(const std::string& format, const RequestOutcome& outcome);

#endif
