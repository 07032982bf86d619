/* The request subcommands: read the command line, check it before anything
 * is sent, call the operation with the road watched, then show the outcome
 * and write the body. */
#include "tools/ToolSubcommands.h"

#include <stdlib.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Orvisto.h"
#include "tools/ToolAddress.h"
#include "tools/ToolCommands.h"
#include "tools/ToolIo.h"
#include "tools/ToolProxySettings.h"
#include "tools/ToolReport.h"
#include "tools/ToolRoad.h"
#include "tools/ToolTrace.h"
#include "tools/ToolUnicode.h"
#include "tools/ToolWriteOut.h"

namespace {

const char DEFAULT_PORT[] = "80";
const unsigned HTTP_PORT = 80;
/* A body whose first bytes hold a control character other than the usual
 * white space is not text; this much of it is looked at. */
const uint32_t TEXT_SCAN_BYTES = 4096;

double ElapsedMs(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

/* One request: the connector, the response buffer and where the body goes. */
struct Request {
    const char* command = "";
    IOrvisto* connector = nullptr;
    ByteBuffer response = {0, nullptr};
    bool keepResponse = true;
    std::string out;
    bool outAsked = false; /* --out or -o named it */
    std::string file;      /* the library writes the body here too, or "" */
    bool silent = false, verbose = false;
    std::string writeOut; /* the checked --write-out format, or "" */
    TraceSettings trace;
    LARGE_INTEGER start = {};
    ReportedCall report; /* what is known of the call before it is made */

    ByteBuffer* ResponseArgument() { return keepResponse ? &response : nullptr; }
};

/* The output options, checked before anything is sent. 0 or the exit code. */
int ReadOutput(const ToolArgs& args, Request* request)
{
    request->keepResponse = !HasOption(args, "no-response");
    if (!request->keepResponse && HasOption(args, "out"))
        return UsageError(request->command, "--out and --no-response exclude each other");
    request->out = OptionValue(args, "out", "-");
    request->outAsked = HasOption(args, "out");
    for (const std::string& path : {request->out, request->file})
        if (!path.empty() && path != "-" && !FolderOfFileExists(path))
            return ToolError("the folder of " + path + " does not exist; nothing was sent");
    std::string ansi, error;
    if (!request->file.empty() && !AnsiFromUtf8(request->file, &ansi))
        return UsageError(request->command, NotAnsiReason("the file", request->file));
    if (HasOption(args, "write-out") &&
        !ReadWriteOut(OptionValue(args, "write-out", ""), &request->writeOut, &error))
        return UsageError(request->command, error);
    request->silent = HasOption(args, "silent");
    request->verbose = HasOption(args, "verbose");
    request->trace.verbose = request->verbose;
    request->trace.progress =
        !request->silent && (HasOption(args, "progress") || IsTerminal(stderr));
    return 0;
}

/* The request body from --in, --data or --data-binary. 0 or the exit code. */
int ReadRequestBody(const ToolArgs& args, const char* command, std::string* body)
{
    int sources = static_cast<int>(HasOption(args, "in")) +
                  static_cast<int>(HasOption(args, "data")) +
                  static_cast<int>(HasOption(args, "data-binary"));
    if (sources > 1)
        return UsageError(command, "give the body once: --in, -d or --data-binary");
    std::string from = OptionValue(args, "in", "-");
    std::string data = HasOption(args, "data") ? OptionValue(args, "data", "")
                                               : OptionValue(args, "data-binary", "");
    if (sources == 1 && !HasOption(args, "in")) {
        if (data.empty() || data[0] != '@') {
            *body = data;
            return 0;
        }
        from = data.substr(1);
    }
    std::string error;
    if (!ReadBody(from, body, &error))
        return ToolError(error);
    return 0;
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
        !library.setThreadMessageId(AnsiText(OptionValue(args, "request-id", "")).c_str())) {
        request->connector->Release();
        request->connector = nullptr;
        return ToolError("OrvistoSetThreadMessageID failed");
    }
    return 0;
}

void StartCall(Request* request, const std::string& what, const ToolProxy* proxy)
{
    const bool auth = proxy && proxy->settings.proxyAuth != 0;
    if (auth) {
        /* The mask looks for what was sent: the user in the ANSI code page. */
        request->trace.proxyUser = proxy->libraryUser;
        request->trace.proxyPassword = proxy->password;
    }
    BeginTrace(request->trace);
    TraceLine("* %s", what.c_str());
    if (proxy && proxy->settings.useProxy)
        TraceLine("* %s %s, port %s%s%s", proxy->pac ? "PAC script" : "proxy",
                  proxy->address.c_str(), proxy->port.c_str(), auth ? ", credentials of " : "",
                  auth ? proxy->user.c_str() : "");
    QueryPerformanceCounter(&request->start);
}

bool LooksLikeText(const ByteBuffer& body)
{
    uint32_t scan = body.length < TEXT_SCAN_BYTES ? body.length : TEXT_SCAN_BYTES;
    for (uint32_t i = 0; i < scan; i++) {
        unsigned char c = body.data[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
    }
    return true;
}

/* The body to its place. 0, or the exit code with the reason printed. */
int WriteResponse(Request* request, int result)
{
    if (result != RESULT_OK || !request->keepResponse)
        return 0;
    if (request->out == "-" && !request->outAsked && IsTerminal(ToolOut()) &&
        !LooksLikeText(request->response)) {
        fprintf(stderr,
                "orvisto: the body (%lu bytes) is not text and is not written to the "
                "terminal; use -o FILE, or -o - to write it anyway\n",
                static_cast<unsigned long>(request->response.length));
        return 0;
    }
    std::string error;
    if (!WriteBody(request->out, request->response.data, request->response.length, &error))
        return ToolError("the answer came (RESULT_OK) but cannot be written: " + error);
    return 0;
}

/* Writes the body, reports the outcome, gives everything back. */
int FinishRequest(Request* request, int result)
{
    ReportedCall& report = request->report;
    report.ms = ElapsedMs(request->start);
    EndTrace();
    report.result = result;
    int code = WriteResponse(request, result);
    report.exitCode = code ? code : ExitFor(result);
    report.silent = request->silent;
    report.verbose = request->verbose;
    report.kept = request->keepResponse;
    report.keptBytes = request->response.length;
    report.file = request->file;
    report.writeOut = request->writeOut;
    ReportCall(report);
    if (request->response.data)
        request->connector->FreeBuffer(&request->response);
    request->connector->Release();
    return report.exitCode;
}

ByteBuffer BodyBuffer(const std::string& body)
{
    ByteBuffer buffer;
    buffer.length = static_cast<uint32_t>(body.size());
    buffer.data = reinterpret_cast<unsigned char*>(const_cast<char*>(body.data()));
    return buffer;
}

bool ParseServiceType(const std::string& name, int* type)
{
    static const struct {
        const char* name;
        int type;
    } names[] = {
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

/* The texts of the options the library is given, each checked to have a
 * form in the ANSI code page (a URL's, once normalized, in CheckUrl). ""
 * or the usage error. */
std::string CheckLibraryTexts(const ToolArgs& args)
{
    static const char* const given[] = {"servers", "host", "path", "request-id"};
    std::string ansi;
    for (const char* name : given)
        if (HasOption(args, name) && !AnsiFromUtf8(OptionValue(args, name, ""), &ansi))
            return NotAnsiReason((std::string("--") + name).c_str(), OptionValue(args, name, ""));
    return "";
}

/* What every request subcommand shares: the required options, the port,
 * the texts for the library, the proxy settings and the output. 0 or the
 * exit code. */
int CheckCommon(const ToolArgs& args, const std::vector<const char*>& required, ToolProxy* proxy,
                Request* request)
{
    for (const char* name : required)
        if (!HasOption(args, name))
            return UsageError(request->command, std::string("--") + name + " is required");
    if (HasOption(args, "port") && !ValidPort(OptionValue(args, "port", "")))
        return UsageError(request->command,
                          "--port '" + OptionValue(args, "port", "") + "' is no port (1 to 65535)");
    std::string problem = CheckLibraryTexts(args);
    if (problem.empty() && proxy)
        problem = ReadProxySettings(args, proxy);
    if (!problem.empty())
        return UsageError(request->command, problem);
    return ReadOutput(args, request);
}

/* What one request carries from its checks to its call. */
struct Call {
    ToolProxy proxy;
    std::string body;
    std::string url;     /* get, post: the normalized URL */
    std::string servers; /* service: the list as given */
    int serviceType = 0;
};

/* What the trace shows before the call, what %{url_effective} says, and who
 * is who on the road (the proxies are added from the proxy settings). */
struct CallLine {
    std::string what;
    std::string url;
    RoadPlan plan;
};

/*
 * One request subcommand for the skeleton in RunOperation: its name, the
 * options it cannot do without, whether it takes the proxy options and a
 * request body, and its own steps. setUp runs before the shared checks and
 * check after them (either may be null; check gives 0 or the exit code);
 * describe gives the trace line; send calls the operation and returns its
 * result.
 */
struct Operation {
    const char* command;
    std::vector<const char*> required;
    bool takesProxy;
    bool takesBody;
    void (*setUp)(const ToolArgs& args, Request* request);
    int (*check)(const ToolArgs& args, Call* call, Request* request);
    CallLine (*describe)(const ToolArgs& args, const Call& call, const Request& request);
    int (*send)(const ToolArgs& args, Call* call, Request* request);
};

unsigned PortNumber(const std::string& text)
{
    return static_cast<unsigned>(strtoul(text.c_str(), nullptr, 10));
}

/* The proxies into the plan, and what the trace needs to follow a PAC
 * script: its address and FindProxyForURL's arguments as the library makes
 * them from the destination (the URL whole, the host name bare). */
void AddProxies(const ToolProxy& proxy, const std::string& destination, CallLine* line,
                Request* request)
{
    RoadPlan& plan = line->plan;
    plan.credentials = proxy.settings.proxyAuth != 0;
    plan.user = proxy.user;
    if (!proxy.settings.useProxy)
        return;
    if (!proxy.pac) {
        plan.proxy = EndpointOf(proxy.address, PortNumber(proxy.port));
        return;
    }
    plan.pacUrl = proxy.address;
    plan.pacServer = EndpointOf(UrlHostField(proxy.address, nullptr), PortNumber(proxy.port));
    std::string path;
    const std::string field = UrlHostField(destination, &path);
    request->trace.pacUrl = proxy.libraryAddress;
    request->trace.pacTarget = field;
    request->trace.pacCallUrl = "http://" + field + "/" + path;
    request->trace.pacCallHost = EndpointOf(field, 0).name;
}

/* The skeleton every request subcommand shares: check the command line, make
 * the connector, watch the road, call the operation, then report, free and
 * give the exit code (FinishRequest). */
int RunOperation(const ToolLibrary& library, const ToolArgs& args, const Operation& operation)
{
    Call call;
    Request request;
    request.command = operation.command;
    if (operation.setUp)
        operation.setUp(args, &request);
    ToolProxy* proxy = operation.takesProxy ? &call.proxy : nullptr;
    if (int failed = CheckCommon(args, operation.required, proxy, &request))
        return failed;
    if (operation.check)
        if (int failed = operation.check(args, &call, &request))
            return failed;
    if (operation.takesBody)
        if (int failed = ReadRequestBody(args, request.command, &call.body))
            return failed;
    if (int failed = OpenConnector(library, args, &request))
        return failed;

    CallLine line = operation.describe(args, call, request);
    if (proxy)
        AddProxies(*proxy, line.url, &line, &request);
    request.report.plan = line.plan;
    request.report.url = line.url;
    request.report.namesProxy = proxy != nullptr;
    StartCall(&request, line.what, proxy);
    const int result = operation.send(args, &call, &request);
    return FinishRequest(&request, result);
}

std::string PortOption(const ToolArgs& args)
{
    return OptionValue(args, "port", DEFAULT_PORT);
}

/* A URL subcommand's URL, normalized. 0 or the exit code. */
int CheckUrl(const ToolArgs& args, Call* call, Request* request)
{
    call->url = OptionValue(args, "url", "");
    std::string problem = NormalizeUrl(&call->url);
    std::string ansi;
    if (problem.empty() && !AnsiFromUtf8(call->url, &ansi))
        problem = NotAnsiReason("the URL", call->url);
    if (!problem.empty())
        return UsageError(request->command, problem);
    return 0;
}

/* The entries of a service request's server list. */
std::vector<std::string> ServerEntries(const std::string& list)
{
    std::vector<std::string> entries;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(';', at);
        entries.push_back(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? list.size() + 1 : end + 1;
    }
    return entries;
}

int CheckService(const ToolArgs& args, Call* call, Request* request)
{
    if (!ParseServiceType(OptionValue(args, "type", ""), &call->serviceType))
        return UsageError(request->command,
                          "unknown service type '" + OptionValue(args, "type", "") + "'");
    call->servers = OptionValue(args, "servers", "");
    for (const std::string& entry : ServerEntries(call->servers))
        if (AsciiStartsWithNoCase(entry.c_str(), "https://"))
            WarnPlainHttp(entry);
    return 0;
}

CallLine DescribeService(const ToolArgs& args, const Call& call, const Request&)
{
    CallLine line;
    line.what = "SendServiceRequest to " + call.servers + ", port " + PortOption(args);
    const std::vector<std::string> entries = ServerEntries(call.servers);
    for (const std::string& entry : entries)
        line.plan.servers.push_back(
            EndpointOf(UrlHostField(entry, nullptr), PortNumber(PortOption(args))));
    std::string path;
    line.url = "http://" + UrlHostField(entries[0], &path) + "/" + path;
    return line;
}

int SendService(const ToolArgs& args, Call* call, Request* request)
{
    /* The library writes the server that answered into the list. */
    const std::string list = AnsiText(call->servers);
    std::vector<char> servers(list.begin(), list.end());
    servers.push_back('\0');
    const std::string port = PortOption(args);
    const ProxySettings& proxy = call->proxy.settings;
    ByteBuffer requestBody = BodyBuffer(call->body);
    int result = request->connector->SendServiceRequest(
        &requestBody, servers.data(), port.c_str(), call->serviceType, proxy.useProxy,
        proxy.address, proxy.port, proxy.proxyAuth, proxy.user, proxy.password,
        request->ResponseArgument());
    if (result == RESULT_OK && !request->silent)
        fprintf(stderr, "servers: %s\n", servers.data());
    return result;
}

/* "-o -" is asked before the output options are read, so that they see it. */
void SetUpGet(const ToolArgs& args, Request* request)
{
    std::string file = OptionValue(args, "file", "");
    request->file = file == "-" ? "" : file;
}

int CheckGet(const ToolArgs& args, Call* call, Request* request)
{
    std::string file = OptionValue(args, "file", "");
    if (file == "-") { /* '-o -': to standard output, as asked */
        if (request->outAsked)
            return UsageError(request->command, "-o - and --out exclude each other");
        request->outAsked = true;
    } else if (!file.empty() && !request->outAsked) {
        request->keepResponse = false; /* the file alone, unless --out asks for more */
    }
    return CheckUrl(args, call, request);
}

/* The plan of a URL's request: its server, the port from the URL or port. */
CallLine UrlLine(const std::string& what, const std::string& url, unsigned port)
{
    CallLine line;
    line.what = what;
    line.url = url;
    line.plan.servers.push_back(EndpointOf(UrlHostField(url, nullptr), port));
    return line;
}

CallLine DescribeGet(const ToolArgs&, const Call& call, const Request& request)
{
    return UrlLine("SendGetRequest " + call.url +
                       (request.file.empty() ? "" : " into " + request.file),
                   call.url, HTTP_PORT);
}

int SendGet(const ToolArgs&, Call* call, Request* request)
{
    const ProxySettings& proxy = call->proxy.settings;
    const std::string file = AnsiText(request->file);
    return request->connector->SendGetRequest(
        AnsiText(call->url).c_str(), proxy.useProxy, proxy.address, proxy.port, proxy.proxyAuth,
        proxy.user, proxy.password, request->ResponseArgument(),
        file.empty() ? nullptr : file.c_str());
}

CallLine DescribePost(const ToolArgs& args, const Call& call, const Request&)
{
    return UrlLine("SendPostRequest " + call.url + ", " + std::to_string(call.body.size()) +
                       " bytes of body",
                   call.url, PortNumber(PortOption(args)));
}

int SendPost(const ToolArgs& args, Call* call, Request* request)
{
    const std::string port = PortOption(args);
    const ProxySettings& proxy = call->proxy.settings;
    ByteBuffer requestBody = BodyBuffer(call->body);
    return request->connector->SendPostRequest(
        &requestBody, AnsiText(call->url).c_str(), port.c_str(), proxy.useProxy, proxy.address,
        proxy.port, proxy.proxyAuth, proxy.user, proxy.password, request->ResponseArgument());
}

CallLine DescribePostDirect(const ToolArgs& args, const Call&, const Request&)
{
    const std::string host = OptionValue(args, "host", ""), path = OptionValue(args, "path", "");
    CallLine line = UrlLine("SendPostRequestDirect to " + host + "/" + path,
                            "http://" + host + "/" + path, PortNumber(PortOption(args)));
    return line;
}

int SendPostDirect(const ToolArgs& args, Call* call, Request* request)
{
    const std::string path = AnsiText(OptionValue(args, "path", ""));
    const std::string host = AnsiText(OptionValue(args, "host", ""));
    const std::string port = PortOption(args);
    ByteBuffer requestBody = BodyBuffer(call->body);
    return request->connector->SendPostRequestDirect(path.c_str(), &requestBody, host.c_str(),
                                                     port.c_str(), request->ResponseArgument());
}

CallLine DescribeTcp(const ToolArgs& args, const Call&, const Request&)
{
    const std::string host = OptionValue(args, "host", ""), port = OptionValue(args, "port", "");
    CallLine line;
    line.what = "SendTcpRequest to " + host + ":" + port;
    line.url = "tcp://" + host + ":" + port;
    line.plan.servers.push_back(Endpoint{host, PortNumber(port)});
    return line;
}

int SendTcp(const ToolArgs& args, Call* call, Request* request)
{
    const std::string host = AnsiText(OptionValue(args, "host", ""));
    const std::string port = OptionValue(args, "port", "");
    ByteBuffer requestBody = BodyBuffer(call->body);
    return request->connector->SendTcpRequest(&requestBody, host.c_str(), port.c_str(),
                                              request->ResponseArgument());
}

/* The five request subcommands, one row each: name, required options,
 * proxy options, body, and their own steps. (Kept as a table by hand.) */
/* clang-format off */
const Operation SERVICE =     {"service",     {"servers", "type"}, true,  true,
                               nullptr,  CheckService, DescribeService,    SendService};
const Operation GET =         {"get",         {"url"},             true,  false,
                               SetUpGet, CheckGet,     DescribeGet,        SendGet};
const Operation POST =        {"post",        {"url"},             true,  true,
                               nullptr,  CheckUrl,     DescribePost,       SendPost};
const Operation POST_DIRECT = {"post-direct", {"host", "path"},    false, true,
                               nullptr,  nullptr,      DescribePostDirect, SendPostDirect};
const Operation TCP =         {"tcp",         {"host", "port"},    false, true,
                               nullptr,  nullptr,      DescribeTcp,        SendTcp};
/* clang-format on */

} // namespace

int RunService(const ToolLibrary& library, const ToolArgs& args)
{
    return RunOperation(library, args, SERVICE);
}

int RunGet(const ToolLibrary& library, const ToolArgs& args)
{
    return RunOperation(library, args, GET);
}

int RunPost(const ToolLibrary& library, const ToolArgs& args)
{
    return RunOperation(library, args, POST);
}

int RunPostDirect(const ToolLibrary& library, const ToolArgs& args)
{
    return RunOperation(library, args, POST_DIRECT);
}

int RunTcp(const ToolLibrary& library, const ToolArgs& args)
{
    return RunOperation(library, args, TCP);
}

int RunUrl(const ToolLibrary& library, const ToolArgs& args)
{
    if (!HasOption(args, "url"))
        return UsageError("URL", "no URL given");
    if (HasOption(args, "in") || HasOption(args, "data") || HasOption(args, "data-binary"))
        return RunPost(library, args);
    /* A GET: -o FILE is a download into FILE, as curl's. */
    ToolArgs get = args;
    if (HasOption(args, "out") && OptionValue(args, "out", "") != "-") {
        get.values["file"] = OptionValue(args, "out", "");
        get.values.erase("out");
    }
    get.values.erase("port");
    return RunGet(library, get);
}
