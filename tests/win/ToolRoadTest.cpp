// peers: ca squidauth
// What the host tool shows of a request's road and of its downloads, and its
// subcommands that send no request of their own (pac, eventlog), run as a
// user runs them against the CA peers (tests/peers/ca.sh) and the Squids
// that demand authentication (tests/peers/squidauth.sh).
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace {

// The port appears again in the expected "PAC answer for" line, which names host and port without
// the path.
const char SQUIDAUTH_ORIGIN[] = "http://127.0.0.1:23210/hello.txt";
const char SQUIDAUTH_HELLO[] = "hello through the proxy\n";
// Put first in the script's answer, so that the request has to move on to the second proxy.
const char REFUSED_PROXY[] = "127.0.0.1:23269";
const char NTLM_PROXY[] = "127.0.0.1:23212";

// The whole road: the script's download and answer, the first proxy
// refusing, NTLM's three rounds on one kept connection, and no token shown.
TEST(ToolRoad, VerbosePacRoadThroughNtlm)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string pac =
        ServePac("tool-ntlm.pac", "function FindProxyForURL(url, host) {\n"
                                  "  return \"PROXY " +
                                      std::string(REFUSED_PROXY) + "; PROXY " + NTLM_PROXY +
                                      "\";\n"
                                      "}\n");
    ToolRun run = RunTool({"-v", "-x", pac, SQUIDAUTH_ORIGIN});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // The user sees the body of the last answer alone; neither of the two 407 answers may leave
    // anything on standard output.
    EXPECT_EQ(SQUIDAUTH_HELLO, run.out);
    // The order carries the meaning here. The script is fetched before a proxy is tried, the
    // refusal comes before the second proxy, round 1 goes without credentials and draws the first
    // 407, round 2 draws the second, and round 3 ends in 200. A new line of the tool does no harm,
    // but a moved one fails the test.
    std::string missing =
        MissingInOrder(run.err, {"* connected to 127.0.0.1:" + Peer("CA_FRONT_PORT"),
                                 "> GET " + pac + " HTTP/1.1",
                                 "* that is the PAC script's download",
                                 "< HTTP/1.1 200 OK",
                                 "* PAC script " + pac + ": status 200, ",
                                 "* PAC answer for 127.0.0.1:23210: PROXY " +
                                     std::string(REFUSED_PROXY) + "; PROXY " + NTLM_PROXY,
                                 "* connection to " + std::string(REFUSED_PROXY) + " refused",
                                 "* connected to " + std::string(NTLM_PROXY) + " in ",
                                 "* round 1 at " + std::string(NTLM_PROXY) + ": no credentials",
                                 "< HTTP/1.1 407",
                                 "* the proxy offers: NTLM",
                                 "* SSPI credentials of package NTLM",
                                 "> Proxy-Authorization: NTLM ********",
                                 "* round 2 at " + std::string(NTLM_PROXY) + ": scheme NTLM",
                                 "* first byte from " + std::string(NTLM_PROXY),
                                 "< HTTP/1.1 407",
                                 "* round 3 at " + std::string(NTLM_PROXY) + ": scheme NTLM",
                                 "< HTTP/1.1 200 OK",
                                 "* closed " + std::string(NTLM_PROXY) + ": ",
                                 "* event log: nothing written",
                                 "RESULT_OK (0)"});
    EXPECT_EQ("", missing) << run.err;
    // The masked header above shows one place where the token is hidden; this looks through the
    // whole error output for it.
    EXPECT_FALSE(Contains(run.err, "TlRMTVNT")) << "an NTLM token was shown";
    // Every line of the road carries the clock.
    EXPECT_TRUE(Contains(run.err, " ms] * round 1")) << run.err;
}

// A proxy that refuses the credentials: the scheme offered, the round that
// tried it, and the library's event decoded to UTF-8 at the end; neither
// the password nor its Basic form shows.
TEST(ToolRoad, VerboseBasicRefusalEndsWithTheEvent)
{
    ASSERT_FALSE(CaPeers().empty());
    const std::string user = Peer("CA_SQUID_USER");
    // The user name is the Squid's own and the password alone is wrong, so the proxy gets
    // credentials to refuse and the exit code is 2.
    ToolRun run = RunTool({"-v", "-x", Peer("CA_AUTH_PAC_URL"), "-U", user + ":wrong-Pass",
                           "http://127.0.0.1:" + Peer("CA_FRONT_PORT") + "/json/"});
    EXPECT_EQ(2u, run.exitCode) << run.err;
    // The proxy's 407 page must not pass for the body that was asked for.
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The event log line comes after the rounds and before the result, in UTF-8 like the literal
    // it is compared with.
    std::string missing =
        MissingInOrder(run.err, {"* PAC answer for 127.0.0.1:" + Peer("CA_FRONT_PORT") +
                                     ": PROXY 127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT"),
                                 "> Proxy-Authorization: Basic ********", "scheme Basic",
                                 "< HTTP/1.1 407", "* the proxy offers: Basic",
                                 "* event log, error 0xC0000302: " +
                                     std::string(u8"Виникла помилка при передачі запиту"),
                                 "RESULT_AUTH_FAILED (2)"});
    EXPECT_EQ("", missing) << run.err;
    EXPECT_FALSE(Contains(run.err, "wrong-Pass")) << run.err;
    // Base64 works on groups of three bytes, so in a Basic value the password takes this form when
    // the user name and its colon fill whole groups. Mind this when the test user or the password
    // changes.
    EXPECT_FALSE(Contains(run.err, "d3JvbmctUGFzcw")) << run.err; // "wrong-Pass" in Base64
}

// The library prints PAC diagnostics on the process's standard output; the
// tool's standard output carries the body alone.
TEST(ToolRoad, PacDiagnosticsStayOffTheBody)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string recorder = "127.0.0.1:" + Peer("CA_RECORDER_PORT");
    // The script prints from inside FindProxyForURL, so the text appears while the request is
    // under way, before a body has come.
    std::string chatty = ServePac(
        "tool-print.pac",
        "function FindProxyForURL(url, host) { print('pac says hello'); return 'DIRECT'; }\n");
    ToolRun run = RunTool({"-x", chatty, recorder + "/clean"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // The recorder's answer starts with the request it received. Position 0 shows that nothing was
    // printed ahead of the body. The request line carries the full URL although the script
    // answered DIRECT.
    EXPECT_EQ(0u, run.out.find("GET http://" + recorder + "/clean HTTP/1.1\r\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "pac says hello")) << run.out;
    // The printed text is moved to standard error, not dropped.
    EXPECT_TRUE(Contains(run.err, "pac says hello")) << run.err;

    // The function's closing brace is left out, which makes the script a syntax error.
    std::string broken = ServePac("tool-broken.pac", "function FindProxyForURL(url, host) {\n");
    run = RunTool({"-x", broken, recorder + "/never"});
    // A broken script ends an ordinary request with 1; the pac subcommand ends with 5 for a script
    // that fails.
    EXPECT_EQ(1u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(Contains(run.err, "failed: SyntaxError")) << run.err;
    // The library's own message has to be there beside the evaluator's English one.
    EXPECT_TRUE(Contains(run.err, u8"PAC-скрипта")) << run.err;
}

// A download into a file: the progress line from the received bytes with
// the percentage of the announced length, and the closing line.
TEST(ToolRoad, DownloadShowsProgressAndClosingLine)
{
    ASSERT_FALSE(CaPeers().empty());
    std::string file = TempFile("crl.bin");
    // Kept as text, since it is compared with the closing line and with the length of the file
    // turned into text.
    const std::string size = Peer("CA_CRL_SIZE");
    ToolRun run = RunTool({"get", Peer("CA_CRL_URL"), "-o", file, "--progress"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty()) << "the body also went to standard output";
    // The total is a fixed text, so a CRL of another size at the peer needs a change here, while
    // the exact byte count follows CA_CRL_SIZE.
    EXPECT_TRUE(Contains(run.err, " MiB of 40.0 MiB ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "%")) << run.err;
    EXPECT_TRUE(Contains(run.err, "saved " + file + ": " + size + " bytes, ")) << run.err;
    // The unit depends on how fast the download went, so either will do.
    EXPECT_TRUE(Contains(run.err, "MiB/s\n") || Contains(run.err, "KiB/s\n")) << run.err;
    EXPECT_EQ(size, std::to_string(ReadWholeFile(file).size()));

    // Silent: neither line.
    run = RunTool({"get", Peer("CA_CRL_URL"), "-o", file, "-s"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    DeleteFileA(file.c_str());
}

// ---- The PAC tester.

const char TESTER_SCRIPT[] =
    "function FindProxyForURL(url, host) {\n"
    "  if (isPlainHostName(host)) return 'DIRECT';\n"
    "  if (isInNet(myIpAddress(), '10.1.0.0', '255.255.0.0')) {\n"
    "    if (dnsResolve(host) == '10.9.8.7') return 'PROXY inner.proxy:8080';\n"
    "    return 'PROXY office.proxy:3128; DIRECT';\n"
    "  }\n"
    "  if (isInNet(host, '192.168.0.0', '255.255.0.0')) return 'PROXY lan.proxy:3128';\n"
    "  return 'PROXY 127.0.0.1:23263';\n"
    "}\n";

// One run of the pac subcommand on TESTER_SCRIPT. The answer is compared in whole, its line end
// included, while onStderr is a part to be found and stays empty where a case expects nothing
// special.
struct PacCase {
    const char* name;
    std::vector<std::string> args; // after --pac FILE
    DWORD exitCode;
    const char* answer; // standard output
    const char* onStderr;
};

// Has to stay in the namespace of PacCase, where GoogleTest looks for it to print the case by
// name.
void PrintTo(const PacCase& c, std::ostream* out)
{
    *out << c.name;
}

class PacTester : public testing::TestWithParam<PacCase> {};

// Writes the script afresh for the case, runs the tester on it and compares. The addresses the
// script asks about come from --my-ip and --resolve, so the answers do not depend on the
// computer's network.
TEST_P(PacTester, AnswersReproducibly)
{
    const PacCase& c = GetParam();
    std::string script = TempFile("tester.pac");
    WriteFileText(script, TESTER_SCRIPT);
    std::vector<std::string> args = {"pac", "--pac", script};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_EQ(c.answer, run.out) << run.err;
    EXPECT_TRUE(Contains(run.err, c.onStderr)) << run.err;
    DeleteFileA(script.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Tool, PacTester,
    testing::ValuesIn(std::vector<PacCase>{
        {"MappedNameInOffice",
         {"--url", "http://intranet.test/x", "--my-ip", "10.1.2.3", "--resolve",
          "intranet.test=10.9.8.7"},
         0,
         "PROXY inner.proxy:8080\n",
         ""},
        {"OtherNameInOffice",
         {"--url", "http://other.test/", "--my-ip", "10.1.2.3", "--resolve",
          "intranet.test=10.9.8.7", "--resolve", "other.test=10.0.0.1"},
         0,
         "PROXY office.proxy:3128; DIRECT\n",
         ""},
        {"NetOfAMappedName",
         {"--url", "http://printer.test/", "--my-ip", "172.16.0.1", "--resolve",
          "printer.test=192.168.1.20"},
         0,
         "PROXY lan.proxy:3128\n",
         ""},
        {"PlainHost", {"--url", "http://plain/", "--my-ip", "10.1.2.3"}, 0, "DIRECT\n", ""},
        {"PortLeftOutOfTheHost",
         {"--url", "http://intranet.test:8080/x", "--my-ip", "10.1.2.3", "--resolve",
          "intranet.test=10.9.8.7"},
         0,
         "PROXY inner.proxy:8080\n",
         ""},
        {"HostGivenApart",
         {"--url", "http://whatever.test/", "--host", "plain"},
         0,
         "DIRECT\n",
         ""},
        {"EveryHelperCallShown",
         {"--url", "http://intranet.test/x", "--my-ip", "10.1.2.3", "--resolve",
          "intranet.test=10.9.8.7", "-v"},
         0,
         "PROXY inner.proxy:8080\n",
         "* isPlainHostName(\"intranet.test\") = false\n"
         "* myIpAddress() = \"10.1.2.3\"\n"
         "* isInNet(\"10.1.2.3\", \"10.1.0.0\", \"255.255.0.0\") = true\n"
         "* dnsResolve(\"intranet.test\") = \"10.9.8.7\"\n"},
        {"ResolveWithoutAddress",
         {"--url", "http://a.test/", "--resolve", "a.test"},
         64,
         "",
         "is not NAME=ADDRESS"},
        {"MyIpNotAnAddress",
         {"--url", "http://a.test/", "--my-ip", "office"},
         64,
         "",
         "is no IPv4 or IPv6 address"},
        {"UrlMissing", {}, 64, "", "--url is required"}}),
    [](const testing::TestParamInfo<PacCase>& info) { return std::string(info.param.name); });

// Shows that --pac takes a URL as well as a file, and that an exception in the script ends with 5
// and no answer.
TEST(ToolPac, ScriptByUrlAndScriptThatFails)
{
    ASSERT_FALSE(CaPeers().empty());
    ToolRun run = RunTool({"pac", "--pac", Peer("CA_PAC_URL"), "--url", "http://127.0.0.1/"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Both proxies are listed, the refusing one too: the tester prints the script's answer and
    // does not try the proxies.
    EXPECT_EQ("PROXY 127.0.0.1:23269; PROXY 127.0.0.1:23263\n", run.out);

    std::string script = TempFile("throws.pac");
    // Throws a plain string instead of an Error object; its text must still reach the user.
    WriteFileText(script, "function FindProxyForURL(url, host) { throw 'no answer here'; }\n");
    run = RunTool({"pac", "--pac", script, "--url", "http://127.0.0.1/"});
    EXPECT_EQ(5u, run.exitCode) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(Contains(run.err, "no answer here")) << run.err;
    DeleteFileA(script.c_str());
}

// --my-ip sets both helpers from one list, before the script's own
// top-level code runs: myIpAddressEx() every address given, myIpAddress()
// the first IPv4 one, or the loopback address when none is IPv4.
TEST(ToolPac, MyAddressesOfBothFamilies)
{
    std::string script = TempFile("my-ip.pac");
    WriteFileText(script,
                  "var me = myIpAddress();\n"
                  "function FindProxyForURL(url, host) {\n"
                  "  var all = myIpAddressEx();\n"
                  "  return 'PROXY ' + (all.indexOf(':') >= 0 ? 'v6' : 'v4') + '-' +\n"
                  "         me.split('.').join('-') + '-' + all.split(';').length + '.test:8080';\n"
                  "}\n");
    const struct {
        std::vector<std::string> myIps;
        const char* answer;
    } cases[] = {
        {{"10.1.2.3"}, "PROXY v4-10-1-2-3-1.test:8080\n"},
        {{"2001:db8::1", "10.1.2.3"}, "PROXY v6-10-1-2-3-2.test:8080\n"},
        {{"2001:db8::1"}, "PROXY v6-127-0-0-1-1.test:8080\n"},
        {{"10.1.2.3", "10.9.9.9", "fd00::5"}, "PROXY v6-10-1-2-3-3.test:8080\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"pac", "--pac", script, "--url", "http://a.test/"};
        // Each address gets a --my-ip of its own, in the order of the case, because the first IPv4
        // one counts.
        for (const std::string& address : c.myIps)
            args.insert(args.end(), {"--my-ip", address});
        ToolRun run = RunTool(args);
        EXPECT_EQ(0u, run.exitCode) << c.myIps[0] << ": " << run.err;
        EXPECT_EQ(c.answer, run.out) << c.myIps[0] << ": " << run.err;
    }
    ToolRun run = RunTool({"pac", "--pac", script, "--url", "http://a.test/", "--my-ip",
                           "2001:db8::1", "--my-ip", "10.1.2.3", "-v"});
    // myIpAddress() comes first because the top-level code calls it before FindProxyForURL runs.
    EXPECT_EQ("", MissingInOrder(run.err, {"* myIpAddress() = \"10.1.2.3\"\n",
                                           "* myIpAddressEx() = \"2001:db8::1;10.1.2.3\"\n"}))
        << run.err;
    DeleteFileA(script.c_str());
}

// The script's own errors quote the script, with the line numbers of its
// file, whatever the tool puts in place before it.
TEST(ToolPac, ErrorsQuoteTheUsersScript)
{
    std::string script = TempFile("typo.pac");
    WriteFileText(script, "// office rules\n"
                          "function FindProxyForURL(url, host) {\n"
                          "  retrun 'DIRECT';\n"
                          "}\n");
    // Runs once without and once with --resolve and --my-ip, since those options must not shift
    // the line numbers or show up in the quoted script.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--resolve", "a.test=10.0.0.1", "--my-ip", "10.1.2.3"}}) {
        std::vector<std::string> args = {"pac", "--pac", script, "--url", "http://a.test/", "-v"};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(5u, run.exitCode) << run.err;
        // The quoted script has to begin with the user's first line, so nothing of the tool's
        // stands before it.
        EXPECT_TRUE(Contains(run.err, "(\"// office rules\nfunction FindProxyForURL")) << run.err;
        EXPECT_TRUE(Contains(run.err, "SyntaxError")) << run.err;
        EXPECT_TRUE(Contains(run.err, "(line 3)")) << run.err;
        EXPECT_FALSE(Contains(run.err, "names=")) << "the tool's own code is quoted: " << run.err;
        EXPECT_TRUE(Contains(run.err, "orvisto pac: the script gave no answer: FindProxyForURL did "
                                      "not return"))
            << run.err;
    }
    DeleteFileA(script.c_str());
}

// What the script returned is shown, then the list the library reads from
// it; when it can use nothing of it, the line that says so quotes it.
TEST(ToolPac, WhatTheScriptReturned)
{
    // An entry the library cannot use is left out of the list: SOCKS b.test:2 goes and its
    // neighbours stay. When no entry is left, as with a proxy without a port or an empty answer,
    // the exit code is 5.
    const struct {
        const char* returns;
        DWORD exitCode;
        const char* answer;
        const char* read; // the -v line of what the library reads
    } cases[] = {
        {"PROXY a.test:1; SOCKS b.test:2; DIRECT", 0, "PROXY a.test:1; DIRECT\n",
         "PROXY a.test:1; DIRECT"},
        {"SOCKS 127.0.0.1:1080", 5, "", "nothing it can use"},
        {"PROXY no-port.test", 5, "", "nothing it can use"},
        {"", 5, "", "nothing it can use"},
    };
    std::string script = TempFile("returns.pac");
    for (const auto& c : cases) {
        // The text goes between single quotes in the script, so a case must not contain a single
        // quote or a backslash.
        WriteFileText(script, std::string("function FindProxyForURL(url, host) { return '") +
                                  c.returns + "'; }\n");
        const std::string quoted = std::string("\"") + c.returns + "\"";
        ToolRun run = RunTool({"pac", "--pac", script, "--url", "http://a.test/", "-v"});
        EXPECT_EQ(c.exitCode, run.exitCode) << c.returns << ": " << run.err;
        EXPECT_EQ(c.answer, run.out) << c.returns;
        EXPECT_EQ("", MissingInOrder(run.err, {"* FindProxyForURL returned " + quoted + "\n",
                                               std::string("* the library reads: ") + c.read}))
            << run.err;
        // The second run is for the unusable answers: without -v the error line alone has to quote
        // what the script returned.
        if (c.exitCode == 0)
            continue;
        run = RunTool({"pac", "--pac", script, "--url", "http://a.test/"});
        EXPECT_TRUE(Contains(run.err, "orvisto pac: the script gave no answer the library can "
                                      "use: it returned " +
                                          quoted))
            << run.err;
    }
    DeleteFileA(script.c_str());
}

// ---- The event source.

const char SOURCE_KEY[] = "System\\CurrentControlSet\\Services\\EventLog\\System\\Orvisto";

// The place where the installed message file is expected; the registry value must hold this same
// full path.
std::string MessageFileInSystem()
{
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, sizeof folder);
    return std::string(folder) + "\\KesvarMessages.dll";
}

// Works on the real system folder and registry of the machine or prefix, so it needs the right to
// write there. The steps build on each other: install, look at the result, show, uninstall, look
// again, and put back what was there.
TEST(ToolEventLog, InstallUninstallAndShow)
{
    const std::string file = MessageFileInSystem();
    // Has to be asked before the first install, which creates the file.
    bool wasThere = GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;

    ToolRun run = RunTool({"eventlog", "install"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print two whole DLLs.
    EXPECT_TRUE(ReadWholeFile(file) == ReadWholeFile(ToolFolder() + "KesvarMessages.dll"));
    HKEY key;
    // Ends the test on failure, because key has no value to read from then.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SOURCE_KEY, 0, KEY_READ, &key));
    char value[MAX_PATH + 32] = "";
    DWORD type = 0, size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "EventMessageFile", nullptr, &type,
                                              reinterpret_cast<BYTE*>(value), &size));
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
    // The query does not expand variables, so the path itself must be stored, although the type
    // would allow a variable in it.
    EXPECT_EQ(file, value);
    EXPECT_EQ(file.size() + 1, size) << "the terminating zero is counted";
    DWORD types = 0;
    // The query before this one wrote the string's length into size, so it is set anew for the
    // DWORD.
    size = sizeof types;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "TypesSupported", nullptr, &type,
                                              reinterpret_cast<BYTE*>(&types), &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(7u, types);
    RegCloseKey(key);

    // Expects the tool to run under Wine, where show has no log to read and ends with 70.
    run = RunTool({"eventlog", "show"});
    EXPECT_EQ(70u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "Wine keeps no event log")) << run.err;

    run = RunTool({"eventlog", "uninstall"});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // Uninstall has to take away both parts, the key and the file checked next.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SOURCE_KEY, 0, KEY_READ, &key));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));

    // An action the tool does not know is a wrong command line, hence 64.
    run = RunTool({"eventlog", "remove"});
    EXPECT_EQ(64u, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "unknown action 'remove'")) << run.err;

    // Leave the prefix as it was: connectors register the source again.
    if (wasThere)
        RunTool({"eventlog", "install"});
}

} // namespace
