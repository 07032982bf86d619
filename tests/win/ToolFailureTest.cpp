// peers: ca squidauth hostile tcp
// What the host tool says when a request fails: first one English line that
// names what failed and where, then the library's own text, and the closing
// line; and what --write-out gives, against the CA peers, the Squids that
// demand authentication, the hostile peer (tests/peers/hostile.sh) and the
// frame peers.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace {

// Serves in the cases both as an origin server and as a proxy given with -x. The expected lines
// spell out port 23350 as text, so a new port has to be changed there too.
const char HOSTILE[] = "127.0.0.1:23350";
// Nothing may listen here, since the cases need WSAECONNREFUSED. The localhost and [::1] cases and
// the expected lines repeat port 23269 as text.
const char REFUSED[] = "127.0.0.1:23269";
// A bare port, because the tcp subcommand takes --host and --port as separate arguments.
const char TCP_REFUSED_PORT[] = "23279";
// Reserved: no name server knows it.
const char UNKNOWN_SERVER[] = "no-such-server.invalid";
const char UNKNOWN_PROXY[] = "no-such-proxy.invalid";

std::string Front()
{
    return "127.0.0.1:" + Peer("CA_FRONT_PORT");
}

// The line of err that starts with prefix, without its line end; "" when
// there is none.
std::string LineStarting(const std::string& err, const std::string& prefix)
{
    // Looks at the first occurrence alone: when prefix first turns up inside a line, the result is
    // "" even if a later line starts with it.
    size_t at = err.find(prefix);
    if (at == std::string::npos || (at > 0 && err[at - 1] != '\n'))
        return "";
    // Without a line end, find gives npos and the count becomes huge; substr then stops at the end
    // of the text.
    return err.substr(at, err.find('\n', at) - at);
}

// One run of the tool and what it must give. The test picks the kind of comparison from the form
// of the strings, so a new case needs no code of its own.
struct FailureCase {
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    // The test appends its own -w and format, so a case leaves them out.
    std::vector<std::string> args;
    // In the list 3 goes with a refused connection of an HTTP request, 2 with a 407 from the
    // proxy, and 1 with the rest, the refused tcp subcommand among them.
    DWORD exitCode;
    // Leaves out the leading "orvisto: ", which the test puts in front itself, except in the form
    // with a '*' at both ends.
    std::string line;     // the first line in whole, its start when it ends with '*',
                          // or a part of it when it starts with '*' too
    std::string cause;    // %{cause}
    // "000" when the request itself got no answer. A PAC server's 404 does not count:
    // PacScriptMissing expects "000".
    std::string status;   // %{http_code}
    // The text from " ms" to the line end. It reads ", no proxy chosen" when the failure comes
    // before a PAC script has named a usable proxy.
    std::string road;     // what the closing line ends with
    // Stays last, with its default, so that the brace lists can leave it out; TcpRefused is the
    // one case that sets it to false.
    bool reported = true; // the library wrote an event (the frame exchange writes none)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing test prints the parameter as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailureLine : public testing::TestWithParam<FailureCase> {};

// Runs the case once, then checks the first error line, the text after it and standard output. The
// EXPECT checks go on after a mismatch, so one run shows what else differs.
TEST_P(FailureLine, NamesWhatFailedAndWhere)
{
    const FailureCase& c = GetParam();
    ASSERT_FALSE(CaPeers().empty());
    // The parameter is const, so the extra arguments go into a copy.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-w", "%{cause} %{http_code} %{exitcode}"});
    ToolRun run = RunTool(args, "body");
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;

    // The first line the tool writes on its own, in whole or by its start.
    const size_t first = run.err.find("orvisto: ");
    // Has to end the test here: the substr below throws when first is npos.
    ASSERT_NE(std::string::npos, first) << run.err;
    const std::string line = run.err.substr(first, run.err.find('\n', first) - first);
    const bool byStart = !c.line.empty() && c.line.back() == '*';
    // The size check keeps a lone "*" from being read as two marks.
    const bool inside = byStart && c.line.size() > 1 && c.line.front() == '*';
    if (inside) {
        EXPECT_TRUE(Contains(line, c.line.substr(1, c.line.size() - 2))) << line;
    } else {
        // Takes off the closing '*': "...': WSA*" is compared as "...': WSA", which leaves open
        // the Winsock error a failed lookup gives.
        const std::string wanted =
            "orvisto: " + c.line.substr(0, c.line.size() - (byStart ? 1 : 0));
        if (byStart)
            EXPECT_EQ(0u, line.find(wanted)) << line;
        else
            EXPECT_EQ(wanted, line);
    }

    // Then the library's own text, and the closing line with the road.
    const std::string rest = run.err.substr(first + line.size() + 1);
    // Position 0 means that the library's text starts on the very next line, with nothing in
    // between.
    if (c.reported) {
        EXPECT_EQ(0u, rest.find("orvisto: the library reports: ")) << rest;
        EXPECT_TRUE(Contains(rest, u8"Виникла помилка")) << rest;
    }
    // The "\n" ties the road to the line end. With the empty road of TcpRefused the line has to
    // end right after " ms".
    EXPECT_TRUE(Contains(rest, " ms" + c.road + "\n")) << rest;
    // Comparing the whole of standard output also shows that an error answer's body is not printed
    // there: NotFound must give exactly "http-status 404 1".
    EXPECT_EQ(c.cause + " " + c.status + " " + std::to_string(c.exitCode), run.out);
}

// Closing("404", ", direct") gives ", HTTP 404, direct"; with an empty status the road stands
// alone.
std::string Closing(const std::string& status, const std::string& road)
{
    return (status.empty() ? "" : ", HTTP " + status) + road;
}

// GoogleTest builds this list while it registers the tests, before a test body runs, so Peer() and
// ServePac() are called here even when a filter leaves these tests out. In ManyChallengesCutShort
// two schemes are named and the rest counted: 2 + 998 = 1000. In PacProxiesRefused both proxies
// refuse, and the line names the last one, 23399.
INSTANTIATE_TEST_SUITE_P(
    Tool, FailureLine,
    testing::ValuesIn(std::vector<FailureCase>{
        {"RefusedServer",
         {std::string("http://") + REFUSED + "/x"},
         3,
         std::string("could not connect to the server 127.0.0.1 port 23269: WSAECONNREFUSED "
                     "10061 (connection refused)"),
         "connect-server",
         "000",
         ", direct"},
        {"RefusedServerByName",
         {"http://localhost:23269/x"},
         3,
         "could not connect to the server localhost (127.0.0.1) port 23269: WSAECONNREFUSED 10061 "
         "(connection refused)",
         "connect-server",
         "000",
         ", direct"},
        {"RefusedServerByIpv6Address",
         {"http://[::1]:23269/x"},
         3,
         "could not connect to the server [::1] port 23269: WSAECONNREFUSED 10061 "
         "(connection refused)",
         "connect-server",
         "000",
         ", direct"},
        {"RefusedProxy",
         {"-x", REFUSED, "http://" + Front() + "/json/"},
         3,
         "could not connect to the proxy 127.0.0.1 port 23269: WSAECONNREFUSED 10061 "
         "(connection refused)",
         "connect-proxy",
         "000",
         ", proxy 127.0.0.1:23269"},
        {"ServerNameUnknown",
         {std::string("http://") + UNKNOWN_SERVER + "/x"},
         1,
         std::string("could not resolve the server's name '") + UNKNOWN_SERVER + "': WSA*",
         "resolve-server",
         "000",
         ", direct"},
        {"ProxyNameUnknown",
         {"-x", std::string(UNKNOWN_PROXY) + ":3128", "http://" + Front() + "/json/"},
         1,
         std::string("could not resolve the proxy's name '") + UNKNOWN_PROXY + "': WSA*",
         "resolve-proxy",
         "000",
         std::string(", proxy ") + UNKNOWN_PROXY + ":3128"},
        {"PacServerNameUnknown",
         {"-x", std::string("http://") + UNKNOWN_SERVER + "/proxy.pac", "http://" + Front() + "/"},
         1,
         std::string("could not resolve the PAC script server's name '") + UNKNOWN_SERVER +
             "': WSA*",
         "resolve-pac-server",
         "000",
         ", no proxy chosen"},
        {"NotFound",
         {"http://" + Front() + "/no/such/file"},
         1,
         "the server 127.0.0.1 port " + Peer("CA_FRONT_PORT") + " answered 404 Not Found",
         "http-status",
         "404",
         Closing("404", ", direct")},
        {"NotFoundThroughAProxy",
         {"-x", "127.0.0.1:" + Peer("CA_SQUID_PORT"), "http://" + Front() + "/no/such/file"},
         1,
         "the proxy 127.0.0.1 port " + Peer("CA_SQUID_PORT") +
             " answered 404 Not Found for http://" + Front() + "/no/such/file",
         "http-status",
         "404",
         Closing("404", ", proxy 127.0.0.1:" + Peer("CA_SQUID_PORT"))},
        {"ProxyWantsCredentials",
         {"-x", "127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT"), "http://" + Front() + "/json/"},
         2,
         "the proxy 127.0.0.1 port " + Peer("CA_SQUID_AUTH_PORT") +
             " wants authentication: 407 Proxy Authentication Required; it offers Basic (give "
             "-U USER[:PASSWORD])",
         "proxy-auth",
         "407",
         Closing("407", ", proxy 127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT"))},
        {"ProxyRefusesCredentials",
         {"-x", "127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT"), "-U", Peer("CA_SQUID_USER") + ":wrong",
          "http://" + Front() + "/json/"},
         2,
         "the proxy 127.0.0.1 port " + Peer("CA_SQUID_AUTH_PORT") +
             " refused the credentials of '" + Peer("CA_SQUID_USER") +
             "' (scheme Basic): 407 Proxy Authentication Required; it offers Basic",
         "proxy-auth",
         "407",
         Closing("407", ", proxy 127.0.0.1:" + Peer("CA_SQUID_AUTH_PORT"))},
        {"ProxyOffersOnlySchemesUnknown",
         {"-x", HOSTILE, "http://127.0.0.1:23399/case/407-none"},
         2,
         "the proxy 127.0.0.1 port 23350 wants authentication: 407 Proxy Authentication "
         "Required; it names no scheme (give -U USER[:PASSWORD])",
         "proxy-auth",
         "407",
         Closing("407", ", proxy 127.0.0.1:23350")},
        {"ManyChallengesCutShort",
         {"-x", HOSTILE, "http://127.0.0.1:23399/case/407-1000-fields"},
         2,
         "the proxy 127.0.0.1 port 23350 wants authentication: 407 Proxy Authentication "
         "Required; it offers Basic, NTLM and 998 other schemes (give -U USER[:PASSWORD])",
         "proxy-auth",
         "407",
         Closing("407", ", proxy 127.0.0.1:23350")},
        {"BodyCut",
         {std::string("http://") + HOSTILE + "/case/reset-mid-body"},
         1,
         // A reset may come as a closed connection or as an error of its own:
         // either way the line names the server and how much of the body came.
         "*the server 127.0.0.1 port 23350 *",
         "cut-answer",
         "200",
         Closing("200", ", direct")},
        {"PacScriptMissing",
         {"-x", "http://" + Front() + "/pac/no-such.pac", "http://" + Front() + "/json/"},
         1,
         "could not fetch the PAC script http://" + Front() +
             "/pac/no-such.pac: the PAC script server 127.0.0.1 port " + Peer("CA_FRONT_PORT") +
             " answered 404 Not Found",
         "pac-fetch",
         "000",
         ", no proxy chosen"},
        {"PacServerRefused",
         {"-x", std::string("http://") + REFUSED + "/proxy.pac", "http://" + Front() + "/json/"},
         3,
         "could not connect to the PAC script server 127.0.0.1 port 23269: WSAECONNREFUSED 10061 "
         "(connection refused)",
         "connect-pac-server",
         "000",
         ", no proxy chosen"},
        {"PacProxiesRefused",
         {"-x",
          ServePac("tool-refused.pac", "function FindProxyForURL(url, host) {\n"
                                       "  return 'PROXY 127.0.0.1:23398; PROXY "
                                       "127.0.0.1:23399';\n}\n"),
          "http://" + Front() + "/json/"},
         3,
         "could not connect to the proxy 127.0.0.1 port 23399: WSAECONNREFUSED 10061 "
         "(connection refused)",
         "connect-proxy",
         "000",
         ", proxy 127.0.0.1:23399"},
        {"PacAnswerUnusable",
         {"-x",
          ServePac("tool-socks.pac", "function FindProxyForURL(url, host) {\n"
                                     "  return 'SOCKS 127.0.0.1:1080';\n}\n"),
          "http://" + Front() + "/json/"},
         1,
         "the PAC script http://" + Front() +
             "/pac/tool-socks.pac returned \"SOCKS 127.0.0.1:1080\", in which the library finds "
             "no DIRECT or PROXY host:port",
         "pac-script",
         "000",
         ", no proxy chosen"},
        {"TcpRefused",
         {"tcp", "--host", "127.0.0.1", "--port", TCP_REFUSED_PORT},
         1,
         std::string("could not connect to the server 127.0.0.1 port ") + TCP_REFUSED_PORT +
             ": WSAECONNREFUSED 10061 (connection refused)",
         "connect-server",
         "000",
         "",
         false}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The body cut short: how much of how much came, from whom.
TEST(ToolFailure, CutBodySaysHowMuchCame)
{
    // Runs without -w, so standard output has nothing to carry but the body.
    ToolRun run = RunTool({std::string("http://") + HOSTILE + "/case/reset-mid-body"});
    EXPECT_EQ(1u, run.exitCode) << run.err;
    const std::string line = LineStarting(run.err, "orvisto: ");
    EXPECT_TRUE(Contains(line, "the server 127.0.0.1 port 23350 ")) << line;
    EXPECT_TRUE(Contains(line, " after 30000 of 100000 bytes of the body")) << line;
    // The 30000 bytes that did arrive must not reach standard output.
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// A success: curl's variables and ours, after the body, on standard output;
// %{stderr} sends what follows to standard error.
TEST(ToolWriteOut, VariablesAfterTheBody)
{
    ASSERT_FALSE(CaPeers().empty());
    const std::string url = "http://" + Front() + "/json/";
    // The script's answer leads through the CA Squid, which %{proxy} must name. The doubled
    // backslashes reach the tool as \n and \t, and the tool itself turns them into a line end and
    // a tab.
    ToolRun run =
        RunTool({"-x", Peer("CA_PAC_URL"), "-w",
                 "\\n%{http_code} %{http_reason}|%{size_download}|%{exitcode}|%{result} "
                 "%{result_code}|%{server}|%{proxy}|%{url_effective}|%{errormsg}|%{cause}|"
                 "%%\\t%{stderr}on stderr %{time_total}\\n%{stdout}end",
                 url});
    EXPECT_EQ(0u, run.exitCode) << run.err;
    // 15 is the length of {"status":"ok"}; the line end after it comes from the format.
    // %{errormsg} and %{cause} are empty on a success, hence the three bars in a row.
    EXPECT_EQ("{\"status\":\"ok\"}\n200 OK|15|0|RESULT_OK 0|" + Front() +
                  "|127.0.0.1:" + Peer("CA_SQUID_PORT") + "|" + url + "|||%\tend",
              run.out);
    const std::string line = LineStarting(run.err, "on stderr ");
    // Ends the test on an empty line, on which the substr below would throw.
    ASSERT_FALSE(line.empty()) << run.err;
    const std::string seconds = line.substr(strlen("on stderr "));
    EXPECT_EQ(std::string::npos, seconds.find_first_not_of("0123456789.")) << seconds;
    // "0.012345" has 8 characters and its dot at index 1, so 8 - 1 - 1 = 6 decimals.
    EXPECT_EQ(6u, seconds.size() - seconds.find('.') - 1) << seconds;
}

// A failure as one JSON object with everything, from a format in a file.
TEST(ToolWriteOut, JsonOfAFailureFromAFormatFile)
{
    ASSERT_FALSE(CaPeers().empty());
    const std::string format = TempFile("format.txt");
    WriteFileText(format, "%{json}");
    // The '@' makes the rest of the value the name of a file that holds the format.
    ToolRun run = RunTool({"-w", "@" + format, "http://" + Front() + "/no/such/file"});
    EXPECT_EQ(1u, run.exitCode) << run.err;
    const std::string json = run.out;
    ASSERT_EQ(0u, json.find('{')) << json;
    // Nothing may follow the object, not even a line end.
    ASSERT_EQ(json.size() - 1, json.rfind('}')) << json;
    // Numbers are searched for with the comma after them, so that 404 does not match 4040. The
    // library_message entry has no closing quote because it gives just the start of the text.
    for (const std::string& field :
         {std::string("\"http_code\":404,"), std::string("\"http_reason\":\"Not Found\""),
          std::string("\"size_download\":"), std::string("\"exitcode\":1,"),
          std::string("\"result\":\"RESULT_FAILED\""), std::string("\"result_code\":1,"),
          std::string("\"cause\":\"http-status\""),
          "\"errormsg\":\"the server 127.0.0.1 port " + Peer("CA_FRONT_PORT") +
              " answered 404 Not Found\"",
          "\"server\":\"" + Front() + "\"", std::string("\"server_address\":\"127.0.0.1\""),
          std::string("\"proxy\":\"\""), std::string("\"winsock_error\":0,"),
          "\"url_effective\":\"http://" + Front() + "/no/such/file\"",
          std::string("\"library_message\":\"") + u8"Виникла помилка"})
        EXPECT_TRUE(Contains(json, field)) << field << " in " << json;
    EXPECT_TRUE(Contains(json, "\"time_total\":0.") || Contains(json, "\"time_total\":1.")) << json;

    // A refused connection: no status, and the Winsock error by number.
    run = RunTool({"-w", "%{json}", std::string("http://") + REFUSED + "/x"});
    EXPECT_EQ(3u, run.exitCode) << run.err;
    // In JSON the missing status is the number 0, where %{http_code} prints 000.
    EXPECT_TRUE(Contains(run.out, "\"http_code\":0,")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\"winsock_error\":10061,")) << run.out;
    DeleteFileA(format.c_str());
}

// A format the tool cannot fill is refused before anything is sent.
TEST(ToolWriteOut, BadFormatsSendNothing)
{
    const struct {
        const char* format;
        const char* reason;
    } cases[] = {
        {"%{no_such_variable}", "unknown --write-out variable 'no_such_variable'"},
        {"%{http_code", "a '%{' without its '}'"},
        {"@Z:\\no\\such\\format", "no\\such\\format"},
    };
    for (const auto& c : cases) {
        // The target refuses connections and -v is on, so an attempt would leave the word
        // "connect" in the error output.
        ToolRun run = RunTool({"-v", "-w", c.format, std::string("http://") + REFUSED + "/x"});
        // 64 sets a wrong command line apart from the 1, 2 and 3 of a failed request.
        EXPECT_EQ(64u, run.exitCode) << c.format << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_FALSE(Contains(run.err, "connect")) << "something was sent: " << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

} // namespace
