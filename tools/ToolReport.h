/* What the tool says after a request: on failure, the line that names what
 * failed and where, then the library's own text; the closing line; the
 * saved-file line; and --write-out. */
#ifndef ORVISTO_TOOL_TOOLREPORT_H
#define ORVISTO_TOOL_TOOLREPORT_H

#include <stdint.h>

#include <string>

#include "tools/ToolRoad.h"

struct ReportedCall {
    int result = 0;
    int exitCode = 0; /* what the tool exits with */
    double ms = 0;
    bool namesProxy = false; /* the closing line says which proxy, or "direct" */
    bool silent = false, verbose = false;
    bool kept = false; /* the body was kept in memory: keptBytes of it */
    uint64_t keptBytes = 0;
    std::string file; /* the file the library wrote the body into, or "" */
    std::string url;  /* what was asked for, for %{url_effective} */
    RoadPlan plan;
    std::string writeOut; /* the checked --write-out format, or "" */
};

/* Prints all of it on standard error, and --write-out's text where it
 * asks to go. Call after the trace has ended. */
void ReportCall(const ReportedCall& call);

#endif
