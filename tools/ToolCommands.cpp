/*
 * Holds the tables that describe the tool's subcommands, and prints the help and error lines made
 * from them. Each command row joins a name, the options it accepts, help texts and the function
 * that runs it, so parsing and help work from the same option lists. The lists hold pointers to
 * the option constants below and are built from smaller shared lists. The URL form is a row of its
 * own outside the table. The error helpers print their message and return the exit status, so a
 * caller can return their result directly.
 */
#include "tools/ToolCommands.h"

#include <stdlib.h>
#include <string.h>

#include "Orvisto.h"
#include "tools/ToolIo.h"
#include "tools/ToolSubcommands.h"

// The URL row is recognized by the text of its name, so a caller passes the name from the row and
// not the URL the user typed.
int UsageError(const char* command, const std::string& message)
{
    /* The URL form has no subcommand of its own: the tool's help is its help. */
    if (strcmp(command, UrlCommand().name) == 0)
        fprintf(stderr, "orvisto: %s (see 'orvisto --help')\n", message.c_str());
    else
        fprintf(stderr, "orvisto %s: %s (see 'orvisto %s --help')\n", command, message.c_str(),
                command);
    return EXIT_USAGE;
}

// For failures that are not the command line's fault, so the message points to no help.
int ToolError(const std::string& message)
{
    fprintf(stderr, "orvisto: %s\n", message.c_str());
    return EXIT_TOOL;
}

// Returns string literals, so the pointer stays valid and must not be freed.
const char* ResultName(int result)
{
    switch (result) {
    case RESULT_OK:
        return "RESULT_OK";
    case RESULT_FAILED:
        return "RESULT_FAILED";
    case RESULT_AUTH_FAILED:
        return "RESULT_AUTH_FAILED";
    case RESULT_CONNECT_FAILED:
        return "RESULT_CONNECT_FAILED";
    default:
        return "unknown result";
    }
}

// Passes a known result through as the exit status. The range test relies on RESULT_OK being the
// lowest code and RESULT_CONNECT_FAILED the highest, with no gaps; a new code outside that range
// would end as EXIT_OTHER_RESULT until this is changed.
int ExitFor(int result)
{
    return result >= RESULT_OK && result <= RESULT_CONNECT_FAILED ? result : EXIT_OTHER_RESULT;
}

namespace {

// The option constants are referred to by address from the lists below. Several share a long name
// but differ in help text, such as the two for "port"; one command's list must hold just one of
// them, because the parser takes the first match.
const ToolOption OPT_SERVERS = {
    "servers", "LIST",
    "';'-separated server addresses (host[:port][/path]), tried in order; on\n"
    "success the one that answered is printed on standard error"};
const ToolOption OPT_PORT = {
    "port", "PORT", "destination port as decimal text (default 80; a ':PORT' in the address wins)"};
const ToolOption OPT_TCP_PORT = {"port", "PORT", "destination port as decimal text"};
const ToolOption OPT_TYPE = {"type", "TYPE",
                             "service: cmp, tsp, ocsp or json (or its number: 1, 2, 3, 5); a json\n"
                             "server entry carries its own path"};
const ToolOption OPT_PROXY = {
    "proxy", "ADDRESS",
    "go through this proxy (host:port) or the proxies of the PAC script at\n"
    "this URL; without it the request goes directly",
    'x'};
const ToolOption OPT_PROXY_PORT = {
    "proxy-port", "PORT",
    "the proxy's port when ADDRESS has none; for a PAC script, the port of the\n"
    "server that serves it (default 80)"};
const ToolOption OPT_PROXY_USER = {
    "proxy-user", "NAME[:PASSWORD]",
    "offer credentials to the proxy; the password is what follows the first ':'\n"
    "(none there, given or in the environment: it is asked on the console)",
    'U'};
const ToolOption OPT_PROXY_PASSWORD = {
    "proxy-password", "TEXT",
    "the proxy password; a command line is visible to other users, so prefer\n"
    "--proxy-password-file or the environment variable ORVISTO_PROXY_PASSWORD"};
const ToolOption OPT_PROXY_PASSWORD_FILE = {"proxy-password-file", "FILE",
                                            "read the proxy password from the first line of FILE"};
const ToolOption OPT_REQUEST_ID = {"request-id", "ID",
                                   "the calling thread's request identifier, sent as X-Request-ID"};
const ToolOption OPT_IN = {"in", "FILE|-", "request body (default: standard input)"};
const ToolOption OPT_DATA = {
    "data", "@FILE|@-|TEXT",
    "the request body: the bytes of FILE, of standard input, or TEXT itself", 'd'};
const ToolOption OPT_DATA_BINARY = {"data-binary", "@FILE|@-|TEXT", "the same as --data"};
const ToolOption OPT_OUT = {"out", "FILE|-", "response body (default: standard output)", 'o'};
// Has no short letter, because in the get command 'o' belongs to --file. In the lists with
// OPT_OUT, -o means --out instead.
const ToolOption OPT_GET_OUT = {
    "out", "FILE|-",
    "keep the body in memory too and write it here (default: standard output\n"
    "when there is no --file)"};
// The null value marks a flag: the parser takes no word after it and refuses "--no-response=x".
const ToolOption OPT_NO_RESPONSE = {"no-response", nullptr,
                                    "pass no response buffer: the library does not keep the body"};
const ToolOption OPT_URL = {
    "url", "URL",
    "the target URL; a plain word is taken as --url too, and \"http://\" is added\n"
    "when it has no scheme"};
const ToolOption OPT_PATH = {"path", "PATH", "request path on the server, without its leading '/'"};
const ToolOption OPT_HOST = {"host", "HOST",
                             "server host name or dotted address (HOST[:PORT] for HTTP)"};
const ToolOption OPT_TCP_HOST = {"host", "HOST", "server host name or dotted IPv4 address"};
const ToolOption OPT_FILE = {
    "file", "FILE",
    "the library writes the body into FILE; nothing goes to standard output\n"
    "unless --out - is given too ('-o -': the body to standard output instead)",
    'o'};
const ToolOption OPT_CODE_PAGE = {
    "code-page", "N", "call SetCodePage(N) first (0 or 65001; another value stops the tool)"};
const ToolOption OPT_SILENT = {
    "silent", nullptr, "no outcome, progress or closing line (a failure's reason still shows)",
    's'};
const ToolOption OPT_VERBOSE = {"verbose", nullptr,
                                "the request's whole road on standard error as it happens", 'v'};
const ToolOption OPT_PROGRESS = {"progress", nullptr,
                                 "the progress line even when standard error is not a terminal"};
const ToolOption OPT_WRITE_OUT = {
    "write-out", "FORMAT",
    "after the request, FORMAT on standard output with its %{variables}\n"
    "filled in (below); @FILE reads FORMAT from FILE",
    'w'};

const ToolOption OPT_PAC = {"pac", "FILE|URL", "the PAC script: a file, or an http:// URL"};
const ToolOption OPT_PAC_URL = {"url", "URL", "the URL given to FindProxyForURL"};
const ToolOption OPT_PAC_HOST = {
    "host", "HOST",
    "the host given to FindProxyForURL (default: the host name of --url, without its port)"};
// The 0 says there is no short letter; it is written out so that the true after it reaches
// repeats. Values given again are then joined with '\n' instead of being refused.
const ToolOption OPT_MY_IP = {
    "my-ip", "ADDRESS",
    "this computer's address, IPv4 or IPv6; give it again for more: myIpAddressEx()\n"
    "answers them all, myIpAddress() the first IPv4 one (127.0.0.1 when none is)",
    0, true};
const ToolOption OPT_RESOLVE = {"resolve", "NAME=ADDRESS",
                                "what the helpers resolve NAME to (IPv4 or IPv6); give it again "
                                "for more addresses or other names",
                                0, true};
// Shares its name and letter with OPT_VERBOSE but has its own help text, so the pac row lists this
// one and leaves SHOW_OPTIONS out.
const ToolOption OPT_PAC_VERBOSE = {
    "verbose", nullptr,
    "a line for every helper call and its result, then what FindProxyForURL\n"
    "returned and the list the library reads from it",
    'v'};
const ToolOption OPT_COUNT = {"count", "N", "show: at most N events (default 20)"};

// This list and the next must stay above GET_OPTIONS and POST_OPTIONS: objects in one source file
// are initialized in the order they are defined, and Join would otherwise copy empty lists.
const std::vector<const ToolOption*> PROXY_OPTIONS = {
    &OPT_PROXY, &OPT_PROXY_PORT, &OPT_PROXY_USER, &OPT_PROXY_PASSWORD, &OPT_PROXY_PASSWORD_FILE};
const std::vector<const ToolOption*> SHOW_OPTIONS = {&OPT_SILENT, &OPT_VERBOSE, &OPT_PROGRESS,
                                                     &OPT_WRITE_OUT, &OPT_CODE_PAGE};

// The first list is taken by value and extended, so the shared lists stay as they are. The order
// of the result is the order in which the help prints the options.
std::vector<const ToolOption*> Join(std::vector<const ToolOption*> first,
                                    const std::vector<const ToolOption*>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The details texts are printed right after the "calls ..." line and end with their own line
// break, because the options heading or the next option line follows directly.
const char SERVICE_DETAILS[] =
    "Posts the body over HTTP/1.1 to the service path of the first server of the\n"
    "list that answers. Failed attempts are written to the Event Log.\n";
const char GET_DETAILS[] =
    "Downloads the URL into memory (written to standard output or --out), or\n"
    "into a file (--file, -o), or both (--file with --out).\n";
const char POST_DETAILS[] = "Posts the body over HTTP/1.0 to the URL, through proxies if given.\n";
const char POST_DIRECT_DETAILS[] =
    "Posts the body over HTTP/1.0 straight to the host, with no proxy.\n";
const char TCP_DETAILS[] =
    "Sends the body as one frame (4-byte little-endian length, then the bytes)\n"
    "and receives one frame back; an answer of length 0 is a failure.\n";
const char VERSION_DETAILS[] =
    "Prints the interface version of the DLL, its path and file version, then\n"
    "makes a connector and releases it.\n";
const char PAC_DETAILS[] =
    "Evaluates the script with the library's own PAC evaluator and prints the\n"
    "list the library reads from what FindProxyForURL(URL, HOST) returns, on\n"
    "standard output. A script from a URL is fetched straight from its server.\n"
    "--my-ip and --resolve make the answer the same on every machine; the\n"
    "script's errors quote it and count its lines as in its file.\n";
const char EVENTLOG_DETAILS[] =
    "install: copies KesvarMessages.dll from this program's folder into the\n"
    "  system folder and registers the event source \"Orvisto\" in the System log\n"
    "  (needs the right to write there and under HKEY_LOCAL_MACHINE);\n"
    "uninstall: removes both;\n"
    "show: prints the library's recent events, decoded to UTF-8.\n";
const char URL_DETAILS[] =
    "curl's way: a GET of the URL, or with -d/--data-binary an HTTP/1.0 POST\n"
    "of that body (SendPostRequest).\n";

// Kept in long form as url, proxy, output and display options, which is also how the help for get
// shows them.
const std::vector<const ToolOption*> GET_OPTIONS =
    Join({&OPT_URL},
         Join(PROXY_OPTIONS, Join({&OPT_FILE, &OPT_GET_OUT, &OPT_NO_RESPONSE}, SHOW_OPTIONS)));
// Shared by the post command and the URL form, so an option added here appears in both. It also
// means that -o in the URL form is --out, even when the request is a GET.
const std::vector<const ToolOption*> POST_OPTIONS = Join(
    {&OPT_URL, &OPT_PORT},
    Join(PROXY_OPTIONS,
         Join({&OPT_IN, &OPT_DATA, &OPT_DATA_BINARY, &OPT_OUT, &OPT_NO_RESPONSE}, SHOW_OPTIONS)));

} // namespace

// The table is built on the first call and then stays unchanged for the rest of the program, so
// pointers into it remain valid. It copies the option lists above; a call from another file's
// static initializer could come before those are filled.
const std::vector<ToolCommand>& ToolCommands()
{
    // Row order is the order of the list in the general help. A positional such as "url" names an
    // option of the same row, so the plain word and --url fill the same value. "action" matches no
    // option of eventlog, so that value can be given only as a plain word.
    static const std::vector<ToolCommand> commands = {
        {"service", "IOrvisto::SendServiceRequest", "a CMP, TSP, OCSP or JSON service request",
         Join({&OPT_SERVERS, &OPT_PORT, &OPT_TYPE},
              Join(PROXY_OPTIONS, Join({&OPT_REQUEST_ID, &OPT_IN, &OPT_DATA, &OPT_DATA_BINARY,
                                        &OPT_OUT, &OPT_NO_RESPONSE},
                                       SHOW_OPTIONS))),
         SERVICE_DETAILS, RunService},
        {"get", "IOrvisto::SendGetRequest", "a GET download", GET_OPTIONS, GET_DETAILS, RunGet,
         "url"},
        {"post", "IOrvisto::SendPostRequest", "an HTTP/1.0 post, through proxies if given",
         POST_OPTIONS, POST_DETAILS, RunPost, "url"},
        {"post-direct", "IOrvisto::SendPostRequestDirect", "an HTTP/1.0 post straight to a host",
         Join({&OPT_PATH, &OPT_HOST, &OPT_PORT, &OPT_IN, &OPT_DATA, &OPT_DATA_BINARY, &OPT_OUT,
               &OPT_NO_RESPONSE},
              SHOW_OPTIONS),
         POST_DIRECT_DETAILS, RunPostDirect},
        {"tcp", "IOrvisto::SendTcpRequest", "one length-prefixed frame each way over TCP",
         Join({&OPT_TCP_HOST, &OPT_TCP_PORT, &OPT_IN, &OPT_DATA, &OPT_DATA_BINARY, &OPT_OUT,
               &OPT_NO_RESPONSE},
              SHOW_OPTIONS),
         TCP_DETAILS, RunTcp},
        {"pac",
         "the library's PAC evaluator",
         "what a PAC script answers for a URL",
         {&OPT_PAC, &OPT_PAC_URL, &OPT_PAC_HOST, &OPT_MY_IP, &OPT_RESOLVE, &OPT_PAC_VERBOSE},
         PAC_DETAILS,
         RunPac,
         nullptr,
         false},
        {"eventlog",
         "the Event Log",
         "install, uninstall or show the library's event source",
         {&OPT_COUNT},
         EVENTLOG_DETAILS,
         RunEventLog,
         "action",
         false},
        {"version",
         "OrvistoGetVersion",
         "the interface version, the DLL's path and file version",
         {},
         VERSION_DETAILS,
         RunVersion},
    };
    return commands;
}

// Exact match with case counting; null when there is no such subcommand. The pointer leads into
// the static table, so the caller does not own it.
const ToolCommand* FindToolCommand(const std::string& name)
{
    for (const ToolCommand& command : ToolCommands())
        if (name == command.name)
            return &command;
    return nullptr;
}

// Kept out of ToolCommands, so the word "URL" is not found as a subcommand and the list in the
// general help does not show it. PrintToolUsage prints its options separately.
const ToolCommand& UrlCommand()
{
    static const ToolCommand command = {"URL",
                                        "IOrvisto::SendGetRequest or IOrvisto::SendPostRequest",
                                        "a GET, or a POST with -d",
                                        POST_OPTIONS,
                                        URL_DETAILS,
                                        RunUrl,
                                        "url"};
    return command;
}

// Tells the URL form from a subcommand by the first word: "-s", "example.com" and "localhost:80"
// pass, while "fetch" does not and can be reported as an unknown subcommand. A bare "localhost"
// fails as well, and so does an empty word.
bool LooksLikeUrlCommand(const std::string& word)
{
    return !word.empty() && (word[0] == '-' || word.find_first_of(":/.") != std::string::npos);
}

namespace {

// Written with fputs and never used as a format, so its percent signs stand single. Passed to
// fprintf, "%{" would be read as the start of a conversion.
const char WRITE_OUT_HELP[] =
    "\n--write-out variables (curl's names where they mean the same):\n"
    "  %{http_code}      status of the last answer to the request, 000 for none\n"
    "  %{http_reason}    its reason phrase\n"
    "  %{time_total}     seconds the call took\n"
    "  %{size_download}  bytes of body delivered (received, when it failed)\n"
    "  %{exitcode}       the tool's exit status\n"
    "  %{errormsg}       the failure line, empty on success\n"
    "  %{url_effective}  the URL asked for\n"
    "  %{result}         the result code by name; %{result_code} its number\n"
    "  %{cause}          the failure's short name (resolve-server, resolve-proxy,\n"
    "                    connect-server, connect-proxy, http-status, proxy-auth,\n"
    "                    cut-answer, timeout, pac-fetch, pac-script, library, ...)\n"
    "  %{server}         the server's name:port; %{server_address} its address\n"
    "  %{proxy}          the proxy last used (name:port), empty when direct\n"
    "  %{winsock_error}  the Winsock error of the failure, 0 for none\n"
    "  %{library_message} the library's own text of the failure\n"
    "  %{json}           all of them as one JSON object\n"
    "  %{stderr}, %{stdout} where what follows goes; \\n, \\t, \\r, \\\\ and %% as in C\n";

// Compares addresses, not names, so a command gets the variables' help only when its list holds
// OPT_WRITE_OUT itself, which it gets through SHOW_OPTIONS.
bool TakesWriteOut(const ToolCommand& command)
{
    for (const ToolOption* option : command.options)
        if (option == &OPT_WRITE_OUT)
            return true;
    return false;
}

// Prints a heading line for each option, such as "-x, --proxy ADDRESS", with its help indented
// below. The short form and the value are left out where the option has none.
void PrintOptions(const std::vector<const ToolOption*>& options, FILE* out)
{
    for (const ToolOption* option : options) {
        std::string left = std::string("--") + option->name;
        if (option->shortName)
            left = std::string("-") + option->shortName + ", " + left;
        if (option->value)
            left += std::string(" ") + option->value;
        fprintf(out, "  %s\n", left.c_str());
        /* Indent every line of the help text. */
        const char* text = option->help;
        // Goes through the help text in place, one line per turn. The extra 1 steps over the '\n';
        // without it the next turn would find the same '\n' at length 0 and never move on. The
        // last line has no '\n', so strlen gives its length.
        while (*text) {
            const char* end = strchr(text, '\n');
            size_t length = end ? size_t(end - text) : strlen(text);
            // The precision limits the output to this line, as text is not terminated there;
            // "%.*s" takes it as an int, hence the cast.
            fprintf(out, "      %.*s\n", static_cast<int>(length), text);
            text += length + (end ? 1 : 0);
        }
    }
    // The parser handles help itself, so no ToolOption stands for it and the line is added here,
    // even for a command with an empty list.
    fprintf(out, "  -h, --help\n      this text\n");
}

} // namespace

void PrintToolUsage(FILE* out)
{
    fprintf(out, "usage: orvisto SUBCOMMAND [OPTIONS]\n"
                 "       orvisto SUBCOMMAND --help\n"
                 "       orvisto [OPTIONS] URL      (a GET; with -d @FILE a POST)\n"
                 "       orvisto -V | --version     (the same as 'orvisto version')\n\n"
                 "Sends requests through Orvisto.dll (loaded from this program's folder).\n\n"
                 "Subcommands:\n");
    // The column is 12 wide and the longest name, "post-direct", has 11 characters. A name longer
    // than 12 would push its summary out of line.
    for (const ToolCommand& command : ToolCommands())
        fprintf(out, "  %-12s %s\n", command.name, command.summary);
    // This text is a format: its four %d take the exit codes in the order of the arguments at the
    // end, and a literal percent sign is doubled, as in "%%{cause}". A line added with another
    // code needs its argument in the same place.
    fprintf(out,
            "\ncurl's short options: -o FILE, -x PROXY|PAC-URL, -U USER[:PASSWORD],\n"
            "-d @FILE / --data-binary @FILE / -d @-, -s (silent), -v (verbose),\n"
            "-w FORMAT (--write-out), -V (version).\n"
            "\nThe outcome (result code by name, time taken, response size, HTTP status,\n"
            "proxy) goes to standard error, and for a failure the library's reason too.\n"
            "Exit status:\n"
            "  0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_AUTH_FAILED, 3 RESULT_CONNECT_FAILED\n"
            "  %d  the operation returned another value\n"
            "  %d  pac: the script gave no answer\n"
            "  %d the command line is wrong (nothing was sent)\n"
            "  %d the DLL, a body file, the output folder or the output failed\n"
            "\nA failure's first line says in English what failed and where; the exit\n"
            "status stays the result code, and --write-out's %%{cause} names the\n"
            "finer cause.\n",
            EXIT_OTHER_RESULT, EXIT_PAC_FAILED, EXIT_USAGE, EXIT_TOOL);
    fprintf(out, "\nOptions of 'orvisto [OPTIONS] URL':\n");
    PrintOptions(UrlCommand().options, out);
    fputs(WRITE_OUT_HELP, out);
}

// Help for one subcommand, or for the URL row if given: usage line, what it calls, details,
// options, and the --write-out variables where they apply.
void PrintCommandHelp(const ToolCommand& command, FILE* out)
{
    // "action" is the one positional with a usage line of its own; any other is shown as [URL], so
    // a command with a new kind of plain word needs another branch here. The null test comes first
    // because strcmp must not get a null pointer.
    if (command.positional && strcmp(command.positional, "action") == 0)
        fprintf(out, "usage: orvisto %s install|uninstall|show [OPTIONS]\n\n", command.name);
    else if (command.positional)
        fprintf(out, "usage: orvisto %s [OPTIONS] [URL]\n\n", command.name);
    else
        fprintf(out, "usage: orvisto %s [OPTIONS]\n\n", command.name);
    fprintf(out, "%s: calls %s.\n%s", command.summary, command.operation, command.details);
    // Only the heading depends on the list. PrintOptions runs either way, so version, which has no
    // options, still shows its -h line.
    if (!command.options.empty())
        fprintf(out, "\nOptions:\n");
    PrintOptions(command.options, out);
    if (TakesWriteOut(command))
        fputs(WRITE_OUT_HELP, out);
}
