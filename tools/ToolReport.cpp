#include "tools/ToolReport.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "Common/Messages.h"
#include "Orvisto.h"
#include "tools/ToolCommands.h"
#include "tools/ToolFailure.h"
#include "tools/ToolIo.h"
#include "tools/ToolText.h"
#include "tools/ToolTrace.h"
#include "tools/ToolWriteOut.h"

namespace {

const double BYTES_PER_MIB = 1048576.0;
/* In the library's text a Base64 run (a peer's answer quoted by the
 * library) longer than this is cut to its start; -v shows it whole. */
const size_t REASON_RUN_MAX = 80;
const size_t REASON_RUN_KEPT = 40;

bool IsBase64Byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

/* text with every long Base64 run cut to its start. */
std::string ShortenRuns(const std::string& text)
{
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && IsBase64Byte(text[end]))
            end++;
        if (end - at > REASON_RUN_MAX) {
            shown += text.substr(at, REASON_RUN_KEPT) + "... (" + std::to_string(end - at) +
                     " characters)";
        } else {
            shown += text.substr(at, end - at);
        }
        if (end < text.size())
            shown += text[end++];
        at = end;
    }
    return shown;
}

/* The reason of the last failed attempt as the library wrote it, without
 * the request's bytes and with quoted answers cut short (-v shows the whole
 * event). */
std::string LibraryReason()
{
    const std::vector<TracedEvent>& events = TracedEvents();
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (e->type != EVENTLOG_ERROR_TYPE)
            continue;
        /* The screen's text: the caller's strings in it came from the
         * system's code page, not from Windows-1251. */
        std::string text = e->utf8;
        const char* bracket = strchr(REPORT_REQUEST, '(');
        if (bracket) {
            const std::string lead = Utf8FromCp1251(std::string(REPORT_REQUEST, bracket + 1));
            const size_t cut = text.find(lead);
            if (cut != std::string::npos)
                text.resize(cut);
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return ShortenRuns(text);
    }
    return "";
}

std::string RateText(double bytes, double ms)
{
    if (ms <= 0)
        return "rate not measured";
    double perSecond = bytes / (ms / 1000.0);
    char text[48];
    if (perSecond >= BYTES_PER_MIB)
        snprintf(text, sizeof text, "%.1f MiB/s", perSecond / BYTES_PER_MIB);
    else
        snprintf(text, sizeof text, "%.1f KiB/s", perSecond / 1024.0);
    return text;
}

/* "RESULT_OK (0), 33.2 ms, 24 bytes, HTTP 200, proxy h:p". */
void PrintClosingLine(const ReportedCall& call, const RoadSummary& road)
{
    fprintf(stderr, "%s (%d), %.1f ms", ResultName(call.result), call.result, call.ms);
    if (call.result == RESULT_OK && call.kept)
        fprintf(stderr, ", %llu bytes", static_cast<unsigned long long>(call.keptBytes));
    if (road.httpCode)
        fprintf(stderr, ", HTTP %d", road.httpCode);
    if (call.namesProxy) {
        if (!road.chosen)
            fprintf(stderr, ", no proxy chosen");
        else if (road.proxy.empty())
            fprintf(stderr, ", direct");
        else
            fprintf(stderr, ", proxy %s", road.proxy.c_str());
    }
    fprintf(stderr, "\n");
}

RequestOutcome Outcome(const ReportedCall& call, const RoadSummary& road,
                       const FailureLine& failure, const std::string& reason)
{
    RequestOutcome outcome;
    outcome.urlEffective = call.url;
    outcome.httpCode = road.httpCode;
    outcome.httpReason = road.httpReason;
    outcome.timeTotal = call.ms / 1000.0;
    outcome.sizeDownload = TracedBodyBytes(); /* what came, when it was not delivered */
    if (call.result == RESULT_OK && call.kept)
        outcome.sizeDownload = call.keptBytes;
    else if (call.result == RESULT_OK && !call.file.empty() && FileSize(call.file) >= 0)
        outcome.sizeDownload = static_cast<uint64_t>(FileSize(call.file));
    outcome.exitCode = call.exitCode;
    outcome.errorMessage = failure.text;
    outcome.result = ResultName(call.result);
    outcome.resultCode = call.result;
    outcome.cause = failure.cause;
    if (!road.server.endpoint.name.empty())
        outcome.server = EndpointText(road.server.endpoint);
    outcome.serverAddress = road.server.address;
    outcome.proxy = road.proxy;
    outcome.winsockError = failure.winsockError;
    outcome.libraryMessage = reason;
    return outcome;
}

} // namespace

void ReportCall(const ReportedCall& call)
{
    const std::vector<RoadStep>& steps = RoadSteps();
    const RoadSummary road = SummarizeRoad(call.plan, steps);
    const std::string reason = call.result == RESULT_OK ? "" : LibraryReason();
    FailureLine failure;
    if (call.result != RESULT_OK) {
        failure = DescribeFailure(call.plan, steps, reason);
        fprintf(stderr, "orvisto: %s\n", failure.text.c_str());
        /* With -v the library's whole event is above already. */
        if (!reason.empty() && !call.verbose)
            fprintf(stderr, "orvisto: the library reports: %s\n", reason.c_str());
    }
    /* A body that could not be written has said so instead. */
    const bool written = call.exitCode == ExitFor(call.result);
    if (!call.silent && written)
        PrintClosingLine(call, road);
    if (call.result == RESULT_OK && !call.file.empty() && !call.silent && written) {
        long long size = FileSize(call.file);
        fprintf(stderr, "saved %s: %lld bytes, %s\n", call.file.c_str(), size,
                RateText(static_cast<double>(size), call.ms).c_str());
    }
    if (call.writeOut.empty())
        return;
    const WriteOutText text = ExpandWriteOut(call.writeOut, Outcome(call, road, failure, reason));
    fwrite(text.out.data(), 1, text.out.size(), ToolOut());
    fflush(ToolOut());
    fwrite(text.err.data(), 1, text.err.size(), stderr);
    fflush(stderr);
}
