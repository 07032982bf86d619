/* PAC scripts evaluated in the tool with the library's own evaluator (the
 * same static core the DLL is built from). */
#ifndef ORVISTO_TOOL_TOOLPAC_H
#define ORVISTO_TOOL_TOOLPAC_H

#include <string>
#include <utility>
#include <vector>

/* What the helper functions answer instead of asking the system. */
struct PacOverrides {
    /* this computer's addresses, IPv4 and IPv6 in the order given (empty:
     * ask): myIpAddressEx answers them all, myIpAddress the first IPv4 one */
    std::vector<std::string> myIps;
    /* name, address (IPv4 or IPv6); a name may come with several */
    std::vector<std::pair<std::string, std::string>> names;
    bool showCalls = false; /* a line per helper call, on standard error */
};

/* What one evaluation gave. */
struct PacOutcome {
    bool returned = false; /* FindProxyForURL returned (else the evaluator said why) */
    std::string raw;       /* what it returned, as text */
    std::string answer;    /* the list the library reads from it: "PROXY h:p; DIRECT",
                              or "" when it can use nothing of it */
};

/* Evaluates script for FindProxyForURL(url, host) with the overrides put
 * in place before the script's own code runs. */
PacOutcome EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                       const PacOverrides& overrides);

/* The code run before the script that puts the overrides and the call lines
 * in place by wrapping the global helper functions; "" when there is
 * nothing to put in place. */
std::string PacPrelude(const PacOverrides& overrides);

/* A text as a script would write it: in double quotes, with ASCII escapes. */
std::string PacQuoted(const std::string& text);

#endif
