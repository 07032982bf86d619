/* The subcommands of the host tool: one per request operation of the
 * connector, the PAC tester, the event-source chores and "version". */
#ifndef ORVISTO_TOOL_TOOLCOMMANDS_H
#define ORVISTO_TOOL_TOOLCOMMANDS_H

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/ToolArgs.h"
#include "tools/ToolLibrary.h"

/* Exit codes besides the result codes 0 to 3 of the operations. */
enum {
    EXIT_OTHER_RESULT = 4, /* the operation returned a value outside 0..3 */
    EXIT_PAC_FAILED = 5,   /* "pac": the script gave no answer */
    EXIT_USAGE = 64,       /* the command line is wrong */
    EXIT_TOOL = 70         /* the DLL, a body file, a folder or the output failed */
};

/* A line on standard error for a wrong command line of command, pointing at
 * its help; returns EXIT_USAGE. */
int UsageError(const char* command, const std::string& message);

/* A line on standard error for a failure of the tool itself; returns
 * EXIT_TOOL. */
int ToolError(const std::string& message);

/* The RESULT_ name of an operation's result ("unknown result" for another
 * value). */
const char* ResultName(int result);

/* The exit code for an operation's result: the result itself for 0..3,
 * EXIT_OTHER_RESULT for anything else. */
int ExitFor(int result);

struct ToolCommand {
    const char* name;
    const char* operation; /* what it calls */
    const char* summary;
    std::vector<const ToolOption*> options;
    const char* details;
    int (*run)(const ToolLibrary& library, const ToolArgs& args);
    const char* positional = nullptr; /* the option a plain word stands for */
    bool needsLibrary = true;
};

const std::vector<ToolCommand>& ToolCommands();
const ToolCommand* FindToolCommand(const std::string& name);

/* curl's habit: "orvisto [OPTIONS] URL", a GET, or a POST when a body is
 * given with -d or --data-binary. */
const ToolCommand& UrlCommand();

/* Whether a first word is a URL for UrlCommand rather than a misspelt
 * subcommand: it has a scheme, a port, a path or a dot, or is an option. */
bool LooksLikeUrlCommand(const std::string& word);

void PrintToolUsage(FILE* out);
void PrintCommandHelp(const ToolCommand& command, FILE* out);

#endif
