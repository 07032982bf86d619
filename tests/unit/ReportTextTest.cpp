#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ReportText.h"

namespace {

ReportInput BaseInput()
{
    ReportInput in = {};
    in.result = 1;
    in.errorText = "";
    in.serverAddress = "srv1";
    in.serverPort = "8000";
    in.proxyAddress = "proxy1";
    in.proxyPort = "3128";
    in.proxyUser = "alice";
    in.processId = 77;
    in.threadId = 88;
    return in;
}

std::string Build(const ReportInput& in)
{
    char text[REPORT_TEXT_SIZE];
    memset(text, 'Z', sizeof text);
    BuildReportText(&in, text);
    EXPECT_LT(strlen(text), size_t(REPORT_TEXT_SIZE));
    return text;
}

} // namespace

TEST(ReportText, OnlyFailuresAndSlowSuccessesAreReported)
{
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
    in.useProxy = 1;
    in.proxyAuth = 1;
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
    in.useProxy = 1;
    in.proxyAuth = 0;
    EXPECT_NE(std::string::npos,
              Build(in).find("Параметри proxy-серверу: адреса - proxy1, порт - 3128, користувач - . "));
}

TEST(ReportText, NoRequestPieceForADownloadOrAnEmptyBody)
{
    ReportInput in = BaseInput();
    unsigned char byte = 'a';
    ByteBuffer empty = {0, &byte};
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
    std::string address(2044 - base, 'a');
    in.serverAddress = address.c_str();
    std::string text = Build(in);
    EXPECT_EQ(2044u, text.size());
    EXPECT_NE("...", text.substr(text.size() - 3));

    address += 'a';
    in.serverAddress = address.c_str();
    text = Build(in);
    EXPECT_EQ(2047u, text.size());
    EXPECT_EQ("...", text.substr(2044));
}
