/* PAC scripts evaluated in the tool with the library's own evaluator (the
 * same static core the DLL is built from). */
#ifndef ORVISTO_TOOL_TOOLPAC_H
#define ORVISTO_TOOL_TOOLPAC_H

#include <string>
#include <utility>
#include <vector>

/* What the helper functions answer instead of asking the system. */
struct PacOverrides {
    std::string myIp; /* "" : ask */
    /* name, address (IPv4 or IPv6); a name may come with several */
    std::vector<std::pair<std::string, std::string>> names;
    bool showCalls = false; /* a line per helper call, on standard error */
};

/* The evaluator's answer as a PAC answer reads: "PROXY h:p; DIRECT", or ""
 * when the evaluation failed (the evaluator has printed why). */
std::string EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                        const PacOverrides& overrides);

/* The same without overrides; showCalls as given. */
std::string DescribePacAnswer(const std::string& script, const std::string& url,
                              const std::string& host, bool showCalls);

/* A script run before the PAC script that puts the overrides and the call
 * lines in place by wrapping the global helper functions. One line, so that
 * the script's own line numbers stay as they are in its file. */
std::string PacPrologue(const PacOverrides& overrides);

#endif
