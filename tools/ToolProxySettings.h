/* The proxy options of the request subcommands (-x, --proxy-port, -U and
 * the password's sources), read and checked before anything is sent. */
#ifndef ORVISTO_TOOL_TOOLPROXYSETTINGS_H
#define ORVISTO_TOOL_TOOLPROXYSETTINGS_H

#include <string>

#include "proxy/ProxySettings.h"
#include "tools/ToolArgs.h"

/* The proxy options of one request: the library's record of them, pointing
 * into the texts kept here, and the address and the user as given, for the
 * tool's own lines. Not copied, since the record points into it. */
struct ToolProxy {
    ProxySettings settings = {0, "", "", 0, "", ""};
    bool pac = false;          /* address is a PAC script's */
    std::string address, user; /* UTF-8, as given (checked to fit the ANSI code page) */
    /* What settings points to: address and user in the ANSI code page, the
     * port, and the password as the library is given it (in the ANSI code
     * page, or a password file's first line byte for byte). */
    std::string libraryAddress, port, libraryUser, password;

    ToolProxy() = default;
    ToolProxy(const ToolProxy&) = delete;
    ToolProxy& operator=(const ToolProxy&) = delete;
};

/* Reads the options into *proxy and points its record at the texts.
 * Returns "" when the settings are sound, else the usage error. A user
 * without a password from the command line, a file or the environment is
 * asked for one on the console; without a console an empty one is sent,
 * with a warning. */
std::string ReadProxySettings(const ToolArgs& args, ToolProxy* proxy);

#endif
