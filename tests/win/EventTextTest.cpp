// The event texts read the same whatever the process's ANSI code page is:
// the library's own words (Windows-1251 in the binary) and the caller's
// strings (in the ANSI code page) both arrive in UTF-16 through
// ReportEventW, directly and through the host tool's verbose road.
// ORVISTO_EXPECT_ACP, when set, names the code page the run must have.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "Common/Messages.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "ToolRun.h"
#include "diagnostics/EventSource.h"

namespace {

// Nothing listens there: every request fails at once and is reported.
const char REFUSED_PORT[] = "1";

// A user name with a letter beyond ASCII that the ANSI code page has: a
// Western one for 1252, a Cyrillic one for 1251.
std::wstring NameOfThisCodePage()
{
    const std::wstring names[] = {L"J\u00FCrgen", L"\u041E\u043B\u0435\u043D\u0430"};
    for (const std::wstring& name : names) {
        BOOL lost = FALSE;
        std::string bytes = BytesIn(CP_ACP, name);
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(),
                            static_cast<int>(name.size()), nullptr, 0, nullptr, &lost);
        if (!lost && bytes.size() == name.size())
            return name;
    }
    return L"";
}

CapturedEvent OnlyEvent(std::vector<CapturedEvent> events)
{
    EXPECT_EQ(1u, events.size());
    if (events.empty())
        return CapturedEvent();
    EXPECT_TRUE(events[0].wide);
    return events[0];
}

} // namespace

TEST(EventText, RunsInTheExpectedCodePage)
{
    const char* expected = getenv("ORVISTO_EXPECT_ACP");
    if (expected && expected[0]) {
        EXPECT_EQ(static_cast<UINT>(atoi(expected)), GetACP());
    }
    ASSERT_FALSE(NameOfThisCodePage().empty()) << "code page " << GetACP();
}

TEST(EventText, LibraryWordsAreUkrainianInUtf16)
{
    ASSERT_TRUE(CaptureEvents(GetModuleHandleA(nullptr)));
    TakeCapturedEvents();
    WriteEvent(EVENT_SOURCE_NAME, MSG_INVALID_PARAMETER, EventIdError);
    CapturedEvent e = OnlyEvent(TakeCapturedEvents());
    EXPECT_EQ(L"\u041D\u0435\u0432\u0456\u0440\u043D\u0438\u0439 "
              L"\u043F\u0430\u0440\u0430\u043C\u0435\u0442\u0440",
              e.wideText);
    // The Windows-1251 view the other tests compare is the library's bytes.
    EXPECT_EQ(MSG_INVALID_PARAMETER, e.text);
}

// The caller's strings of a report come from the ANSI code page, the words
// around them from Windows-1251; a mix-up shows in either.
TEST(EventText, CallerStringsKeepTheirLettersInAReport)
{
    LoadOrvisto();
    IOrvisto* connector = SharedConnector();
    ASSERT_NE(nullptr, connector);
    const std::wstring name = NameOfThisCodePage();
    const std::string user = BytesIn(CP_ACP, name);
    struct Case {
        const char* what;
        std::wstring url;
        int useProxy;
        std::wstring expected; // a stretch of the report, library words around caller strings
    };
    const Case cases[] = {
        {"proxy user", L"http://127.0.0.1/", 1,
         L"\u041F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u0438 proxy-\u0441\u0435\u0440\u0432"
         L"\u0435\u0440\u0443: \u0430\u0434\u0440\u0435\u0441\u0430 - 127.0.0.1, \u043F\u043E"
         L"\u0440\u0442 - 1, \u043A\u043E\u0440\u0438\u0441\u0442\u0443\u0432\u0430\u0447 - " +
             name + L". "},
        {"address", L"http://127.0.0.1:1/" + name, 0,
         L"\u0430\u0434\u0440\u0435\u0441\u0430 - http://127.0.0.1:1/" + name + L", "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = BytesIn(CP_ACP, c.url);
        TakeCapturedEvents();
        ByteBuffer response = {0, nullptr};
        int result = connector->SendGetRequest(url.c_str(), c.useProxy, "127.0.0.1", REFUSED_PORT,
                                               1, user.c_str(), "secret", &response, nullptr);
        connector->FreeBuffer(&response);
        EXPECT_NE(RESULT_OK, result);
        CapturedEvent e = OnlyEvent(TakeCapturedEvents());
        EXPECT_EQ(0u, e.wideText.find(L"\u0412\u0438\u043D\u0438\u043A\u043B\u0430 "))
            << BytesIn(CP_UTF8, e.wideText);
        EXPECT_NE(std::wstring::npos, e.wideText.find(c.expected)) << BytesIn(CP_UTF8, e.wideText);
    }
}

// The tool's -v and its one-line reason show the same text in UTF-8, the
// user name read from its command line in UTF-16 and given to the library
// in the ANSI code page.
TEST(EventText, ToolShowsTheEventInUtf8)
{
    const std::wstring name = NameOfThisCodePage();
    std::string port = std::string("127.0.0.1:") + REFUSED_PORT;
    ToolRun run =
        RunTool({"-v", "-x", port, "-U", BytesIn(CP_UTF8, name) + ":secret", "http://127.0.0.1/"});
    EXPECT_NE(0u, run.exitCode);
    const std::string shown = BytesIn(
        CP_UTF8, L"\u043A\u043E\u0440\u0438\u0441\u0442\u0443\u0432\u0430\u0447 - " + name + L". ");
    EXPECT_TRUE(Contains(run.err, shown)) << run.err;
    EXPECT_TRUE(Contains(run.err, BytesIn(CP_UTF8, L"\u0412\u0438\u043D\u0438\u043A\u043B\u0430 "
                                                   L"\u043F\u043E\u043C\u0438\u043B\u043A\u0430")))
        << run.err;
    // Without -v the one-line reason is the same text.
    ToolRun quiet =
        RunTool({"-x", port, "-U", BytesIn(CP_UTF8, name) + ":secret", "http://127.0.0.1/"});
    EXPECT_NE(0u, quiet.exitCode);
    EXPECT_TRUE(Contains(quiet.err, "orvisto: ")) << quiet.err;
    EXPECT_TRUE(Contains(quiet.err, shown)) << quiet.err;
}
