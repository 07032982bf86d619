/* The options of the host tool: "--name value", "--name=value", and for the
 * options that have one, curl's short form "-x value" (flags may be joined:
 * "-sv"). One plain word may stand for the option a subcommand names as its
 * positional one (the URL). */
#ifndef ORVISTO_TOOL_TOOLARGS_H
#define ORVISTO_TOOL_TOOLARGS_H

#include <map>
#include <string>
#include <vector>

struct ToolOption {
    const char* name;  /* without the leading "--" */
    const char* value; /* what the value stands for in the help; null: a flag */
    const char* help;
    char shortName = 0;   /* the letter after a single '-', or 0 */
    bool repeats = false; /* may be given again: the values are kept, '\n' between */
};

struct ToolArgs {
    std::map<std::string, std::string> values; /* flags are stored with "" */
    bool help = false;
};

/* Reads argv[first..argc) against the options a subcommand accepts.
 * "--help" is always accepted; positional names the option a plain word
 * fills (null: none). On a name it does not accept, a value that is missing
 * or given twice, or a word it cannot place, returns false with the reason
 * in *error. */
bool ParseToolArgs(int argc, char** argv, int first, const std::vector<const ToolOption*>& accepted,
                   const char* positional, ToolArgs* args, std::string* error);

bool HasOption(const ToolArgs& args, const char* name);

/* The value given, or fallback when the option was not given. */
std::string OptionValue(const ToolArgs& args, const char* name, const char* fallback);

#endif
