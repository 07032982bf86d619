// Where the caller's strings sit in a report: exactly over the strings, in
// order, none over the library's words, and a cut one stops before the cut
// mark.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "diagnostics/ReportText.h"

namespace {

ReportInput Input(const char* address, const char* port, int useProxy, int proxyAuth)
{
    ReportInput in = {};
    in.result = 1;
    in.errorText = "";
    in.serverAddress = address;
    in.serverPort = port;
    in.proxy.useProxy = useProxy;
    in.proxy.address = "pr\xF6xy";
    in.proxy.port = "3128";
    in.proxy.proxyAuth = proxyAuth;
    in.proxy.user = "J\xFCrgen";
    in.processId = 7;
    in.threadId = 8;
    return in;
}

std::vector<std::string> Marked(const ReportPieces& pieces)
{
    std::vector<std::string> marked;
    for (uint32_t i = 0; i < pieces.callerSpanCount; i++)
        marked.push_back(
            std::string(pieces.text + pieces.callerSpans[i].start, pieces.callerSpans[i].length));
    return marked;
}

// The text with the caller's spans taken out.
std::string Unmarked(const ReportPieces& pieces)
{
    std::string rest;
    uint32_t at = 0;
    // Spans must ascend without overlapping: the subtraction is unsigned, so a span starting
    // before the previous end would wrap to a huge count. Spans at 5 for 3 bytes and at 10 for 2
    // keep bytes 0-4, 8-9 and the tail from 12.
    for (uint32_t i = 0; i < pieces.callerSpanCount; i++) {
        rest.append(pieces.text + at, pieces.callerSpans[i].start - at);
        at = pieces.callerSpans[i].start + pieces.callerSpans[i].length;
    }
    return rest + (pieces.text + at);
}

} // namespace

TEST(ReportPieces, SpansCoverTheCallerStringsAndNothingElse)
{
    struct Case {
        const char* what;
        ReportInput in;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {"proxy with a user",
         Input("http://h\xE9/", "80", 1, 1),
         {"http://h\xE9/", "80", "pr\xF6xy", "3128", "J\xFCrgen"}},
        {"proxy without authentication shows no user",
         Input("srv", "80", 1, 0),
         {"srv", "80", "pr\xF6xy", "3128"}},
        {"no proxy", Input("srv", "80", 0, 1), {"srv", "80"}},
        {"empty and absent strings have no span", Input("", nullptr, 0, 0), {}},
        {"conversions in a caller's string stay text", Input("%s%d", "%n", 0, 0), {"%s%d", "%n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportPieces pieces;
        BuildReportPieces(&c.in, &pieces);
        EXPECT_EQ(c.marked, Marked(pieces));

        // Same text as the plain builder; without the spans, the text of the
        // same report with every caller's string empty.
        char text[REPORT_TEXT_SIZE];
        BuildReportText(&c.in, text);
        EXPECT_STREQ(text, pieces.text);
        ReportInput blank = c.in;
        blank.serverAddress = blank.serverPort = blank.proxy.address = blank.proxy.port =
            blank.proxy.user = "";
        BuildReportText(&blank, text);
        EXPECT_EQ(std::string(text), Unmarked(pieces));
    }
}

TEST(ReportPieces, ACutStringEndsBeforeTheCutMark)
{
    const std::string longAddress(3000, '\xE4');
    ReportInput in = Input(longAddress.c_str(), "80", 1, 1);
    ReportPieces pieces;
    BuildReportPieces(&in, &pieces);
    const size_t length = strlen(pieces.text);
    ASSERT_EQ(size_t(REPORT_TEXT_SIZE - 1), length);
    EXPECT_EQ("...", std::string(pieces.text + length - 3));
    // The lines below read the first span, so a wrong count has to end the test here.
    ASSERT_EQ(1u, pieces.callerSpanCount); // nothing after the cut
    EXPECT_EQ(length - 3, pieces.callerSpans[0].start + pieces.callerSpans[0].length);
    EXPECT_EQ(std::string(pieces.callerSpans[0].length, '\xE4'), Marked(pieces)[0]);
}
