/* The proxy options of the request subcommands (-x, --proxy-port, -U and
 * the password's sources), read and checked before anything is sent. */
#ifndef ORVISTO_TOOL_TOOLPROXYSETTINGS_H
#define ORVISTO_TOOL_TOOLPROXYSETTINGS_H

#include <string>

#include "tools/ToolArgs.h"

struct ProxySettings {
    int useProxy = 0;
    std::string address, port; /* UTF-8, as given (checked to fit the ANSI code page) */
    bool pac = false;          /* address is a PAC script's */
    int auth = 0;
    std::string user; /* UTF-8, as given (checked likewise) */
    /* As the library is given it: in the ANSI code page, or a password
     * file's first line byte for byte. */
    std::string password;
};

/* Returns "" when the settings are sound, else the usage error. A user
 * without a password from the command line, a file or the environment is
 * asked for one on the console; without a console an empty one is sent,
 * with a warning. */
std::string ReadProxySettings(const ToolArgs& args, ProxySettings* proxy);

#endif
