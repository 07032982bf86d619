// peers: tcp ca
// The host tool orvisto.exe as a user runs it: started with CreateProcess,
// its exit code, standard output and standard error checked, against the
// frame peers (tests/peers/tcp.sh) and the CA peers (tests/peers/ca.sh).
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tool run that has not ended by then is stopped and counts as a failure.
const DWORD TOOL_WAIT_MS = 60000;
// Both the initial exit code of a ToolRun and the code handed to TerminateProcess, so a run that
// never started or was stopped differs from the codes the cases below expect (0 to 3, 64 and 70).
const DWORD TOOL_TIMED_OUT = 0xFFFFFFFF;

// Ports are kept as text because they go straight into argument lists.
const char TCP_ECHO_PORT[] = "23264";
const char TCP_REFUSED_PORT[] = "23279";

// What RunTool hands back. When a pipe or the process cannot be created, it comes back as
// initialized here: TOOL_TIMED_OUT and two empty texts.
struct ToolRun {
    DWORD exitCode = TOOL_TIMED_OUT;
    std::string out, err;
};

// The folder of the running test program, with its last separator kept: "C:\t\a.exe" gives
// "C:\t\". With no separator, npos + 1 wraps to 0 and the folder is empty.
std::string Folder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// An empty argument has to be quoted too, or it would vanish from the command line and shift the
// words after it.
std::string Quote(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    return "\"" + arg + "\""; // the tests pass no quotes inside arguments
}

// Collects bytes until ReadFile fails or delivers nothing. On a pipe that happens once no write
// handle is left open, so the caller must have closed its own copy of the write end first.
std::string ReadAll(HANDLE pipe)
{
    std::string data;
    char step[4096];
    DWORD got;
    while (ReadFile(pipe, step, sizeof step, &got, nullptr) && got > 0)
        data.append(step, got);
    return data;
}

// Runs the tool with its three standard streams on pipes. Input is fed and standard error is read
// on two extra threads while this one reads standard output, because a pipe holds a limited amount
// and either side could otherwise block on a full one.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "")
{
    // TRUE makes the pipe handles inheritable, which the child needs for its own ends.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    ToolRun run;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0))
        return run;
    // The parent's ends are taken out of inheritance. If the child held a copy of inWrite, its
    // standard input would not end when the writer closes the handle here.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = Quote(Folder() + "orvisto.exe");
    for (const std::string& arg : args)
        commandLine += " " + Quote(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
    // terminator.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Handle inheritance must be on (the TRUE) for the handles in startup to be valid in the
    // child. With no application name given, the program is taken from the first word of the line,
    // hence the Quote around its path.
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
    // The child has its own copies by now. Leaving outWrite or errWrite open here would keep
    // ReadAll waiting after the tool has ended.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return run;
    }

    // Closing inWrite is what the tool sees as the end of its input; with an empty input that
    // happens at once.
    std::thread writer([&] {
        DWORD written;
        if (!input.empty())
            WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        CloseHandle(inWrite);
    });
    // Standard error is drained at the same time as standard output: a tool blocked on a full
    // error pipe would not get to close its output. Only this thread touches run.err until the
    // join.
    std::thread errReader([&] { run.err = ReadAll(errRead); });
    run.out = ReadAll(outRead);
    // The exit code is asked for only after the process has ended, since a running one reports
    // STILL_ACTIVE.
    if (WaitForSingleObject(process.hProcess, TOOL_WAIT_MS) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    else
        TerminateProcess(process.hProcess, TOOL_TIMED_OUT);
    // Both threads use locals of this function by reference, so they must end before the handles
    // are closed and run is returned.
    writer.join();
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// An empty part is found at position 0 of any text, which is how a "" in a case passes unchecked.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A Unix path as this Windows program opens it (Wine's Z: is the Unix root).
std::string WindowsPath(const std::string& unixPath)
{
    return "Z:" + unixPath;
}

// The shell variables that tests/peers/ca.sh wrote for its peers.
std::map<std::string, std::string> CaPeers()
{
    // Read once, on the first call; later changes to the file are not seen in this process.
    static const std::map<std::string, std::string> peers = [] {
        std::map<std::string, std::string> values;
        // When the variable is unset, the path becomes "Z:/ca/peers.env". A file that cannot be
        // opened leaves the map empty, which the tests needing these peers assert against.
        const char* dir = getenv("ORVISTO_PEERS_DIR");
        std::ifstream file(WindowsPath(std::string(dir ? dir : "") + "/ca/peers.env"));
        std::string line;
        while (std::getline(file, line)) {
            // Cut at the first '=', so "A=b=c" stores "b=c" under "A". Lines without one are
            // skipped, and a repeated name keeps its last value.
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }();
    return peers;
}

std::string Peer(const char* name)
{
    auto found = CaPeers().find(name);
    return found == CaPeers().end() ? std::string() : found->second;
}

// Only builds a name and creates nothing; the test that uses it deletes the file. The process id
// keeps test programs running side by side apart.
std::string TempFile(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + "orvisto-tool-" + std::to_string(GetCurrentProcessId()) + "-" +
           name;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as "".
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream's destructor flushes and closes the file, so the tool can open it once this returns.
void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// ---- The command line itself: no peer is needed.

struct UsageCase {
    std::vector<std::string> args;
    DWORD exitCode;
    const char* onStdout; // "" when not checked
    const char* onStderr;
};

// googletest finds this overload by argument-dependent lookup and shows the case as a command line
// in its reports.
void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << "orvisto";
    for (const std::string& arg : c.args)
        *out << " " << arg;
}

class Usage : public testing::TestWithParam<UsageCase> {};

// The tool gets an empty standard input here, and its error text is attached to a failed check.
TEST_P(Usage, ExitCodeAndText)
{
    const UsageCase& c = GetParam();
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, c.onStdout)) << run.out;
    EXPECT_TRUE(Contains(run.err, c.onStderr)) << run.err;
}

// The words the echo tests start from; they copy them and append their own options.
const std::string TCP_ECHO[] = {"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT};

// The 64 rows are command lines refused by the parser or by a check on the options. The two 70
// rows parse, but fail on a missing body file and on a refused code page. "--host" as the last
// word leaves no next word to take as its value, and "stray" has no place because tcp takes no
// plain word.
INSTANTIATE_TEST_SUITE_P(Tool, Usage, testing::Values(
    UsageCase{{}, 64, "", "usage: orvisto"},
    UsageCase{{"--help"}, 0, "post-direct", ""},
    UsageCase{{"help", "get"}, 0, "IOrvisto::SendGetRequest", ""},
    UsageCase{{"version"}, 0, "interface version 8\nconnector made and released", ""},
    UsageCase{{"fetch"}, 64, "", "unknown subcommand 'fetch'"},
    UsageCase{{"tcp", "--host", "127.0.0.1"}, 64, "", "--port is required"},
    UsageCase{{"tcp", "--host"}, 64, "", "needs a value"},
    UsageCase{{"tcp", "--host", "127.0.0.1", "--host", "127.0.0.2", "--port", "1"}, 64, "", "given twice"},
    UsageCase{{"tcp", "--host=127.0.0.1", "--port=1", "--servers", "127.0.0.1"}, 64, "", "unknown option"},
    UsageCase{{"tcp", "--host=127.0.0.1", "--port=1", "stray"}, 64, "", "unexpected argument"},
    UsageCase{{"service", "--servers", "127.0.0.1", "--type", "dns"}, 64, "", "unknown service type"},
    UsageCase{{"get", "--url", "127.0.0.1", "--proxy-password", "p"}, 64, "", "needs --proxy-user"},
    UsageCase{{"get", "--url", "127.0.0.1", "--proxy-user", "u", "--proxy-password", "p",
               "--proxy-password-file", "f"}, 64, "", "not both"},
    UsageCase{{"get", "--url", "127.0.0.1", "--out", "-", "--no-response"}, 64, "", "exclude"},
    UsageCase{{"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT, "--in",
               "Z:\\no\\such\\body"}, 70, "", "no\\such\\body"},
    UsageCase{{"tcp", "--host", "127.0.0.1", "--port", TCP_ECHO_PORT, "--code-page", "1251"},
              70, "", "SetCodePage refused 1251"}));

TEST(Tool, EverySubcommandExplainsItself)
{
    // The operation is the text PrintCommandHelp puts after "calls", and the option is a piece of
    // a line PrintOptions builds, as in "--servers LIST". version has no options of its own, so
    // its row looks for the "--help" line that ends each list.
    const struct { const char* name; const char* operation; const char* option; } commands[] = {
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
    for (int i = 0; i < 256; i++)
        body += static_cast<char>(i);
    std::vector<std::string> args(std::begin(TCP_ECHO), std::end(TCP_ECHO));
    ToolRun run = RunTool(args, body);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Compared inside EXPECT_TRUE so that a mismatch reports a size and not the binary bytes.
    EXPECT_TRUE(run.out == body) << run.out.size() << " bytes came back";
    EXPECT_TRUE(Contains(run.err, "RESULT_OK (0)")) << run.err;
    // The 5 bytes of the literal and the 256 of the loop make 261, so the line must hold " ms, 261
    // bytes".
    EXPECT_TRUE(Contains(run.err, " ms, " + std::to_string(body.size()) + " bytes")) << run.err;
}

TEST(Tool, BodiesFromAndToFiles)
{
    std::string in = TempFile("in.bin"), out = TempFile("out.bin");
    std::string body(300000, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 1000 shifts the pattern, so lost or swapped
    // blocks show. At i = 1000 the sum is 7001, whose low byte is 89 instead of 88.
    for (size_t i = 0; i < body.size(); i++)
        body[i] = static_cast<char>(i * 7 + i / 1000);
    WriteFileText(in, body);
    std::vector<std::string> args(std::begin(TCP_ECHO), std::end(TCP_ECHO));
    args.insert(args.end(), {"--in", in, "--out", out});
    ToolRun run = RunTool(args);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(FileText(out) == body);

    // Kept nowhere: the exchange still happens, nothing is written.
    args = {std::begin(TCP_ECHO), std::end(TCP_ECHO)};
    // args was assigned afresh from TCP_ECHO, so the --out of the first run is gone.
    args.insert(args.end(), {"--in", in, "--no-response"});
    run = RunTool(args);
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty());
    // EXPECT checks carry on after a failure, so the files are removed in that case too.
    DeleteFileA(in.c_str());
    DeleteFileA(out.c_str());
}

struct OutcomeCase {
    // Becomes part of the test's name through the lambda below, so it must be unique and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> args;
    DWORD exitCode;
    const char* printed;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Outcome : public testing::TestWithParam<OutcomeCase> {};

// Runs one request with a fixed body and checks the exit code together with the result line on
// standard error. Standard output is checked only for failures, where it must stay empty.
TEST_P(Outcome, ExitCodeIsTheResultCode)
{
    const OutcomeCase& c = GetParam();
    ASSERT_FALSE(CaPeers().empty()) << "the CA peers wrote no peers.env";
    ToolRun run = RunTool(c.args, "request body");
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, c.printed)) << run.err;
    if (c.exitCode != 0) {
        EXPECT_TRUE(run.out.empty()) << "a failed request wrote a body";
    }
}

std::string CaFront()
{
    return "127.0.0.1:" + Peer("CA_FRONT_PORT");
}

// A refused connection ends in 1 for tcp but in 3 for service. WalkPrintsTheServer lists the
// refused address of ServiceRefused first and a second server after it, and expects the second to
// be the one printed.
INSTANTIATE_TEST_SUITE_P(Tool, Outcome, testing::ValuesIn(std::vector<OutcomeCase>{
    {"TcpRefused", {"tcp", "--host", "127.0.0.1", "--port", TCP_REFUSED_PORT}, 1,
     "RESULT_FAILED (1)"},
    {"ServiceRefused", {"service", "--servers", "127.0.0.1:23269/json/", "--type", "json"}, 3,
     "RESULT_CONNECT_FAILED (3)"},
    {"ServerFails", {"post", "--url", "http://127.0.0.1:23260/fail/", "--port", "23260"}, 1,
     "RESULT_FAILED (1)"},
    {"ProxyWantsCredentials", {"get", "--url", "http://127.0.0.1:23260/json/", "--proxy",
     "127.0.0.1", "--proxy-port", "23265"}, 2, "RESULT_AUTH_FAILED (2)"},
    {"WalkPrintsTheServer", {"service", "--servers",
     "127.0.0.1:23269/json/;127.0.0.1:23260/json/", "--type", "json"}, 0,
     "servers: 127.0.0.1:23260/json/"}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The recording peer answers with the request as it arrived, so the tool's
// options can be seen on the wire.
TEST(Tool, OptionsReachTheRequest)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string recorder = "127.0.0.1:" + Peer("CA_RECORDER_PORT");

    ToolRun run = RunTool({"service", "--servers", recorder, "--type", "tsp", "--request-id",
                           "tool-id-7"}, "stamp me");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "services/tsp/")) << run.out;
    // The line ends on both sides pin the whole header line: an identifier with more text after it
    // would not match.
    EXPECT_TRUE(Contains(run.out, "\r\nX-Request-ID: tool-id-7\r\n")) << run.out;
    // The blank line ends the headers, so the body must follow it directly.
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nstamp me")) << run.out;

    // The path is given without its leading '/', and the request must show it with one.
    run = RunTool({"post-direct", "--host", recorder, "--path", "direct/path"}, "posted");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/direct/path")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nposted")) << run.out;

    // The address carries its own port, which wins over --port 80; otherwise the request would not
    // reach the recorder.
    run = RunTool({"post", "--url", "http://" + recorder + "/by/url", "--port", "80"}, "by url");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/by/url")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\r\n\r\nby url")) << run.out;

    // To memory and to a file at once: the same bytes in both.
    std::string file = TempFile("get.bin");
    run = RunTool({"get", "--url", "http://" + recorder + "/fetched", "--file", file});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "/fetched")) << run.out;
    EXPECT_TRUE(FileText(file) == run.out);
    EXPECT_TRUE(Contains(run.err, "file: " + std::to_string(run.out.size()) + " bytes"))
        << run.err;
    DeleteFileA(file.c_str());
}

// The proxy password from each of its three sources; a wrong one is refused.
TEST(Tool, ProxyPasswordSources)
{
    ASSERT_FALSE(CaPeers().empty());
    const std::string user = Peer("CA_SQUID_USER"), password = Peer("CA_SQUID_PASSWORD");
    const std::vector<std::string> get = {
        "get", "--url", "http://" + CaFront() + "/json/", "--proxy", "127.0.0.1",
        "--proxy-port", Peer("CA_SQUID_AUTH_PORT"), "--proxy-user", user};
    std::string passwordFile = TempFile("password.txt");
    // Only the first line counts, and its "\r\n" must not become part of the password.
    WriteFileText(passwordFile, password + "\r\nsecond line is not read\r\n");

    // One way of giving the password. The "file" row puts a wrong password in the environment and
    // the "wrong option" row a right one, so together they show that a file and an option both win
    // over the environment.
    struct Source {
        const char* name;
        std::vector<std::string> extra;
        const char* environment; // ORVISTO_PROXY_PASSWORD, or null for unset
        DWORD exitCode;
    } sources[] = {
        {"option", {"--proxy-password", password}, nullptr, 0},
        {"file", {"--proxy-password-file", passwordFile}, "wrong", 0},
        {"environment", {}, password.c_str(), 0},
        {"wrong option", {"--proxy-password", "wrong"}, password.c_str(), 2},
        {"none", {}, nullptr, 2},
    };
    for (const Source& s : sources) {
        // A null value removes the variable. The tool sees the change because RunTool passes no
        // environment block, so the child gets this process's own.
        SetEnvironmentVariableA("ORVISTO_PROXY_PASSWORD", s.environment);
        std::vector<std::string> args = get;
        args.insert(args.end(), s.extra.begin(), s.extra.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(s.exitCode, run.exitCode) << s.name << ": " << run.err;
        if (s.exitCode == 0) {
            EXPECT_EQ("{\"status\":\"ok\"}", run.out) << s.name;
        }
    }
    // Removed again so that later tests in this process start without it.
    SetEnvironmentVariableA("ORVISTO_PROXY_PASSWORD", nullptr);
    DeleteFileA(passwordFile.c_str());
}

} // namespace
