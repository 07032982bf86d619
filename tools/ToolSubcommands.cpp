/* The subcommands that send no request of the host's: the PAC tester, the
 * event-source chores and the version. */
#include "tools/ToolSubcommands.h"

#include <winsock2.h>

#include <stdlib.h>
#include <string.h>

#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacAddressFunctions.h"
#include "Orvisto.h"
#include "proxy/SplitUrl.h"
#include "tools/ToolAddress.h"
#include "tools/ToolCommands.h"
#include "tools/ToolEventLog.h"
#include "tools/ToolFailure.h"
#include "tools/ToolIo.h"
#include "tools/ToolPac.h"
#include "tools/ToolText.h"
#include "tools/ToolTrace.h"
#include "tools/ToolUnicode.h"

namespace {

const unsigned DEFAULT_EVENT_COUNT = 20;
const WORD WINSOCK_VERSION_WANTED = MAKEWORD(2, 2);
const unsigned HTTP_PORT = 80;
/* Of what FindProxyForURL returned, this much is shown: generated scripts
 * can return a long list. */
const size_t RETURN_SHOWN_BYTES = 512;

/* The lines of a repeated option's value, one per time it was given. */
std::vector<std::string> Repeated(const ToolArgs& args, const char* name)
{
    // The option's values come joined by newlines, and at <= all.size() lets an empty last value
    // count too: "a\nb" gives "a" with at moving to 2, then "b" with at moving to 4, past the size
    // of 3, which ends the loop.
    std::vector<std::string> values;
    if (!HasOption(args, name))
        return values;
    const std::string all = OptionValue(args, name, "");
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find('\n', at);
        values.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? all.size() + 1 : end + 1;
    }
    return values;
}

bool IsIpAddress(const std::string& text)
{
    // Only the verdict of the parse is used; the parsed address is dropped and callers keep the
    // text.
    IpAddress address;
    return ReadIpAddress(text.c_str(), &address) != 0;
}

/* --my-ip and every --resolve pair. "" or the usage error. */
std::string ReadOverrides(const ToolArgs& args, PacOverrides* overrides)
{
    overrides->showCalls = HasOption(args, "verbose");
    // The first bad value ends the reading, so on an error overrides may be partly filled and the
    // caller must not use it.
    for (const std::string& address : Repeated(args, "my-ip")) {
        if (!IsIpAddress(address))
            return "--my-ip '" + address + "' is no IPv4 or IPv6 address";
        overrides->myIps.push_back(address);
    }
    for (const std::string& pair : Repeated(args, "resolve")) {
        size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0 || !IsIpAddress(pair.substr(equals + 1)))
            return "--resolve '" + pair + "' is not NAME=ADDRESS with an IPv4 or IPv6 address";
        overrides->names.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return "";
}

/* The script from a file, or fetched through the library from its server
 * (the way the library fetches it: directly). 0 or the exit code. */
int ReadScript(const std::string& from, std::string* script)
{
    // Text without a URL scheme is taken as a file path, and no library is loaded for it.
    if (UrlSchemePrefixLength(from.c_str()) == 0) {
        std::string error;
        return ReadBody(from, script, &error) ? 0 : ToolError(error);
    }
    std::string ansi;
    // SendGetRequest takes the URL as ANSI bytes, so one that the code page cannot hold is refused
    // before anything is loaded. Messages keep using the UTF-8 form in from.
    if (!AnsiFromUtf8(from, &ansi))
        return UsageError("pac", NotAnsiReason("--pac", from));
    ToolLibrary library;
    std::string error;
    if (!LoadToolLibrary(&library, &error))
        return ToolError(error);
    IOrvisto* connector = nullptr;
    if (!library.getInterface(&connector) || !connector)
        return ToolError("OrvistoGetInterface made no connector");
    // The wrappers have to be in place before the request, or no steps would be noted for
    // DescribeFailure. BeginTrace then clears the road, so that it holds this download alone.
    WatchLibrary(library.dll, RunningUnderWine()); /* to say what failed, if it does */
    BeginTrace(TraceSettings());
    ByteBuffer response = {0, nullptr};
    int result = connector->SendGetRequest(ansi.c_str(), 0, "", "", 0, "", "", &response, nullptr);
    EndTrace();
    // The bytes are copied out before FreeBuffer takes them back. The buffer and the connector are
    // given back on failure as well, which is why the result is looked at again only after
    // Release.
    if (result == RESULT_OK)
        script->assign(reinterpret_cast<char*>(response.data), response.length);
    if (response.data)
        connector->FreeBuffer(&response);
    connector->Release();
    if (result != RESULT_OK) {
        RoadPlan plan;
        // The plan leaves pacUrl empty, so PeerOfStep treats the script's host as the plain
        // destination. A URL without a port gets 80 here. EndTrace leaves the steps in place, so
        // RoadSteps can still be read.
        plan.servers.push_back(EndpointOf(UrlHostField(from, nullptr), HTTP_PORT));
        fprintf(stderr, "orvisto pac: the script could not be fetched from %s (%s): %s\n",
                from.c_str(), ResultName(result),
                DescribeFailure(plan, RoadSteps(), "").text.c_str());
        return ExitFor(result);
    }
    return 0;
}

/* The host name the library gives FindProxyForURL for url: its host field
 * without ":port". */
std::string HostNameOf(const std::string& url)
{
    char field[URL_PART_SIZE];
    // A URL that does not split gives an empty name, which RunPac then uses as the host unless
    // --host was given.
    if (!SplitUrl(url.c_str(), field, nullptr))
        return "";
    char name[URL_PART_SIZE];
    CopyHostName(field, name, sizeof name);
    return name;
}

/* A returned value as the line shows it: quoted, its control characters
 * escaped, a long one cut. */
std::string ShownReturn(const std::string& raw)
{
    return ShownText(raw, RETURN_SHOWN_BYTES);
}

/* The file version of the file at path (UTF-8), or "none". */
std::string FileVersion(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    // A size of 0 means that Windows found no version data to read, be it a missing file or one
    // without a version resource.
    if (size == 0)
        return "none";
    std::string data(size, '\0');
    // VerQueryValueW points info into data rather than copying, so data must live until the text
    // is made.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, &data[0]) ||
        !VerQueryValueW(&data[0], L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return "none";
    char text[64];
    // Each DWORD packs two 16-bit numbers, the high one first: dwFileVersionMS 0x00010002 reads as
    // "1.2". Four numbers of at most 65535 with their dots need 23 characters, well within text.
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu",
             static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
             static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
             static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
             static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
    return text;
}

} // namespace

// The arguments are checked before the script is read, so a usage error costs no traffic. The
// answer alone goes to ToolOut, with the trace and the failures on stderr. The library passed in
// is not used: ReadScript loads one itself when the script is at a URL.
int RunPac(const ToolLibrary&, const ToolArgs& args)
{
    const char* self = "pac";
    for (const char* name : {"pac", "url"})
        if (!HasOption(args, name))
            return UsageError(self, std::string("--") + name + " is required");
    PacOverrides overrides;
    std::string problem = ReadOverrides(args, &overrides);
    if (!problem.empty())
        return UsageError(self, problem);
    std::string url = OptionValue(args, "url", "");
    /* As the library does: the URL whole and the host name without its port. */
    std::string host = OptionValue(args, "host", HostNameOf(url).c_str());

    WSADATA winsock;
    // This has to precede EvaluatePac, whose script may call helpers that look names up.
    WSAStartup(WINSOCK_VERSION_WANTED, &winsock); /* for the helpers that resolve */
    std::string script;
    if (int failed = ReadScript(OptionValue(args, "pac", ""), &script))
        return failed;
    if (overrides.showCalls)
        fprintf(stderr, "* FindProxyForURL(\"%s\", \"%s\"), %lu bytes of script\n", url.c_str(),
                host.c_str(), static_cast<unsigned long>(script.size()));
    // Flushing before and after the evaluation keeps the order on screen: the call, what the
    // evaluator prints, then the result. The messages below rely on it when they say that the
    // reason is above.
    fflush(stderr);
    const PacOutcome outcome = EvaluatePac(script, url, host, overrides);
    fflush(stdout);
    if (overrides.showCalls && outcome.returned) {
        fprintf(stderr, "* FindProxyForURL returned %s\n", ShownReturn(outcome.raw).c_str());
        fprintf(stderr, "* the library reads: %s\n",
                outcome.answer.empty() ? "nothing it can use" : outcome.answer.c_str());
    }
    // An empty answer has two causes, told apart by outcome.returned: the function returned
    // something unusable, or it did not return at all. Both end in EXIT_PAC_FAILED.
    if (outcome.answer.empty()) {
        if (outcome.returned)
            fprintf(stderr,
                    "orvisto pac: the script gave no answer the library can use: it returned %s "
                    "(the evaluator's reason is above)\n",
                    ShownReturn(outcome.raw).c_str());
        else
            fprintf(stderr, "orvisto pac: the script gave no answer: FindProxyForURL did not "
                            "return (the evaluator's reason is above)\n");
        return EXIT_PAC_FAILED;
    }
    fprintf(ToolOut(), "%s\n", outcome.answer.c_str());
    fflush(ToolOut());
    return 0;
}

// Each action leaves "" in problem on success or the text of what went wrong, and the shared end
// turns that into the exit code. An unknown or absent action is a usage error and returns at once.
int RunEventLog(const ToolLibrary&, const ToolArgs& args)
{
    const char* self = "eventlog";
    std::string action = OptionValue(args, "action", "");
    std::string problem;
    if (action == "install") {
        problem = InstallEventLogSource(ToolFolder());
        if (problem.empty())
            fprintf(ToolOut(), "event source Orvisto registered, KesvarMessages.dll in the system "
                               "folder\n");
    } else if (action == "uninstall") {
        problem = UninstallEventLogSource();
        if (problem.empty())
            fprintf(ToolOut(), "event source Orvisto and KesvarMessages.dll removed\n");
    } else if (action == "show") {
        std::string count = OptionValue(args, "count", "");
        // Without --count the default of 20 applies; otherwise the text is read as a decimal
        // number.
        unsigned n = count.empty() ? DEFAULT_EVENT_COUNT : unsigned(strtoul(count.c_str(), 0, 10));
        problem = ShowEventLog(n, ToolOut());
    } else {
        return UsageError(self, action.empty() ? "say install, uninstall or show"
                                               : "unknown action '" + action + "'");
    }
    if (!problem.empty())
        return ToolError(problem);
    return 0;
}

int RunVersion(const ToolLibrary& library, const ToolArgs&)
{
    FILE* out = ToolOut();
    wchar_t self[MAX_PATH];
    // A path too long for the buffer is cut and MAX_PATH returned, so only a shorter, nonzero
    // length counts as a whole path.
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string program = length > 0 && length < MAX_PATH ? Utf8FromWide(self) : "";
    fprintf(out, "orvisto %s (%s)\n", FileVersion(program).c_str(), program.c_str());
    fprintf(out, "interface version %d\n", library.getVersion());
    fprintf(out, "library %s\n", library.path.c_str());
    fprintf(out, "file version %s\n", FileVersion(library.path).c_str());
    IOrvisto* connector = nullptr;
    // Making a connector and releasing it shows that the library works beyond loading. The lines
    // before it are already written, so a failure here still leaves the paths and versions to
    // read.
    if (!library.getInterface(&connector) || !connector)
        return ToolError("OrvistoGetInterface made no connector");
    connector->Release();
    fprintf(out, "connector made and released\n");
    return 0;
}
