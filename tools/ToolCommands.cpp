#include "ToolCommands.h"

#include <stdlib.h>
#include <string.h>

#include "ToolIo.h"

namespace {

/* Read when --proxy-user is given and the password is neither on the
 * command line nor in a file, so that it need not show in a process list. */
const char PASSWORD_VARIABLE[] = "ORVISTO_PROXY_PASSWORD";
const char DEFAULT_PORT[] = "80";
const double BYTES_PER_MIB = 1048576.0;
/* Below this a rate says more about start-up costs than about transfer. */
const double RATE_FROM_BYTES = BYTES_PER_MIB;

const ToolOption OPT_SERVERS = {"servers", "LIST",
    "';'-separated server addresses (host[:port][/path]), tried in order; on\n"
    "success the one that answered is printed on standard error"};
const ToolOption OPT_PORT = {"port", "PORT",
    "destination port as decimal text (default 80; a ':PORT' in the address wins)"};
const ToolOption OPT_TCP_PORT = {"port", "PORT", "destination port as decimal text"};
const ToolOption OPT_TYPE = {"type", "TYPE",
    "service: cmp, tsp, ocsp or json (or its number: 1, 2, 3, 5); a json\n"
    "server entry carries its own path"};
const ToolOption OPT_PROXY = {"proxy", "ADDRESS",
    "go through this proxy (host[:port]) or the proxies of the PAC script at\n"
    "this URL; without it the request goes directly"};
const ToolOption OPT_PROXY_PORT = {"proxy-port", "PORT",
    "the proxy's port; for a PAC script, the port of the server that serves it"};
const ToolOption OPT_PROXY_USER = {"proxy-user", "NAME",
    "offer credentials to the proxy under this name"};
const ToolOption OPT_PROXY_PASSWORD = {"proxy-password", "TEXT",
    "the proxy password; a command line is visible to other users, so prefer\n"
    "--proxy-password-file or the environment variable ORVISTO_PROXY_PASSWORD"};
const ToolOption OPT_PROXY_PASSWORD_FILE = {"proxy-password-file", "FILE",
    "read the proxy password from the first line of FILE"};
const ToolOption OPT_REQUEST_ID = {"request-id", "ID",
    "the calling thread's request identifier, sent as X-Request-ID"};
const ToolOption OPT_IN = {"in", "FILE|-", "request body (default: standard input)"};
const ToolOption OPT_OUT = {"out", "FILE|-", "response body (default: standard output)"};
const ToolOption OPT_NO_RESPONSE = {"no-response", nullptr,
    "pass no response buffer: the library does not keep the body"};
const ToolOption OPT_URL = {"url", "URL", "the target URL (\"http://\" optional)"};
const ToolOption OPT_PATH = {"path", "PATH", "request path on the server, without its leading '/'"};
const ToolOption OPT_HOST = {"host", "HOST", "server host name or dotted address (HOST[:PORT] for HTTP)"};
const ToolOption OPT_TCP_HOST = {"host", "HOST", "server host name or dotted IPv4 address"};
const ToolOption OPT_FILE = {"file", "FILE", "file that also receives the response body"};
const ToolOption OPT_CODE_PAGE = {"code-page", "N",
    "call SetCodePage(N) first (0 or 65001; another value stops the tool)"};

const std::vector<const ToolOption*> PROXY_OPTIONS = {
    &OPT_PROXY, &OPT_PROXY_PORT, &OPT_PROXY_USER, &OPT_PROXY_PASSWORD, &OPT_PROXY_PASSWORD_FILE};

std::vector<const ToolOption*> Join(std::vector<const ToolOption*> first,
                                    const std::vector<const ToolOption*>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const char* ResultName(int result)
{
    switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_FAILED: return "RESULT_FAILED";
    case RESULT_AUTH_FAILED: return "RESULT_AUTH_FAILED";
    case RESULT_CONNECT_FAILED: return "RESULT_CONNECT_FAILED";
    default: return "unknown result";
    }
}

int ExitFor(int result)
{
    return result >= RESULT_OK && result <= RESULT_CONNECT_FAILED ? result : EXIT_OTHER_RESULT;
}

int UsageError(const ToolCommand& command, const std::string& message)
{
    fprintf(stderr, "orvisto %s: %s (see 'orvisto %s --help')\n", command.name,
            message.c_str(), command.name);
    return EXIT_USAGE;
}

int ToolError(const std::string& message)
{
    fprintf(stderr, "orvisto: %s\n", message.c_str());
    return EXIT_TOOL;
}

struct ProxySettings {
    int useProxy = 0;
    std::string address, port;
    int auth = 0;
    std::string user, password;
};

/* Returns "" when the settings are sound, else the usage error. */
std::string ReadProxySettings(const ToolArgs& args, ProxySettings* proxy)
{
    proxy->useProxy = HasOption(args, "proxy") ? 1 : 0;
    proxy->address = OptionValue(args, "proxy", "");
    proxy->port = OptionValue(args, "proxy-port", "");
    bool given = HasOption(args, "proxy-password"), inFile = HasOption(args, "proxy-password-file");
    if (!HasOption(args, "proxy-user")) {
        if (given || inFile)
            return "a proxy password needs --proxy-user";
        return "";
    }
    proxy->auth = 1;
    proxy->user = OptionValue(args, "proxy-user", "");
    if (given && inFile)
        return "give --proxy-password or --proxy-password-file, not both";
    if (given) {
        proxy->password = OptionValue(args, "proxy-password", "");
    } else if (inFile) {
        std::string error;
        if (!ReadFirstLine(OptionValue(args, "proxy-password-file", ""), &proxy->password, &error))
            return error;
    } else if (const char* fromEnvironment = getenv(PASSWORD_VARIABLE)) {
        proxy->password = fromEnvironment;
    }
    return "";
}

struct Stopwatch {
    LARGE_INTEGER frequency, start;
};

Stopwatch StartStopwatch()
{
    Stopwatch watch;
    QueryPerformanceFrequency(&watch.frequency);
    QueryPerformanceCounter(&watch.start);
    return watch;
}

double ElapsedMs(const Stopwatch& watch)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - watch.start.QuadPart) * 1000.0 / double(watch.frequency.QuadPart);
}

/* One request: the connector, the response buffer and where the body goes. */
struct Request {
    IOrvisto* connector = nullptr;
    ByteBuffer response = {0, nullptr};
    bool keepResponse = true;
    std::string out;

    ByteBuffer* ResponseArgument() { return keepResponse ? &response : nullptr; }
};

/* Returns "" or the usage error. */
std::string ReadOutput(const ToolArgs& args, Request* request)
{
    request->keepResponse = !HasOption(args, "no-response");
    if (!request->keepResponse && HasOption(args, "out"))
        return "--out and --no-response exclude each other";
    request->out = OptionValue(args, "out", "-");
    return "";
}

/* Makes the connector, applies --code-page and --request-id. */
int OpenConnector(const ToolLibrary& library, const ToolArgs& args, Request* request)
{
    if (!library.getInterface(&request->connector) || !request->connector)
        return ToolError("OrvistoGetInterface made no connector");
    if (HasOption(args, "code-page")) {
        int codePage = atoi(OptionValue(args, "code-page", "0").c_str());
        if (request->connector->SetCodePage(codePage) != 0) {
            request->connector->Release();
            request->connector = nullptr;
            return ToolError("SetCodePage refused " + std::to_string(codePage));
        }
    }
    if (HasOption(args, "request-id") &&
        !library.setThreadMessageId(OptionValue(args, "request-id", "").c_str())) {
        request->connector->Release();
        request->connector = nullptr;
        return ToolError("OrvistoSetThreadMessageID failed");
    }
    return 0;
}

/* Prints the outcome, writes the body, gives everything back. */
int FinishRequest(Request* request, int result, double ms)
{
    fprintf(stderr, "%s (%d), %.1f ms", ResultName(result), result, ms);
    if (result == RESULT_OK && request->keepResponse) {
        fprintf(stderr, ", %lu bytes", static_cast<unsigned long>(request->response.length));
        if (ms > 0 && request->response.length >= RATE_FROM_BYTES)
            fprintf(stderr, ", %.1f MiB/s",
                    request->response.length / BYTES_PER_MIB / (ms / 1000.0));
    }
    fprintf(stderr, "\n");
    int code = ExitFor(result);
    if (result == RESULT_OK && request->keepResponse) {
        std::string error;
        if (!WriteBody(request->out, request->response.data, request->response.length, &error))
            code = ToolError(error);
    }
    if (request->response.data)
        request->connector->FreeBuffer(&request->response);
    request->connector->Release();
    return code;
}

bool ParseServiceType(const std::string& name, int* type)
{
    static const struct { const char* name; int type; } names[] = {
        {"cmp", SERVICE_CMP}, {"tsp", SERVICE_TSP}, {"ocsp", SERVICE_OCSP}, {"json", SERVICE_JSON}};
    for (const auto& n : names)
        if (_stricmp(name.c_str(), n.name) == 0) {
            *type = n.type;
            return true;
        }
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *type = atoi(name.c_str());
    return true;
}

ByteBuffer BodyBuffer(const std::string& body)
{
    ByteBuffer buffer;
    buffer.length = static_cast<uint32_t>(body.size());
    buffer.data = reinterpret_cast<unsigned char*>(const_cast<char*>(body.data()));
    return buffer;
}

const ToolCommand& Command(const char* name)
{
    return *FindToolCommand(name);
}

/* Checks what every request subcommand shares: the required options, the
 * proxy settings and the output. Returns "" or the usage error. */
std::string CheckCommon(const ToolArgs& args, const std::vector<const char*>& required,
                        ProxySettings* proxy, Request* request)
{
    for (const char* name : required)
        if (!HasOption(args, name))
            return std::string("--") + name + " is required";
    std::string problem = proxy ? ReadProxySettings(args, proxy) : "";
    if (problem.empty())
        problem = ReadOutput(args, request);
    return problem;
}

int RunService(const ToolLibrary& library, const ToolArgs& args)
{
    const ToolCommand& self = Command("service");
    ProxySettings proxy;
    Request request;
    std::string problem = CheckCommon(args, {"servers", "type"}, &proxy, &request);
    if (!problem.empty())
        return UsageError(self, problem);
    int type = 0;
    if (!ParseServiceType(OptionValue(args, "type", ""), &type))
        return UsageError(self, "unknown service type '" + OptionValue(args, "type", "") + "'");
    std::string body, error;
    if (!ReadBody(OptionValue(args, "in", "-"), &body, &error))
        return ToolError(error);
    std::string list = OptionValue(args, "servers", "");
    std::vector<char> servers(list.begin(), list.end());
    servers.push_back('\0');
    std::string port = OptionValue(args, "port", DEFAULT_PORT);
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    ByteBuffer requestBody = BodyBuffer(body);
    Stopwatch watch = StartStopwatch();
    int result = request.connector->SendServiceRequest(
        &requestBody, servers.data(), port.c_str(), type, proxy.useProxy,
        proxy.address.c_str(), proxy.port.c_str(), proxy.auth, proxy.user.c_str(),
        proxy.password.c_str(), request.ResponseArgument());
    double ms = ElapsedMs(watch);
    if (result == RESULT_OK)
        fprintf(stderr, "servers: %s\n", servers.data());
    return FinishRequest(&request, result, ms);
}

int RunGet(const ToolLibrary& library, const ToolArgs& args)
{
    const ToolCommand& self = Command("get");
    ProxySettings proxy;
    Request request;
    std::string problem = CheckCommon(args, {"url"}, &proxy, &request);
    if (!problem.empty())
        return UsageError(self, problem);
    std::string url = OptionValue(args, "url", "");
    std::string file = OptionValue(args, "file", "");
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    Stopwatch watch = StartStopwatch();
    int result = request.connector->SendGetRequest(
        url.c_str(), proxy.useProxy, proxy.address.c_str(), proxy.port.c_str(), proxy.auth,
        proxy.user.c_str(), proxy.password.c_str(), request.ResponseArgument(),
        HasOption(args, "file") ? file.c_str() : nullptr);
    double ms = ElapsedMs(watch);
    if (result == RESULT_OK && !file.empty()) {
        long long size = FileSize(file);
        fprintf(stderr, "file: %lld bytes", size);
        if (ms > 0 && size >= RATE_FROM_BYTES)
            fprintf(stderr, ", %.1f MiB/s", size / BYTES_PER_MIB / (ms / 1000.0));
        fprintf(stderr, "\n");
    }
    return FinishRequest(&request, result, ms);
}

int RunPost(const ToolLibrary& library, const ToolArgs& args)
{
    const ToolCommand& self = Command("post");
    ProxySettings proxy;
    Request request;
    std::string problem = CheckCommon(args, {"url"}, &proxy, &request);
    if (!problem.empty())
        return UsageError(self, problem);
    std::string body, error;
    if (!ReadBody(OptionValue(args, "in", "-"), &body, &error))
        return ToolError(error);
    std::string url = OptionValue(args, "url", ""), port = OptionValue(args, "port", DEFAULT_PORT);
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    ByteBuffer requestBody = BodyBuffer(body);
    Stopwatch watch = StartStopwatch();
    int result = request.connector->SendPostRequest(
        &requestBody, url.c_str(), port.c_str(), proxy.useProxy, proxy.address.c_str(),
        proxy.port.c_str(), proxy.auth, proxy.user.c_str(), proxy.password.c_str(),
        request.ResponseArgument());
    return FinishRequest(&request, result, ElapsedMs(watch));
}

int RunPostDirect(const ToolLibrary& library, const ToolArgs& args)
{
    const ToolCommand& self = Command("post-direct");
    Request request;
    std::string problem = CheckCommon(args, {"host", "path"}, nullptr, &request);
    if (!problem.empty())
        return UsageError(self, problem);
    std::string body, error;
    if (!ReadBody(OptionValue(args, "in", "-"), &body, &error))
        return ToolError(error);
    std::string path = OptionValue(args, "path", ""), host = OptionValue(args, "host", "");
    std::string port = OptionValue(args, "port", DEFAULT_PORT);
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    ByteBuffer requestBody = BodyBuffer(body);
    Stopwatch watch = StartStopwatch();
    int result = request.connector->SendPostRequestDirect(
        path.c_str(), &requestBody, host.c_str(), port.c_str(), request.ResponseArgument());
    return FinishRequest(&request, result, ElapsedMs(watch));
}

int RunTcp(const ToolLibrary& library, const ToolArgs& args)
{
    const ToolCommand& self = Command("tcp");
    Request request;
    std::string problem = CheckCommon(args, {"host", "port"}, nullptr, &request);
    if (!problem.empty())
        return UsageError(self, problem);
    std::string body, error;
    if (!ReadBody(OptionValue(args, "in", "-"), &body, &error))
        return ToolError(error);
    std::string host = OptionValue(args, "host", ""), port = OptionValue(args, "port", "");
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    ByteBuffer requestBody = BodyBuffer(body);
    Stopwatch watch = StartStopwatch();
    int result = request.connector->SendTcpRequest(&requestBody, host.c_str(), port.c_str(),
                                                   request.ResponseArgument());
    return FinishRequest(&request, result, ElapsedMs(watch));
}

int RunVersion(const ToolLibrary& library, const ToolArgs&)
{
    printf("interface version %d\n", library.getVersion());
    IOrvisto* connector = nullptr;
    if (!library.getInterface(&connector) || !connector)
        return ToolError("OrvistoGetInterface made no connector");
    connector->Release();
    printf("connector made and released\n");
    return 0;
}

const char SERVICE_DETAILS[] =
    "Posts the body over HTTP/1.1 to the service path of the first server of the\n"
    "list that answers. Failed attempts are written to the Event Log.\n";
const char GET_DETAILS[] =
    "Downloads the URL into memory (--out), into a file (--file), or both.\n";
const char POST_DETAILS[] = "Posts the body over HTTP/1.0 to the URL, through proxies if given.\n";
const char POST_DIRECT_DETAILS[] =
    "Posts the body over HTTP/1.0 straight to the host, with no proxy.\n";
const char TCP_DETAILS[] =
    "Sends the body as one frame (4-byte little-endian length, then the bytes)\n"
    "and receives one frame back; an answer of length 0 is a failure.\n";
const char VERSION_DETAILS[] =
    "Prints the interface version of the DLL, then makes a connector and\n"
    "releases it.\n";

} // namespace

const std::vector<ToolCommand>& ToolCommands()
{
    static const std::vector<ToolCommand> commands = {
        {"service", "IOrvisto::SendServiceRequest", "a CMP, TSP, OCSP or JSON service request",
         Join({&OPT_SERVERS, &OPT_PORT, &OPT_TYPE}, Join(PROXY_OPTIONS,
              {&OPT_REQUEST_ID, &OPT_IN, &OPT_OUT, &OPT_NO_RESPONSE, &OPT_CODE_PAGE})),
         SERVICE_DETAILS, RunService},
        {"get", "IOrvisto::SendGetRequest", "a GET download",
         Join({&OPT_URL}, Join(PROXY_OPTIONS, {&OPT_FILE, &OPT_OUT, &OPT_NO_RESPONSE,
                                               &OPT_CODE_PAGE})),
         GET_DETAILS, RunGet},
        {"post", "IOrvisto::SendPostRequest", "an HTTP/1.0 post, through proxies if given",
         Join({&OPT_URL, &OPT_PORT}, Join(PROXY_OPTIONS, {&OPT_IN, &OPT_OUT, &OPT_NO_RESPONSE,
                                                          &OPT_CODE_PAGE})),
         POST_DETAILS, RunPost},
        {"post-direct", "IOrvisto::SendPostRequestDirect", "an HTTP/1.0 post straight to a host",
         {&OPT_PATH, &OPT_HOST, &OPT_PORT, &OPT_IN, &OPT_OUT, &OPT_NO_RESPONSE, &OPT_CODE_PAGE},
         POST_DIRECT_DETAILS, RunPostDirect},
        {"tcp", "IOrvisto::SendTcpRequest", "one length-prefixed frame each way over TCP",
         {&OPT_TCP_HOST, &OPT_TCP_PORT, &OPT_IN, &OPT_OUT, &OPT_NO_RESPONSE, &OPT_CODE_PAGE},
         TCP_DETAILS, RunTcp},
        {"version", "OrvistoGetVersion", "the interface version; a connector made and released",
         {}, VERSION_DETAILS, RunVersion},
    };
    return commands;
}

const ToolCommand* FindToolCommand(const std::string& name)
{
    for (const ToolCommand& command : ToolCommands())
        if (name == command.name)
            return &command;
    return nullptr;
}

void PrintToolUsage(FILE* out)
{
    fprintf(out,
            "usage: orvisto SUBCOMMAND [OPTIONS]\n"
            "       orvisto SUBCOMMAND --help\n\n"
            "Sends requests through Orvisto.dll (loaded from this program's folder).\n\n"
            "Subcommands:\n");
    for (const ToolCommand& command : ToolCommands())
        fprintf(out, "  %-12s %s\n", command.name, command.summary);
    fprintf(out,
            "\nThe outcome (result code by name, time taken, response size) goes to\n"
            "standard error. Exit status: the result code (0 RESULT_OK, 1 RESULT_FAILED,\n"
            "2 RESULT_AUTH_FAILED, 3 RESULT_CONNECT_FAILED), %d for any other result,\n"
            "%d for a wrong command line, %d when the DLL or a file fails.\n",
            EXIT_OTHER_RESULT, EXIT_USAGE, EXIT_TOOL);
}

void PrintCommandHelp(const ToolCommand& command, FILE* out)
{
    fprintf(out, "usage: orvisto %s [OPTIONS]\n\n%s: calls %s.\n%s", command.name,
            command.summary, command.operation, command.details);
    if (!command.options.empty())
        fprintf(out, "\nOptions:\n");
    for (const ToolOption* option : command.options) {
        std::string left = std::string("--") + option->name;
        if (option->value)
            left += std::string(" ") + option->value;
        fprintf(out, "  %s\n", left.c_str());
        /* Indent every line of the help text. */
        const char* text = option->help;
        while (*text) {
            const char* end = strchr(text, '\n');
            size_t length = end ? size_t(end - text) : strlen(text);
            fprintf(out, "      %.*s\n", static_cast<int>(length), text);
            text += length + (end ? 1 : 0);
        }
    }
    fprintf(out, "  --help\n      this text\n");
}
