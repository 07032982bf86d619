#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <string>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"
#include "Common/CredentialMask.h"
#include "diagnostics/ReportText.h"

namespace {

ReportInput BaseInput()
{
    ReportInput in = {};
    in.result = 1;
    in.errorText = "";
    in.serverAddress = "srv1";
    in.serverPort = "8000";
    in.proxy.address = "proxy1";
    in.proxy.port = "3128";
    in.proxy.user = "alice";
    in.processId = 77;
    in.threadId = 88;
    return in;
}

std::string Build(const ReportInput& in)
{
    char text[REPORT_TEXT_SIZE];
    // The nonzero filler means the terminating zero has to come from BuildReportText, not from a
    // buffer that happened to hold zeros.
    memset(text, 'Z', sizeof text);
    BuildReportText(&in, text);
    EXPECT_LT(strlen(text), size_t(REPORT_TEXT_SIZE));
    return text;
}

} // namespace

TEST(ReportText, OnlyFailuresAndSlowSuccessesAreReported)
{
    // The 10000 ms mark is inclusive and matters only for result 0; other results are reported
    // even after 0 ms.
    EXPECT_FALSE(ReportIsNeeded(0, 9999));
    EXPECT_TRUE(ReportIsNeeded(0, 10000));
    EXPECT_TRUE(ReportIsNeeded(1, 0));
    EXPECT_TRUE(ReportIsNeeded(3, 0));
}

TEST(ReportText, FailureWithoutProxyOrDetails)
{
    ReportInput in = BaseInput();
    in.result = 3;
    in.elapsed = 0;
    EXPECT_EQ("Виникла помилка при передачі запиту. Код помилки - 3. "
              "Ід. процесу - 77, ід. потоку - 88. "
              "Параметри запиту: адреса - srv1, порт - 8000. "
              "Параметри proxy-серверу: не використовується. "
              "Додаткова інформація: відсутня. ",
              Build(in));
}

TEST(ReportText, SlowSuccessThroughProxyWithDetailsAndRequest)
{
    ReportInput in = BaseInput();
    in.result = 0;
    in.elapsed = 10000;
    in.proxy.useProxy = 1;
    in.proxy.proxyAuth = 1;
    in.errorText = "деталі";
    unsigned char byte = 'a';
    ByteBuffer request = {1, &byte};
    in.request = &request;
    EXPECT_EQ("Час виконання запиту 10000 мс. "
              "Ід. процесу - 77, ід. потоку - 88. "
              "Параметри запиту: адреса - srv1, порт - 8000. "
              "Параметри proxy-серверу: адреса - proxy1, порт - 3128, користувач - alice. "
              "Додаткова інформація: деталі.\n"
              "Запит (1): YQ==.\n",
              Build(in));
}

TEST(ReportText, ProxyWithoutCredentialsLeavesTheUserEmpty)
{
    ReportInput in = BaseInput();
    in.proxy.useProxy = 1;
    in.proxy.proxyAuth = 0;
    EXPECT_NE(
        std::string::npos,
        Build(in).find("Параметри proxy-серверу: адреса - proxy1, порт - 3128, користувач - . "));
}

TEST(ReportText, NoRequestPieceForADownloadOrAnEmptyBody)
{
    ReportInput in = BaseInput();
    unsigned char byte = 'a';
    ByteBuffer empty = {0, &byte};
    // Length without data and data without length must each be enough to drop the piece.
    ByteBuffer noData = {5, nullptr};
    const ByteBuffer* requests[] = {nullptr, &empty, &noData};
    for (const ByteBuffer* request : requests) {
        in.request = request;
        EXPECT_EQ(std::string::npos, Build(in).find("Запит (")) << (request ? request->length : 99);
    }
}

TEST(ReportText, LongRequestIsCutAtExactly2047Characters)
{
    ReportInput in = BaseInput();
    // 3000 bytes become 4000 base64 characters, so the request alone overruns the report. The
    // number in brackets still gives the full length, not the part shown.
    std::string body(3000, 'x');
    ByteBuffer request = {static_cast<uint32_t>(body.size()),
                          reinterpret_cast<unsigned char*>(&body[0])};
    in.request = &request;
    std::string text = Build(in);
    ASSERT_EQ(2047u, text.size());
    EXPECT_EQ("...", text.substr(2044));
    EXPECT_NE(std::string::npos, text.find("Запит (3000): eHh4"));
    /* Nothing is added after the cut, not even the closing ".\n". */
    EXPECT_EQ(std::string::npos, text.find(".\n", text.find("Запит")));
}

TEST(ReportText, LongAddressIsCutAndLaterPiecesAreDropped)
{
    ReportInput in = BaseInput();
    std::string address(2100, 'h');
    in.serverAddress = address.c_str();
    in.errorText = "детальний опис";
    std::string text = Build(in);
    ASSERT_EQ(2047u, text.size());
    EXPECT_EQ("hhh...", text.substr(2041));
    EXPECT_EQ(std::string::npos, text.find("Додаткова"));
}

TEST(ReportText, PieceThatJustFitsStaysWhole)
{
    /* Find an address length that leaves the report at exactly 2044
     * characters: whole pieces never go beyond that. */
    ReportInput in = BaseInput();
    in.serverAddress = "";
    size_t base = Build(in).size();
    // The report grows by one byte per address byte, so 2044 - base fills it exactly to the limit
    // for whole pieces.
    std::string address(2044 - base, 'a');
    in.serverAddress = address.c_str();
    std::string text = Build(in);
    EXPECT_EQ(2044u, text.size());
    EXPECT_NE("...", text.substr(text.size() - 3));

    // One byte more would make 2045, so the address is cut at 2044 and the mark brings the total
    // to 2047. The pointer is taken again because appending may move the string's storage.
    address += 'a';
    in.serverAddress = address.c_str();
    text = Build(in);
    EXPECT_EQ(2047u, text.size());
    EXPECT_EQ("...", text.substr(2044));
}

namespace {

/* The request bytes a report shows: its base64 after "Запит (N): ",
 * decoded as far as whole groups go. */
std::string ShownRequest(const std::string& text)
{
    const size_t piece = text.find("Запит (");
    if (piece == std::string::npos)
        return "<no request piece>";
    const size_t start = text.find("): ", piece) + 3;
    size_t end = start;
    // The scan ends at the first dot, whether it belongs to the closing ".\n" or to the cut mark.
    // The cast is needed because isalnum is undefined for negative char values.
    while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '+' || text[end] == '/' || text[end] == '='))
        end++;
    // A cut can fall inside a group of four: 1401 characters give 1400 to decode.
    const uint32_t length = static_cast<uint32_t>((end - start) / 4 * 4);
    ByteBuffer decoded = {0, nullptr};
    if (length == 0 || !Base64Decode(length, text.data() + start, &decoded))
        return "";
    std::string shown(reinterpret_cast<const char*>(decoded.data), decoded.length);
    FreeByteBuffer(&decoded);
    return shown;
}

// The input is taken by value, so the pointer to the local request never reaches the caller's
// copy.
std::string BuildWithRequest(ReportInput in, const std::string& body)
{
    ByteBuffer request = {static_cast<uint32_t>(body.size()),
                          reinterpret_cast<unsigned char*>(const_cast<char*>(body.data()))};
    in.request = &request;
    return Build(in);
}

} // namespace

TEST(ReportText, RequestBytesShowNoCredentials)
{
    ReportInput in = BaseInput();
    in.proxy.useProxy = 1;
    in.proxy.proxyAuth = 1;
    in.proxy.user = "bob";
    in.proxy.password = "right";
    const std::string M = MASK_MARKER;
    /* base64 of "bob:right" */
    EXPECT_EQ("POST / HTTP/1.0\r\nAuthorization: Basic " + M + "\r\n\r\npw=" + M + "&b=" + M,
              ShownRequest(BuildWithRequest(
                  in, "POST / HTTP/1.0\r\nAuthorization: Basic Ym9iOnJpZ2h0\r\n\r\n"
                      "pw=right&b=Ym9iOnJpZ2h0")));
    /* The user name and length still show as they are. */
    EXPECT_NE(std::string::npos, BuildWithRequest(in, "right").find("користувач - bob. "));
    EXPECT_NE(std::string::npos, BuildWithRequest(in, "right").find("Запит (5): "));

    /* Without credentials in use the password is not looked for; field
     * values are hidden all the same. */
    in.proxy.proxyAuth = 0;
    EXPECT_EQ("right\nProxy-Authorization: NTLM " + M,
              ShownRequest(BuildWithRequest(in, "right\nProxy-Authorization: NTLM TlRMTVNT")));
}

/* Wherever the report's cut falls, it falls on the masked bytes: a password
 * around the cut shows as a part of the marker at most. */
TEST(ReportText, PasswordAtTheCutStaysHidden)
{
    ReportInput in = BaseInput();
    in.proxy.proxyAuth = 1;
    in.proxy.password = "right";
    for (size_t at = 1100; at < 1600; at++) {
        const std::string shown = ShownRequest(
            BuildWithRequest(in, std::string(at, 'x') + "right" + std::string(300, 'x')));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(std::string::npos, shown.find_first_not_of("x*")) << "at " << at;
    }
}
