/* The request subcommands: read the command line, check it before anything
 * is sent, call the operation with the road watched, then show the outcome
 * and write the body. */
#include "ToolSubcommands.h"

#include <stdlib.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Common/Messages.h"
#include "Orvisto.h"
#include "ToolCommands.h"
#include "ToolIo.h"
#include "ToolText.h"
#include "ToolTrace.h"

namespace {

/* Read when a proxy user is given and the password is neither on the
 * command line nor in a file, so that it need not show in a process list. */
const char PASSWORD_VARIABLE[] = "ORVISTO_PROXY_PASSWORD";
const char DEFAULT_PORT[] = "80";
const char DEFAULT_PAC_PORT[] = "80";
const double BYTES_PER_MIB = 1048576.0;
/* A body whose first bytes hold a control character other than the usual
 * white space is not text; this much of it is looked at. */
const uint32_t TEXT_SCAN_BYTES = 4096;
const long PORT_MAX = 65535;
/* In the one-line reason a Base64 run (a peer's answer quoted by the
 * library) longer than this is cut to its start; -v shows it whole. */
const size_t REASON_RUN_MAX = 80;
const size_t REASON_RUN_KEPT = 40;

/* The host field of an address as the library cuts it: after "http://" or
 * "https://", up to the first '/'; the rest after the slashes in *path. */
std::string HostField(const std::string& address, std::string* path)
{
    size_t from = AsciiStartsWithNoCase(address.c_str(), "http://")    ? 7
                  : AsciiStartsWithNoCase(address.c_str(), "https://") ? 8
                                                                       : 0;
    size_t slash = address.find('/', from);
    if (path) {
        size_t rest =
            slash == std::string::npos ? address.size() : address.find_first_not_of('/', slash);
        *path = rest == std::string::npos ? "" : address.substr(rest);
    }
    return address.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
}

void WarnPlainHttp(const std::string& address)
{
    fprintf(stderr,
            "orvisto: warning: the library speaks plain HTTP only; %s is sent "
            "unencrypted, as plain HTTP\n",
            address.c_str());
}

/* Brings a URL to the absolute "http://" form. "" or the usage error. */
std::string NormalizeUrl(std::string* url)
{
    if (AsciiStartsWithNoCase(url->c_str(), "https://")) {
        WarnPlainHttp(*url);
    } else if (!AsciiStartsWithNoCase(url->c_str(), "http://")) {
        size_t scheme = url->find("://");
        if (scheme != std::string::npos && url->find_first_of("/.:") == scheme)
            return "'" + url->substr(0, scheme) +
                   "://' is not a scheme the library speaks "
                   "(http:// only)";
        *url = "http://" + *url;
    }
    std::string host = HostField(*url, nullptr);
    if (host.empty() || host[0] == ':')
        return "the URL '" + *url + "' names no host";
    return "";
}

bool ValidPort(const std::string& text)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long port = atol(text.c_str());
    return port >= 1 && port <= PORT_MAX;
}

/* The port after the last ':' of a host field, or "". */
std::string PortOf(const std::string& field)
{
    size_t colon = field.rfind(':');
    return colon == std::string::npos ? "" : field.substr(colon + 1);
}

struct ProxySettings {
    int useProxy = 0;
    std::string address, port;
    bool pac = false;
    int auth = 0;
    std::string user, password;
};

std::string ReadProxyAddress(const ToolArgs& args, ProxySettings* proxy)
{
    proxy->useProxy = 1;
    std::string address = OptionValue(args, "proxy", ""), path;
    if (address.empty())
        return "the proxy address is empty";
    if (AsciiStartsWithNoCase(address.c_str(), "https://"))
        WarnPlainHttp(address);
    std::string field = HostField(address, &path);
    std::string given = OptionValue(args, "proxy-port", "");
    if (HasOption(args, "proxy-port") && !ValidPort(given))
        return "--proxy-port '" + given + "' is no port (1 to 65535)";
    if (!path.empty()) { /* a PAC script: the library fetches it by this address */
        proxy->pac = true;
        proxy->address =
            AsciiStartsWithNoCase(address.c_str(), "http") ? address : "http://" + address;
        proxy->port = HasOption(args, "proxy-port") ? given : DEFAULT_PAC_PORT;
        return "";
    }
    /* A proxy named with a scheme could never be reached: the library takes
     * everything before the first ':' as its name. */
    proxy->address = field;
    std::string inside = PortOf(field);
    if (!inside.empty() && !ValidPort(inside))
        return "the proxy's port '" + inside + "' is no port (1 to 65535)";
    proxy->port = HasOption(args, "proxy-port") ? given : inside;
    if (proxy->port.empty())
        return "the proxy needs a port: -x HOST:PORT, or --proxy-port PORT";
    return "";
}

/* Returns "" when the settings are sound, else the usage error. */
std::string ReadProxySettings(const ToolArgs& args, ProxySettings* proxy)
{
    if (HasOption(args, "proxy")) {
        std::string problem = ReadProxyAddress(args, proxy);
        if (!problem.empty())
            return problem;
    } else if (HasOption(args, "proxy-port")) {
        return "--proxy-port needs --proxy (-x)";
    }
    bool given = HasOption(args, "proxy-password"), inFile = HasOption(args, "proxy-password-file");
    if (!HasOption(args, "proxy-user")) {
        if (given || inFile)
            return "a proxy password needs --proxy-user";
        return "";
    }
    proxy->auth = 1;
    std::string user = OptionValue(args, "proxy-user", "");
    size_t colon = user.find(':');
    bool inUser = colon != std::string::npos;
    proxy->user = inUser ? user.substr(0, colon) : user;
    if (static_cast<int>(inUser) + static_cast<int>(given) + static_cast<int>(inFile) > 1)
        return "the proxy password is given more than once";
    if (inUser) {
        proxy->password = user.substr(colon + 1);
    } else if (given) {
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

double ElapsedMs(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

std::string RateText(double bytes, double ms)
{
    if (ms <= 0)
        return "rate not measured";
    double perSecond = bytes / (ms / 1000.0);
    char text[48];
    if (perSecond >= BYTES_PER_MIB)
        snprintf(text, sizeof text, "%.1f MiB/s", perSecond / BYTES_PER_MIB);
    else
        snprintf(text, sizeof text, "%.1f KiB/s", perSecond / 1024.0);
    return text;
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
    TraceSettings trace;
    LARGE_INTEGER start = {};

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
        !library.setThreadMessageId(OptionValue(args, "request-id", "").c_str())) {
        request->connector->Release();
        request->connector = nullptr;
        return ToolError("OrvistoSetThreadMessageID failed");
    }
    return 0;
}

void WatchProxy(const ProxySettings& proxy, const std::string& target, Request* request)
{
    if (proxy.pac) {
        request->trace.pacUrl = proxy.address;
        request->trace.pacTarget = target;
    }
}

void StartCall(Request* request, const std::string& what, const ProxySettings* proxy)
{
    BeginTrace(request->trace);
    TraceLine("* %s", what.c_str());
    if (proxy && proxy->useProxy)
        TraceLine("* %s %s, port %s%s%s", proxy->pac ? "PAC script" : "proxy",
                  proxy->address.c_str(), proxy->port.c_str(),
                  proxy->auth ? ", credentials of " : "", proxy->auth ? proxy->user.c_str() : "");
    QueryPerformanceCounter(&request->start);
}

bool IsBase64Byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

/* text with every long Base64 run cut to its start. */
std::string ShortenRuns(const std::string& text)
{
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && IsBase64Byte(text[end]))
            end++;
        if (end - at > REASON_RUN_MAX) {
            shown += text.substr(at, REASON_RUN_KEPT) + "... (" + std::to_string(end - at) +
                     " characters)";
        } else {
            shown += text.substr(at, end - at);
        }
        if (end < text.size())
            shown += text[end++];
        at = end;
    }
    return shown;
}

/* The reason of the last failed attempt as the library wrote it, without
 * the request's bytes and with quoted answers cut short (-v shows the whole
 * event). */
std::string LibraryReason()
{
    const std::vector<TracedEvent>& events = TracedEvents();
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (e->type != EVENTLOG_ERROR_TYPE)
            continue;
        /* The screen's text: the caller's strings in it came from the
         * system's code page, not from Windows-1251. */
        std::string text = e->utf8;
        const char* bracket = strchr(REPORT_REQUEST, '(');
        if (bracket) {
            const std::string lead = Utf8FromCp1251(std::string(REPORT_REQUEST, bracket + 1));
            const size_t cut = text.find(lead);
            if (cut != std::string::npos)
                text.resize(cut);
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return ShortenRuns(text);
    }
    return "";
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

/* Prints the outcome, writes the body, gives everything back. */
int FinishRequest(Request* request, int result)
{
    double ms = ElapsedMs(request->start);
    EndTrace();
    if (result != RESULT_OK && !request->verbose) {
        std::string reason = LibraryReason();
        if (!reason.empty())
            fprintf(stderr, "orvisto: %s\n", reason.c_str());
    }
    int code = WriteResponse(request, result);
    if (code == 0) {
        code = ExitFor(result);
        if (!request->silent) {
            fprintf(stderr, "%s (%d), %.1f ms", ResultName(result), result, ms);
            if (result == RESULT_OK && request->keepResponse)
                fprintf(stderr, ", %lu bytes",
                        static_cast<unsigned long>(request->response.length));
            fprintf(stderr, "\n");
        }
        if (result == RESULT_OK && !request->file.empty() && !request->silent) {
            long long size = FileSize(request->file);
            fprintf(stderr, "saved %s: %lld bytes, %s\n", request->file.c_str(), size,
                    RateText(static_cast<double>(size), ms).c_str());
        }
    }
    if (request->response.data)
        request->connector->FreeBuffer(&request->response);
    request->connector->Release();
    return code;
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

/* What every request subcommand shares: the required options, the port,
 * the proxy settings and the output. 0 or the exit code. */
int CheckCommon(const ToolArgs& args, const std::vector<const char*>& required,
                ProxySettings* proxy, Request* request)
{
    for (const char* name : required)
        if (!HasOption(args, name))
            return UsageError(request->command, std::string("--") + name + " is required");
    if (HasOption(args, "port") && !ValidPort(OptionValue(args, "port", "")))
        return UsageError(request->command,
                          "--port '" + OptionValue(args, "port", "") + "' is no port (1 to 65535)");
    std::string problem = proxy ? ReadProxySettings(args, proxy) : "";
    if (!problem.empty())
        return UsageError(request->command, problem);
    return ReadOutput(args, request);
}

std::string FirstServer(const std::string& list)
{
    return list.substr(0, list.find(';'));
}

/* What one request carries from its checks to its call. */
struct Call {
    ProxySettings proxy;
    std::string body;
    std::string url;     /* get, post: the normalized URL */
    std::string servers; /* service: the list as given */
    int serviceType = 0;
};

/* What the trace shows before the call, and the host a PAC script is asked
 * about ("" when no proxy is taken). */
struct CallLine {
    std::string what;
    std::string pacTarget;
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
    ProxySettings* proxy = operation.takesProxy ? &call.proxy : nullptr;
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

    const CallLine line = operation.describe(args, call, request);
    if (proxy)
        WatchProxy(*proxy, line.pacTarget, &request);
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
    if (!problem.empty())
        return UsageError(request->command, problem);
    return 0;
}

int CheckService(const ToolArgs& args, Call* call, Request* request)
{
    if (!ParseServiceType(OptionValue(args, "type", ""), &call->serviceType))
        return UsageError(request->command,
                          "unknown service type '" + OptionValue(args, "type", "") + "'");
    const std::string& list = call->servers = OptionValue(args, "servers", "");
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(';', at);
        std::string entry =
            list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (AsciiStartsWithNoCase(entry.c_str(), "https://"))
            WarnPlainHttp(entry);
        at = end == std::string::npos ? list.size() + 1 : end + 1;
    }
    return 0;
}

CallLine DescribeService(const ToolArgs& args, const Call& call, const Request&)
{
    return {"SendServiceRequest to " + call.servers + ", port " + PortOption(args),
            HostField(FirstServer(call.servers), nullptr)};
}

int SendService(const ToolArgs& args, Call* call, Request* request)
{
    /* The library writes the server that answered into the list. */
    std::vector<char> servers(call->servers.begin(), call->servers.end());
    servers.push_back('\0');
    const std::string port = PortOption(args);
    const ProxySettings& proxy = call->proxy;
    ByteBuffer requestBody = BodyBuffer(call->body);
    int result = request->connector->SendServiceRequest(
        &requestBody, servers.data(), port.c_str(), call->serviceType, proxy.useProxy,
        proxy.address.c_str(), proxy.port.c_str(), proxy.auth, proxy.user.c_str(),
        proxy.password.c_str(), request->ResponseArgument());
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

CallLine DescribeGet(const ToolArgs&, const Call& call, const Request& request)
{
    return {"SendGetRequest " + call.url + (request.file.empty() ? "" : " into " + request.file),
            HostField(call.url, nullptr)};
}

int SendGet(const ToolArgs&, Call* call, Request* request)
{
    const ProxySettings& proxy = call->proxy;
    return request->connector->SendGetRequest(
        call->url.c_str(), proxy.useProxy, proxy.address.c_str(), proxy.port.c_str(), proxy.auth,
        proxy.user.c_str(), proxy.password.c_str(), request->ResponseArgument(),
        request->file.empty() ? nullptr : request->file.c_str());
}

CallLine DescribePost(const ToolArgs&, const Call& call, const Request&)
{
    return {"SendPostRequest " + call.url + ", " + std::to_string(call.body.size()) +
                " bytes of body",
            HostField(call.url, nullptr)};
}

int SendPost(const ToolArgs& args, Call* call, Request* request)
{
    const std::string port = PortOption(args);
    const ProxySettings& proxy = call->proxy;
    ByteBuffer requestBody = BodyBuffer(call->body);
    return request->connector->SendPostRequest(&requestBody, call->url.c_str(), port.c_str(),
                                               proxy.useProxy, proxy.address.c_str(),
                                               proxy.port.c_str(), proxy.auth, proxy.user.c_str(),
                                               proxy.password.c_str(), request->ResponseArgument());
}

CallLine DescribePostDirect(const ToolArgs& args, const Call&, const Request&)
{
    return {"SendPostRequestDirect to " + OptionValue(args, "host", "") + "/" +
                OptionValue(args, "path", ""),
            ""};
}

int SendPostDirect(const ToolArgs& args, Call* call, Request* request)
{
    const std::string path = OptionValue(args, "path", ""), host = OptionValue(args, "host", "");
    const std::string port = PortOption(args);
    ByteBuffer requestBody = BodyBuffer(call->body);
    return request->connector->SendPostRequestDirect(path.c_str(), &requestBody, host.c_str(),
                                                     port.c_str(), request->ResponseArgument());
}

CallLine DescribeTcp(const ToolArgs& args, const Call&, const Request&)
{
    return {"SendTcpRequest to " + OptionValue(args, "host", "") + ":" +
                OptionValue(args, "port", ""),
            ""};
}

int SendTcp(const ToolArgs& args, Call* call, Request* request)
{
    const std::string host = OptionValue(args, "host", ""), port = OptionValue(args, "port", "");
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
