// peers: tcp ca
// The host tool orvisto.exe as a user runs it: started with CreateProcess,
// its exit code, standard output and standard error checked, against the
// frame peers (tests/peers/tcp.sh) and the CA peers (tests/peers/ca.sh).
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace {

// Kept as text because it goes straight into argument vectors and expected messages. The
// MissingOutFolder case further down spells the same number out, so the two must change together.
const char TCP_ECHO_PORT[] = "23264";
// Nothing may listen on this port: TcpRefused and the verbose test both need the connection to be
// refused and the tool to end with 1.
const char TCP_REFUSED_PORT[] = "23279";

// ---- The command line itself: no peer is needed.

struct UsageCase {
    // What follows the program name; an empty vector is the bare command, which must answer with
    // the usage text and 64.
    std::vector<std::string> args;
    DWORD exitCode;
    const char* onStdout; // "" when not checked
    const char* onStderr;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << "orvisto";
    for (const std::string& arg : c.args)
        *out << " " << arg;
}

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitCodeAndText)
{
    const UsageCase& c = GetParam();
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.onStdout)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.onStderr)) << run.err;
}

// The common start of an echo exchange. Tests copy it into a vector of their own through
// std::begin and std::end and append their options there, so the array itself stays unchanged.
const std::string TCP_ECHO[] = {"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT};

// One row checks one fragment per stream, which is why a command such as --help stands here
// several times. In these rows 64 goes with a mistake on the command line, and 70 with a
// well-formed command that fails later, on an unreadable body file or a refused code page. No name
// generator is given, so gtest numbers the cases by position and a row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Tool, Usage,
    testing::Values(
        UsageCase{{}, 64, "", "usage: orvisto"}, UsageCase{{"--help"}, 0, "post-direct", ""},
        UsageCase{{"help", "get"}, 0, "IOrvisto::SendGetRequest", ""},
        UsageCase{{"version"}, 0, "interface version 8\nlibrary ", ""},
        UsageCase{
            {"version"}, 0, "Orvisto.dll\nfile version 8.0.0.0\nconnector made and released", ""},
        UsageCase{{"-V"}, 0, "orvisto 8.0.0.0 (", ""},
        UsageCase{{"--version"}, 0, "\ninterface version 8\nlibrary ", ""},
        // The URL form's hint leads to the tool's help, which lists its options.
        UsageCase{
            {"-q", "127.0.0.1/x"}, 64, "", "orvisto: unknown option '-q' (see 'orvisto --help')"},
        UsageCase{{"-w"}, 64, "", "needs a value (FORMAT) (see 'orvisto --help')"},
        UsageCase{{"--help"}, 0, "Options of 'orvisto [OPTIONS] URL':\n", ""},
        UsageCase{{"--help"}, 0, "  -w, --write-out FORMAT\n", ""},
        UsageCase{{"get", "--help"}, 0, "  %{http_code} ", ""},
        UsageCase{{"fetch"}, 64, "", "unknown subcommand 'fetch'"},
        UsageCase{{"tcp", "--host", "127.0.0.1"}, 64, "", "--port is required"},
        UsageCase{{"tcp", "--host"}, 64, "", "needs a value"},
        UsageCase{{"tcp", "--host", "127.0.0.1", "--host", "127.0.0.2", "--port", "1"},
                  64,
                  "",
                  "given twice"},
        UsageCase{{"tcp", "--host=127.0.0.1", "--port=1", "--servers", "127.0.0.1"},
                  64,
                  "",
                  "unknown option"},
        UsageCase{{"tcp", "--host=127.0.0.1", "--port=1", "stray"}, 64, "", "unexpected argument"},
        UsageCase{
            {"service", "--servers", "127.0.0.1", "--type", "dns"}, 64, "", "unknown service type"},
        UsageCase{
            {"get", "--url", "127.0.0.1", "--proxy-password", "p"}, 64, "", "needs --proxy-user"},
        UsageCase{{"get", "--url", "127.0.0.1", "--proxy-user", "u", "--proxy-password", "p",
                   "--proxy-password-file", "f"},
                  64,
                  "",
                  "given more than once"},
        UsageCase{{"get", "--url", "127.0.0.1", "-U", "u:p", "--proxy-password", "p"},
                  64,
                  "",
                  "given more than once"},
        UsageCase{{"get", "--url", "127.0.0.1", "--out", "-", "--no-response"}, 64, "", "exclude"},
        UsageCase{
            {"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT, "--in", "Z:\\no\\such\\body"},
            70,
            "",
            "no\\such\\body"},
        UsageCase{{"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT, "--code-page", "1251"},
                  70,
                  "",
                  "SetCodePage refused 1251"}));

// Ties each subcommand to the library operation its help must name and to one option it must list.
// A renamed operation or option has to be changed here as well.
TEST(Tool, EverySubcommandExplainsItself)
{
    const struct {
        const char* name;
        const char* operation;
        const char* option;
    } commands[] = {
        {"service", "SendServiceRequest", "--servers LIST"},
        {"get", "SendGetRequest", "--file FILE"},
        {"post", "SendPostRequest", "--url URL"},
        {"post-direct", "SendPostRequestDirect", "--path PATH"},
        {"tcp", "SendTcpRequest", "--host HOST"},
        {"version", "OrvistoGetVersion", "--help"},
    };
    for (const auto& c : commands) {
        ToolRun run = RunTool({c.name, "--help"});
        EXPECT_EQ(0u, run.exitCode) << c.name;
        EXPECT_TRUE(Contains(run.out, c.operation)) << run.out;
        EXPECT_TRUE(Contains(run.out, c.option)) << run.out;
    }
}

// ---- Bodies and outcomes over real peers.

TEST(Tool, BodiesPassByteForByteThroughStandardStreams)
{
    // Every byte value, with the line ends and the end-of-file character
    // that a text-mode stream would change or stop at.
    std::string body = "\r\n\x1a\n\r";
    // Appends 0 to 255 to the five bytes above, giving 261 in all. The zero byte comes in here, so
    // the body also shows up any handling that stops at a terminator.
    for (int i = 0; i < 256; i++)
        body += static_cast<char>(i);
    std::vector<std::string> args(std::begin(TCP_ECHO), std::end(TCP_ECHO));
    ToolRun run = RunTool(args, body);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Compared inside EXPECT_TRUE so that a mismatch reports only the length and does not print
    // the binary body.
    EXPECT_TRUE(run.out == body) << run.out.size() << " bytes came back";
    EXPECT_TRUE(Contains(run.err, "RESULT_OK (0)")) << run.err;
    // The closing line counts the bytes of the answer, which for an echo is the size of the
    // request: " ms, 261 bytes".
    EXPECT_TRUE(Contains(run.err, " ms, " + std::to_string(body.size()) + " bytes")) << run.err;
}

TEST(Tool, BodiesFromAndToFiles)
{
    std::string in = TempFile("in.bin"), out = TempFile("out.bin");
    std::string body(300000, '\0');
    // The first term alone repeats every 256 bytes; i / 1000 shifts the pattern once per thousand,
    // so a lost or swapped block shows. Byte 0 is 0, while byte 1024 is 7168 + 1 = 7169, which is
    // 1 after the cast.
    for (size_t i = 0; i < body.size(); i++)
        body[i] = static_cast<char>(i * 7 + i / 1000);
    WriteFileText(in, body);
    std::vector<std::string> args(std::begin(TCP_ECHO), std::end(TCP_ECHO));
    args.insert(args.end(), {"--in", in, "--out", out});
    ToolRun run = RunTool(args);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(ReadWholeFile(out) == body);

    // Kept nowhere: the exchange still happens, nothing is written.
    args = {std::begin(TCP_ECHO), std::end(TCP_ECHO)};
    // Starts from a fresh copy of the arguments, since --out from the first run must not be
    // combined with --no-response: the usage table expects that pair to be rejected.
    args.insert(args.end(), {"--in", in, "--no-response"});
    run = RunTool(args);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty());
    // Both runs read this file, so it can go only after the second one.
    DeleteFileA(in.c_str());
    DeleteFileA(out.c_str());
}

struct OutcomeCase {
    // Becomes the last part of the gtest name through the lambda at the end of the table, so it
    // has to be unique there and made of letters and digits.
    const char* name;
    std::vector<std::string> args;
    DWORD exitCode;
    // Looked for on standard error, where the tool reports the result; standard output is left to
    // the body.
    const char* printed;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Outcome : public testing::TestWithParam<OutcomeCase> {};

// For a request that was carried out, the process exit code equals the number in brackets after
// the result name: RESULT_AUTH_FAILED (2) ends the tool with 2.
TEST_P(Outcome, ExitCodeIsTheResultCode)
{
    const OutcomeCase& c = GetParam();
    // Stops the case with a clear reason when the peers were never started; otherwise it would
    // look like a connection error of the tool.
    ASSERT_FALSE(CaPeers().empty()) << "the CA peers wrote no peers.env";
    ToolRun run = RunTool(c.args, "request body");
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.printed)) << run.err;
    // Scripts that redirect standard output rely on this: on failure it stays empty and the
    // explanation goes to standard error alone.
    if (c.exitCode != 0) {
        EXPECT_TRUE(run.out.empty()) << "a failed request wrote a body";
    }
}

std::string CaFront()
{
    return "127.0.0.1:" + Peer("CA_FRONT_PORT");
}

// gtest builds these rows while registering tests, before a test body runs, so a Peer() lookup
// here would come ahead of the check for peers; the ports are literals instead. ServiceRefused and
// WalkPrintsTheServer belong together: 23269 alone gives 3, but with 23260 listed after it the
// walk goes on, ends with 0 and prints the server that answered.
INSTANTIATE_TEST_SUITE_P(
    Tool, Outcome,
    testing::ValuesIn(std::vector<OutcomeCase>{
        {"TcpRefused",
         {"tcp", "--host", "127.0.0.1", "--port", TCP_REFUSED_PORT},
         1,
         "RESULT_FAILED (1)"},
        {"ServiceRefused",
         {"service", "--servers", "127.0.0.1:23269/json/", "--type", "json"},
         3,
         "RESULT_CONNECT_FAILED (3)"},
        {"ServerFails",
         {"post", "--url", "http://127.0.0.1:23260/fail/", "--port", "23260"},
         1,
         "RESULT_FAILED (1)"},
        {"ProxyWantsCredentials",
         {"get", "--url", "http://127.0.0.1:23260/json/", "--proxy", "127.0.0.1", "--proxy-port",
          "23265"},
         2,
         "RESULT_AUTH_FAILED (2)"},
        {"WalkPrintsTheServer",
         {"service", "--servers", "127.0.0.1:23269/json/;127.0.0.1:23260/json/", "--type", "json"},
         0,
         "servers: 127.0.0.1:23260/json/"}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The recording peer answers with the request as it arrived, so the tool's
// options can be seen on the wire.
TEST(Tool, OptionsReachTheRequest)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string recorder = "127.0.0.1:" + Peer("CA_RECORDER_PORT");

    // Standard output holds the recorded request, head and body, so the checks below read it as
    // raw HTTP text.
    ToolRun run =
        RunTool({"service", "--servers", recorder, "--type", "tsp", "--request-id", "tool-id-7"},
                "stamp me");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "services/tsp/")) << run.out;
    // The line ends on both sides pin the whole header line: a longer value such as tool-id-70
    // would not match.
    EXPECT_TRUE(Contains(run.out, "\r\nX-Request-ID: tool-id-7\r\n")) << run.out;
    // The blank line closes the headers, so this match shows that the body begins right after them
    // with the text from standard input.
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nstamp me")) << run.out;

    // The path is given without a leading slash and must still arrive as /direct/path.
    run = RunTool({"post-direct", "--host", recorder, "--path", "direct/path"}, "posted");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/direct/path")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nposted")) << run.out;

    // The URL names the recorder's port while --port says 80. The recorder's echo can come back
    // only if the port in the URL wins.
    run = RunTool({"post", "--url", "http://" + recorder + "/by/url", "--port", "80"}, "by url");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/by/url")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nby url")) << run.out;

    // To a file alone, then to memory and the file at once: the same bytes.
    std::string file = TempFile("get.bin");
    // With --file and no --out the answer goes to the file only, and standard error reports the
    // saved name and size in its place.
    run = RunTool({"get", "--url", "http://" + recorder + "/fetched", "--file", file});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(Contains(ReadWholeFile(file), "/fetched"));
    EXPECT_TRUE(Contains(run.err, "saved " + file + ": " +
                                      std::to_string(ReadWholeFile(file).size()) + " bytes, "))
        << run.err;
    // Reuses the file of the previous run, so the equality below also fails if the new answer were
    // appended to the old one.
    run = RunTool({"get", "--url", "http://" + recorder + "/both", "--file", file, "--out", "-"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/both")) << run.out;
    EXPECT_TRUE(ReadWholeFile(file) == run.out);
    DeleteFileA(file.c_str());
}

// The proxy password from each of its three sources; a wrong one is refused.
TEST(Tool, ProxyPasswordSources)
{
    ASSERT_FALSE(CaPeers().empty());
    const std::string user = Peer("CA_SQUID_USER"), password = Peer("CA_SQUID_PASSWORD");
    // The part shared by all sources; each loop pass copies it and adds its own password options,
    // if it has some.
    const std::vector<std::string> get = {
        "get",       "--url",        "http://" + CaFront() + "/json/", "--proxy",
        "127.0.0.1", "--proxy-port", Peer("CA_SQUID_AUTH_PORT"),       "--proxy-user",
        user};
    std::string passwordFile = TempFile("password.txt");
    // The password must be taken without its line end. If the CR or the second line were included,
    // the proxy would refuse it and the "file" source would end with 2.
    WriteFileText(passwordFile, password + "\r\nsecond line is not read\r\n");

    struct Source {
        const char* name;
        std::vector<std::string> extra;
        // The rows also fix the precedence. "file" succeeds although the variable holds a wrong
        // password, and "wrong option" fails although the variable holds the right one, so the
        // command line outranks the environment.
        const char* environment; // ORVISTO_PROXY_PASSWORD, or null for unset
        DWORD exitCode;
        const char* onStderr = "";
    } sources[] = {
        {"option", {"--proxy-password", password}, nullptr, 0},
        {"file", {"--proxy-password-file", passwordFile}, "wrong", 0},
        {"environment", {}, password.c_str(), 0},
        {"wrong option", {"--proxy-password", "wrong"}, password.c_str(), 2},
        // No console to ask on: an empty password, said so.
        {"none", {}, nullptr, 2, "no password for the proxy user '"},
    };
    for (const Source& s : sources) {
        // Set in the test process, from which the tool gets its environment. A null value deletes
        // the variable, so nothing is carried over from the previous source.
        SetEnvironmentVariableA("ORVISTO_PROXY_PASSWORD", s.environment);
        std::vector<std::string> args = get;
        args.insert(args.end(), s.extra.begin(), s.extra.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(s.exitCode, run.exitCode) << s.name << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, s.onStderr)) << s.name << ": " << run.err;
        // A refused password leaves no body to compare, so the answer is checked only for the
        // sources that get through.
        if (s.exitCode == 0) {
            EXPECT_EQ("{\"status\":\"ok\"}", run.out) << s.name;
        }
    }
    // Later tests start the tool from this same process and must not find a password left in it.
    SetEnvironmentVariableA("ORVISTO_PROXY_PASSWORD", nullptr);
    DeleteFileA(passwordFile.c_str());
}

// The frame exchange is overlapped: -v follows its connection only.
TEST(Tool, VerboseFrameExchangeShowsItsConnection)
{
    ToolRun run = RunTool({"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT, "-d", "x", "-v"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // The std::string is needed because two character arrays cannot be joined with +.
    EXPECT_TRUE(Contains(run.err, std::string("* connected to 127.0.0.1:") + TCP_ECHO_PORT))
        << run.err;
    // A refused connection must be reported with its address under -v as well, while the exit code
    // stays that of RESULT_FAILED.
    run = RunTool({"tcp", "--host", "127.0.0.1", "--port", TCP_REFUSED_PORT, "-d", "x", "-v"});
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         std::string("* connection to 127.0.0.1:") + TCP_REFUSED_PORT + " refused"))
        << run.err;
}

// ---- curl's habits beside the long options.

std::string Recorder()
{
    return "127.0.0.1:" + Peer("CA_RECORDER_PORT");
}

// Each row is one way of writing a request in curl's manner, with or without a scheme or
// subcommand. All must succeed and close with RESULT_OK on standard error.
TEST(Tool, CurlStyleCommandLines)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string body = TempFile("curl-body.bin"), saved = TempFile("curl-saved.bin");
    // The length is given because the text holds a zero byte: 9 for "file body", 1 for the zero, 3
    // for CR, LF and 0x1A, 4 for " end", 17 in all. Without it the string would end after 9.
    WriteFileText(body, std::string("file body\0\r\n\x1a end", 17));
    const std::string user = Peer("CA_SQUID_USER") + ":" + Peer("CA_SQUID_PASSWORD");
    const std::string basicProxy = "127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        // A plain C string, so it cannot express what follows a zero byte; the row that posts the
        // file therefore checks only the start of the body.
        const char* onStdout; // the recorder's echo of the request, or the body
    } cases[] = {
        {"plain URL", {"http://" + Recorder() + "/curl/plain"}, "", "GET http://"},
        {"no scheme", {Recorder() + "/curl/bare"}, "", "/curl/bare HTTP/1.1\r\n"},
        {"get with a URL word", {"get", Recorder() + "/curl/get"}, "", "/curl/get"},
        {"data from a file",
         {"--data-binary", "@" + body, "http://" + Recorder() + "/curl/post"},
         "",
         "\r\n\r\nfile body"},
        {"data from standard input",
         {"-d", "@-", Recorder() + "/curl/stdin"},
         "piped body",
         "\r\n\r\npiped body"},
        {"data as text",
         {"-d", "literal text", Recorder() + "/curl/text"},
         "",
         "\r\n\r\nliteral text"},
        {"proxy and user:password",
         {"-x", basicProxy, "-U", user, "http://127.0.0.1:" + Peer("CA_FRONT_PORT") + "/json/"},
         "",
         "{\"status\":\"ok\"}"},
        {"PAC URL and user:password",
         {"-x", Peer("CA_AUTH_PAC_URL"), "-U", user,
          "127.0.0.1:" + Peer("CA_FRONT_PORT") + "/json/"},
         "",
         "{\"status\":\"ok\"}"},
        {"-o -", {"-o", "-", Recorder() + "/curl/dash"}, "", "/curl/dash"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunTool(c.args, c.input);
        EXPECT_EQ(0u, run.exitCode) << c.name << ": " << run.err;
        EXPECT_TRUE(Contains(run.out, c.onStdout)) << c.name << ": " << run.out;
        EXPECT_TRUE(Contains(run.err, "RESULT_OK (0)")) << c.name << ": " << run.err;
    }
    std::string fileBody = ReadWholeFile(body);
    // Closes the gap left by the table: the whole file, zero byte and 0x1A included, must follow
    // the blank line.
    ToolRun run = RunTool({"--data-binary", "@" + body, Recorder() + "/curl/exact"});
    EXPECT_TRUE(Contains(run.out, "\r\n\r\n" + fileBody)) << "the body changed on its way";

    // -o FILE is a download into FILE alone; -s leaves standard error empty.
    run = RunTool({"-s", "-o", saved, Recorder() + "/curl/saved"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(Contains(ReadWholeFile(saved), "/curl/saved"));
    DeleteFileA(body.c_str());
    DeleteFileA(saved.c_str());
}

// ---- Bad input: a clear line and its own exit code, before anything is sent.

struct BadInputCase {
    const char* name;
    std::vector<std::string> args;
    DWORD exitCode;
    const char* onStderr;
};

void PrintTo(const BadInputCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, RefusedBeforeSending)
{
    const BadInputCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // Needed for the check on "connect" below: connection lines are printed under -v, so without
    // it their absence would prove nothing. An expected message in the table must not contain that
    // word either.
    args.push_back("-v");
    ToolRun run = RunTool(args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.onStderr)) << run.err;
    EXPECT_FALSE(Contains(run.err, "connect")) << "something was sent: " << run.err;
    // The closing RESULT_ line belongs to a request that was made; its absence shows that the tool
    // gave up earlier.
    EXPECT_FALSE(Contains(run.err, "RESULT_")) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// Mistakes in the arguments give 64, a missing target folder 70. MissingOutFolder points at the
// echo port, where an exchange would succeed, so the refusal has to come from the folder check. In
// PortOutOfRange 70000 is above 65535, the highest port number.
INSTANTIATE_TEST_SUITE_P(
    Tool, BadInput,
    testing::ValuesIn(std::vector<BadInputCase>{
        {"OtherScheme", {"get", "ftp://127.0.0.1/file"}, 64, "'ftp://' is not a scheme"},
        {"NoHost", {"get", "http:///path"}, 64, "names no host"},
        {"ProxyWithoutPort",
         {"get", "127.0.0.1/x", "-x", "127.0.0.1"},
         64,
         "the proxy needs a port"},
        {"PortOutOfRange", {"post", "127.0.0.1/x", "--port", "70000", "-d", "x"}, 64, "is no port"},
        {"ProxyPortAlone", {"get", "127.0.0.1/x", "--proxy-port", "3128"}, 64, "needs --proxy"},
        {"TwoBodies", {"post", "127.0.0.1/x", "-d", "x", "--in", "y"}, 64, "give the body once"},
        {"MissingFolder",
         {"get", "127.0.0.1:23266/x", "-o", "Z:\\no\\such\\folder\\file.bin"},
         70,
         "the folder of Z:\\no\\such\\folder\\file.bin does not exist; nothing was sent"},
        {"MissingOutFolder",
         {"tcp", "--host", "127.0.0.1", "--port", "23264", "-d", "x", "--out",
          "Z:\\no\\such\\folder\\out.bin"},
         70,
         "does not exist; nothing was sent"},
        {"UnknownShortOption", {"get", "127.0.0.1/x", "-q"}, 64, "unknown option '-q'"}}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

TEST(Tool, HttpsIsWarnedAboutAndSentAsPlainHttp)
{
    ASSERT_FALSE(CaPeers().empty());
    // The scheme does not fail the request: the recorder, which is reached over plain HTTP, must
    // still get the path and the tool must end with 0.
    ToolRun run = RunTool({"https://" + Recorder() + "/tls/asked"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: the library speaks plain HTTP only")) << run.err;
    EXPECT_TRUE(Contains(run.out, "/tls/asked")) << run.out;

    // The server list goes through its own option, so the warning is checked there separately; the
    // outcome of this run is not compared.
    run = RunTool({"service", "--servers", "https://" + Recorder() + "/", "--type", "json"}, "{}");
    EXPECT_TRUE(Contains(run.err, "warning: the library speaks plain HTTP only")) << run.err;
}

// Names outside the system's code page: the tool reads its command line in
// UTF-16 and opens its own files by those names; what the library would be
// given is refused before anything is sent, and a URL's path goes out
// percent-encoded.
TEST(Tool, UnicodeNames)
{
    ASSERT_FALSE(CaPeers().empty());
    // Cyrillic and CJK: no single-byte code page has both.
    const std::string folder = TempFile("");
    // Joining u8 literals to std::string compiles up to C++17; from C++20 on they are char8_t. The
    // compiler must also read this source as UTF-8, or the names would differ from those intended.
    const std::string body = folder + u8"тіло-本文.txt", answer = folder + u8"відповідь-応答.bin";
    WriteFileTextW(body, u8"тіло запиту");
    ToolRun run = RunTool(
        {"post", "--url", "http://" + Recorder() + "/unicode", "-d", "@" + body, "--out", answer});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(ReadFileTextW(answer), "\r\n\r\n" + std::string(u8"тіло запиту")))
        << ReadFileTextW(answer);
    // Removed by its wide name, since DeleteFileA would need the name in the system's code page.
    // It also has to be gone for the last check of this test, which expects that no refused run
    // creates it.
    _wunlink(Wide(answer).c_str());

    // Each letter becomes the escapes of its UTF-8 bytes: ш is D1 88, so %D1%88. The slash,
    // question mark and equals sign stay as they are, and the query is encoded like the path.
    run = RunTool({Recorder() + u8"/шлях?q=ї"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(
        Contains(run.out, "GET http://" + Recorder() + "/%D1%88%D0%BB%D1%8F%D1%85?q=%D1%97 "))
        << run.out;

    const std::string script = folder + u8"сценарій-脚本.pac";
    WriteFileTextW(script, "function FindProxyForURL(url, host) { return 'DIRECT'; }\n");
    run = RunTool({"pac", "--pac", script, "--url", "http://a.test/"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("DIRECT\n", run.out);
    // Script and body are removed ahead of the early return below, which would otherwise leave
    // them behind.
    _wunlink(Wide(script).c_str());
    _wunlink(Wide(body).c_str());

    if (GetACP() == CP_UTF8)
        return; /* every name has a form there */
    // The named text is what the message must quote. For -U that is the user without ":p", so the
    // password is not part of the quoted value, while the proxy is quoted with its port. The first
    // row uses the file name that --out accepted above: -o downloads through the library, which
    // cannot be given it.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } refused[] = {
        {{"-o", answer, Recorder() + "/x"}, answer},
        {{"-x", u8"проксі-代理.test:3128", Recorder() + "/x"}, u8"проксі-代理.test:3128"},
        {{"-x", Peer("CA_PAC_URL"), "-U", u8"користувач-用户:p", Recorder() + "/x"},
         u8"користувач-用户"},
        {{"service", "--servers", u8"сервер-服务.test", "--type", "json", "-d", "{}"},
         u8"сервер-服务.test"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = c.args;
        args.push_back("-v");
        run = RunTool(args);
        EXPECT_EQ(64u, run.exitCode) << run.err;
        EXPECT_TRUE(Contains(run.err, "'" + c.named +
                                          "' holds a character the library cannot be "
                                          "given"))
            << run.err;
        EXPECT_TRUE(Contains(run.err, "nothing was sent")) << run.err;
        EXPECT_FALSE(Contains(run.err, "connect")) << "something was sent: " << run.err;
    }
    // The refused -o run must not have created its target, not even as an empty file.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(answer).c_str()));
}

// Without -v a failure still says why: first what failed and where, in
// English, then the library's own event text, decoded to UTF-8, without the
// request's bytes; the closing line names the status and the road.
TEST(Tool, FailureShowsTheLibrarysReason)
{
    ASSERT_FALSE(CaPeers().empty());
    ToolRun run = RunTool({"post", "--url", "http://" + CaFront() + "/fail/", "-d", "payload"});
    EXPECT_EQ(1u, run.exitCode);
    size_t first = run.err.find("orvisto: ");
    ASSERT_NE(std::string::npos, first) << run.err;
    // Start of the second line, one past the newline that ends the first. The order matters here:
    // the tool's own sentence comes first, the library's text after it.
    const size_t second = run.err.find('\n', first) + 1;
    EXPECT_EQ("orvisto: the server 127.0.0.1 port " + Peer("CA_FRONT_PORT") +
                  " answered 500 Internal Server Error\n",
              run.err.substr(first, second - first));
    std::string line = run.err.substr(second, run.err.find('\n', second) - second);
    EXPECT_EQ(0u, line.find("orvisto: the library reports: ")) << line;
    // Compared as UTF-8 bytes, so it matches only if the event text was converted from the
    // library's encoding.
    EXPECT_TRUE(Contains(line, u8"Додаткова інформація")) << line;
    EXPECT_TRUE(Contains(line, "500")) << line;
    EXPECT_FALSE(Contains(line, u8"Запит (")) << line;
    EXPECT_TRUE(Contains(line, "... (")) << "the quoted answer is not cut short: " << line;
    // Searches only what comes after the library's line, so the result has to be printed below
    // both explanations.
    EXPECT_TRUE(Contains(run.err.substr(second + line.size()), "RESULT_FAILED (1), ")) << run.err;
    EXPECT_TRUE(Contains(run.err, " ms, HTTP 500, direct\n")) << run.err;
}

} // namespace
