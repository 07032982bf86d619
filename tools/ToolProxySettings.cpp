#include "tools/ToolProxySettings.h"

#include <stdio.h>

#include "Common/AsciiText.h"
#include "proxy/SplitUrl.h"
#include "tools/ToolAddress.h"
#include "tools/ToolIo.h"
#include "tools/ToolPrompt.h"
#include "tools/ToolUnicode.h"

namespace {

/* Read when a proxy user is given and the password is neither on the
 * command line nor in a file, so that it need not show in a process list. */
const char PASSWORD_VARIABLE[] = "ORVISTO_PROXY_PASSWORD";
const char DEFAULT_PAC_PORT[] = "80";

std::string ReadProxyAddress(const ToolArgs& args, ToolProxy* proxy)
{
    proxy->settings.useProxy = 1;
    std::string address = OptionValue(args, "proxy", ""), path;
    if (address.empty())
        return "the proxy address is empty";
    std::string ansi;
    if (!AnsiFromUtf8(address, &ansi))
        return NotAnsiReason("the proxy", address);
    if (AsciiStartsWithNoCase(address.c_str(), "https://"))
        WarnPlainHttp(address);
    std::string field = UrlHostField(address, &path);
    std::string given = OptionValue(args, "proxy-port", "");
    if (HasOption(args, "proxy-port") && !ValidPort(given))
        return "--proxy-port '" + given + "' is no port (1 to 65535)";
    if (!path.empty()) { /* a PAC script: the library fetches it by this address */
        proxy->pac = true;
        proxy->address = UrlSchemePrefixLength(address.c_str()) > 0 ? address : "http://" + address;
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

/* A password typed or given as text, in the library's form. */
std::string TakePassword(const std::string& utf8, ToolProxy* proxy)
{
    if (!AnsiFromUtf8(utf8, &proxy->password))
        return NotAnsiReason("the proxy password", "(not shown)");
    return "";
}

/* The password from the console, or an empty one when there is none. */
std::string AskPassword(ToolProxy* proxy)
{
    std::string typed;
    if (AskHidden("orvisto: proxy password for '" + proxy->user + "': ", &typed))
        return TakePassword(typed, proxy);
    fprintf(stderr,
            "orvisto: warning: no password for the proxy user '%s' and no console to ask on; "
            "an empty one is sent (give -U USER:PASSWORD, --proxy-password-file or %s)\n",
            proxy->user.c_str(), PASSWORD_VARIABLE);
    proxy->password.clear();
    return "";
}

/* The options into *proxy; "" or the usage error. */
std::string ReadProxyOptions(const ToolArgs& args, ToolProxy* proxy)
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
    proxy->settings.proxyAuth = 1;
    std::string user = OptionValue(args, "proxy-user", "");
    size_t colon = user.find(':');
    bool inUser = colon != std::string::npos;
    proxy->user = inUser ? user.substr(0, colon) : user;
    std::string ansi;
    if (!AnsiFromUtf8(proxy->user, &ansi))
        return NotAnsiReason("the proxy user", proxy->user);
    if (static_cast<int>(inUser) + static_cast<int>(given) + static_cast<int>(inFile) > 1)
        return "the proxy password is given more than once";
    std::string fromEnvironment;
    if (inUser)
        return TakePassword(user.substr(colon + 1), proxy);
    if (given)
        return TakePassword(OptionValue(args, "proxy-password", ""), proxy);
    if (inFile) {
        std::string error;
        if (!ReadFirstLine(OptionValue(args, "proxy-password-file", ""), &proxy->password, &error))
            return error;
        return "";
    }
    if (EnvironmentValue(PASSWORD_VARIABLE, &fromEnvironment))
        return TakePassword(fromEnvironment, proxy);
    return AskPassword(proxy);
}

/* The library's record points at the texts in the form it is given them. */
void PointSettings(ToolProxy* proxy)
{
    proxy->libraryAddress = AnsiText(proxy->address);
    proxy->libraryUser = AnsiText(proxy->user);
    proxy->settings.address = proxy->libraryAddress.c_str();
    proxy->settings.port = proxy->port.c_str();
    proxy->settings.user = proxy->libraryUser.c_str();
    proxy->settings.password = proxy->password.c_str();
}

} // namespace

std::string ReadProxySettings(const ToolArgs& args, ToolProxy* proxy)
{
    const std::string problem = ReadProxyOptions(args, proxy);
    PointSettings(proxy);
    return problem;
}
