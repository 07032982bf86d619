/* The subcommands that send no request of the host's: the PAC tester, the
 * event-source chores and the version. */
#include "ToolSubcommands.h"

#include <winsock2.h>

#include <stdlib.h>
#include <string.h>

#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacAddressFunctions.h"
#include "Orvisto.h"
#include "ToolCommands.h"
#include "ToolEventLog.h"
#include "ToolIo.h"
#include "ToolPac.h"
#include "proxy/SplitUrl.h"

namespace {

// Taken by RunEventLog when --count is absent or empty.
const unsigned DEFAULT_EVENT_COUNT = 20;
const WORD WINSOCK_VERSION_WANTED = MAKEWORD(2, 2);

// Only the verdict counts: the parsed address is dropped, and ReadOverrides keeps the text as it
// was typed.
bool IsDotted(const std::string& text)
{
    uint32_t address;
    return ReadDottedAddress(text.c_str(), &address) == 1;
}

/* --my-ip and every --resolve pair. "" or the usage error. */
std::string ReadOverrides(const ToolArgs& args, PacOverrides* overrides)
{
    // RunPac reads this flag too, to decide whether it prints the FindProxyForURL line.
    overrides->showCalls = HasOption(args, "verbose");
    if (HasOption(args, "my-ip")) {
        overrides->myIp = OptionValue(args, "my-ip", "");
        if (!IsDotted(overrides->myIp))
            return "--my-ip '" + overrides->myIp + "' is no dotted IPv4 address";
    }
    std::string pairs = OptionValue(args, "resolve", "");
    for (size_t at = 0; HasOption(args, "resolve") && at <= pairs.size();) {
        size_t end = pairs.find('\n', at);
        std::string pair =
            pairs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The npos test must come before the substr: npos + 1 wraps to 0, so a pair without '='
        // would be read whole as an address. An '=' at 0 means an empty name and is refused as
        // well.
        size_t equals = pair.find('=');
        IpAddress address;
        if (equals == std::string::npos || equals == 0 ||
            !ReadIpAddress(pair.substr(equals + 1).c_str(), &address))
            return "--resolve '" + pair + "' is not NAME=ADDRESS with an IPv4 or IPv6 address";
        // The address stays text; parsing it served the check alone. A name given twice makes two
        // entries, in the order given.
        overrides->names.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        at = end == std::string::npos ? pairs.size() + 1 : end + 1;
    }
    return "";
}

/* The script from a file, or fetched through the library from its server
 * (the way the library fetches it: directly). 0 or the exit code. */
int ReadScript(const std::string& from, std::string* script)
{
    // A prefix length of 0 means no URL scheme, so the text goes to ReadBody instead of to the
    // library.
    if (UrlSchemePrefixLength(from.c_str()) == 0) {
        std::string error;
        return ReadBody(from, script, &error) ? 0 : ToolError(error);
    }
    // RunPac hands no library down, so one is loaded here, and only when the script has to be
    // fetched.
    ToolLibrary library;
    std::string error;
    if (!LoadToolLibrary(&library, &error))
        return ToolError(error);
    IOrvisto* connector = nullptr;
    if (!library.getInterface(&connector) || !connector)
        return ToolError("OrvistoGetInterface made no connector");
    ByteBuffer response = {0, nullptr};
    // The zeros switch off the proxy and its authentication; the last null asks for no copy in a
    // file, so the script arrives in response alone.
    int result = connector->SendGetRequest(from.c_str(), 0, "", "", 0, "", "", &response, nullptr);
    if (result == RESULT_OK)
        script->assign(reinterpret_cast<char*>(response.data), response.length);
    // Tested by the pointer, not by the result, so a buffer filled by a failed call is given back
    // too. The script has been copied by now, and FreeBuffer needs the connector, so Release comes
    // last.
    if (response.data)
        connector->FreeBuffer(&response);
    connector->Release();
    // Judged only after the clean-up, so success and failure share it.
    if (result != RESULT_OK) {
        fprintf(stderr, "orvisto pac: the script could not be fetched from %s (result %d)\n",
                from.c_str(), result);
        return ExitFor(result);
    }
    return 0;
}

/* The host name the library gives FindProxyForURL for url: its host field
 * without ":port". */
std::string HostNameOf(const std::string& url)
{
    char field[URL_PART_SIZE];
    // A URL that SplitUrl refuses gives an empty host name, which RunPac uses unless --host is
    // given.
    if (!SplitUrl(url.c_str(), field, nullptr))
        return "";
    // As large as field, since dropping the port can only shorten the text.
    char name[URL_PART_SIZE];
    CopyHostName(field, name, sizeof name);
    return name;
}

// Asks Windows for the size of the version data, reads it into a string and formats its fixed
// block; a failure at any step gives "none".
std::string FileVersion(const std::string& path)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return "none";
    std::string data(size, '\0');
    // Will point into data, so it is valid only while data lives unchanged.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, &data[0]) ||
        !VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&info), &length) || !info)
        return "none";
    char text[64];
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu",
             static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
             static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
             static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
             static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
    return text;
}

} // namespace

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
    // The name cut from the URL is only the default; --host replaces it.
    std::string url = OptionValue(args, "url", "");
    /* As the library does: the URL whole and the host name without its port. */
    std::string host = OptionValue(args, "host", HostNameOf(url).c_str());

    WSADATA winsock;
    WSAStartup(WINSOCK_VERSION_WANTED, &winsock); /* for the helpers that resolve */
    std::string script;
    if (int failed = ReadScript(OptionValue(args, "pac", ""), &script))
        return failed;
    if (overrides.showCalls)
        fprintf(stderr, "* FindProxyForURL(\"%s\", \"%s\"), %lu bytes of script\n", url.c_str(),
                host.c_str(), static_cast<unsigned long>(script.size()));
    // Puts the call line out before anything the evaluation prints.
    fflush(stderr);
    std::string answer = EvaluatePac(script, url, host, overrides);
    // Sends out what is left in stdout before the answer goes through ToolOut().
    fflush(stdout);
    // An empty answer is how failure shows here, and it gets its own exit code.
    if (answer.empty()) {
        fprintf(stderr, "orvisto pac: the script gave no answer (the evaluator's reason is "
                        "above)\n");
        return EXIT_PAC_FAILED;
    }
    fprintf(ToolOut(), "%s\n", answer.c_str());
    fflush(ToolOut());
    return 0;
}

// Each action leaves its outcome in problem, where empty means success, and the shared end turns
// it into the exit code.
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
        // Base 10 is fixed, so "010" means ten, not octal eight.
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

// The version lines are printed before a connector is tried, so they appear even when making one
// fails.
int RunVersion(const ToolLibrary& library, const ToolArgs&)
{
    FILE* out = ToolOut();
    fprintf(out, "interface version %d\n", library.getVersion());
    fprintf(out, "library %s\n", library.path.c_str());
    fprintf(out, "file version %s\n", FileVersion(library.path).c_str());
    IOrvisto* connector = nullptr;
    if (!library.getInterface(&connector) || !connector)
        return ToolError("OrvistoGetInterface made no connector");
    connector->Release();
    fprintf(out, "connector made and released\n");
    return 0;
}
