#include "ToolArgs.h"

#include <string.h>

namespace {

const ToolOption* FindAccepted(const std::vector<const ToolOption*>& accepted,
                               const std::string& name)
{
    for (const ToolOption* option : accepted)
        if (name == option->name)
            return option;
    return nullptr;
}

} // namespace

bool ParseToolArgs(int argc, char** argv, int first,
                   const std::vector<const ToolOption*>& accepted, ToolArgs* args,
                   std::string* error)
{
    for (int i = first; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            args->help = true;
            continue;
        }
        if (word.compare(0, 2, "--") != 0 || word.size() == 2) {
            *error = "unexpected argument '" + word + "'";
            return false;
        }
        std::string name = word.substr(2), value;
        bool inlineValue = false;
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            inlineValue = true;
        }
        const ToolOption* option = FindAccepted(accepted, name);
        if (!option) {
            *error = "unknown option '--" + name + "'";
            return false;
        }
        if (!option->value) {
            if (inlineValue) {
                *error = "option '--" + name + "' takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= argc) {
                *error = "option '--" + name + "' needs a value (" + option->value + ")";
                return false;
            }
            value = argv[++i];
        }
        if (args->values.count(name)) {
            *error = "option '--" + name + "' given twice";
            return false;
        }
        args->values[name] = value;
    }
    return true;
}

bool HasOption(const ToolArgs& args, const char* name)
{
    return args.values.count(name) != 0;
}

std::string OptionValue(const ToolArgs& args, const char* name, const char* fallback)
{
    auto found = args.values.find(name);
    return found == args.values.end() ? std::string(fallback) : found->second;
}
