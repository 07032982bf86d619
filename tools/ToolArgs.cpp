/*
 * Sorts the words of a command line into a map from long option names to values. ParseToolArgs
 * walks the words and hands each option word to the long or the short reader, which looks the
 * option up, fetches its value and passes both to Store. The readers share the caller's index and
 * move it on when the value is the next word. The first error stops the walk, with the reason in
 * *error and what was read so far left in args.
 */
#include "tools/ToolArgs.h"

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

// Options without a short form hold 0 here, which no letter of a word can equal, since argument
// strings end at their first 0.
const ToolOption* FindShort(const std::vector<const ToolOption*>& accepted, char letter)
{
    for (const ToolOption* option : accepted)
        if (option->shortName == letter)
            return option;
    return nullptr;
}

/* How an option is named in a message: as the user wrote it. */
std::string Spelled(const ToolOption& option, bool asShort)
{
    return asShort ? std::string("-") + option.shortName : std::string("--") + option.name;
}

// Values are kept under the long name, so "-o A --out B" counts as the same option given twice
// when 'o' belongs to out. A repeating option grows instead: values A and B become "A\nB".
bool Store(ToolArgs* args, const ToolOption& option, bool asShort, const std::string& value,
           std::string* error)
{
    auto given = args->values.find(option.name);
    if (given != args->values.end() && option.repeats) {
        given->second += "\n" + value;
        return true;
    }
    if (given != args->values.end()) {
        *error = "option '" + Spelled(option, asShort) + "' given twice";
        return false;
    }
    args->values[option.name] = value;
    return true;
}

/* "-sv", "-o FILE", "-oFILE": the letters of one word, the last of which may
 * take the rest of the word or the next one as its value. */
bool ReadShortWord(int argc, char** argv, int* i, const std::vector<const ToolOption*>& accepted,
                   ToolArgs* args, std::string* error)
{
    const std::string word = argv[*i];
    for (size_t at = 1; at < word.size(); at++) {
        const ToolOption* option = FindShort(accepted, word[at]);
        if (!option) {
            *error = std::string("unknown option '-") + word[at] + "'";
            return false;
        }
        if (!option->value) {
            if (!Store(args, *option, true, "", error))
                return false;
            continue;
        }
        // Everything after the letter is the value, even if it looks like more flags: "-ovs" gives
        // 'o' the value "vs", while "-so FILE" stores s and then takes FILE.
        std::string value = word.substr(at + 1);
        if (value.empty()) {
            if (*i + 1 >= argc) {
                *error =
                    "option '" + Spelled(*option, true) + "' needs a value (" + option->value + ")";
                return false;
            }
            // Moves the caller's index too, so its loop does not read the value as a word. The
            // next word is taken even when it starts with '-', which makes "-o -" work.
            value = argv[++*i];
        }
        return Store(args, *option, true, value, error);
    }
    return true;
}

bool ReadLongWord(int argc, char** argv, int* i, const std::vector<const ToolOption*>& accepted,
                  ToolArgs* args, std::string* error)
{
    std::string name = std::string(argv[*i]).substr(2), value;
    bool inlineValue = false;
    // Cut at the first '=', so "--resolve=a=b" has the value "a=b".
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
        // The separate flag tells "--in=", an empty value, from "--in", which takes the next word.
        // For the same reason "--silent=" is refused.
        if (inlineValue) {
            *error = "option '--" + name + "' takes no value";
            return false;
        }
    } else if (!inlineValue) {
        if (*i + 1 >= argc) {
            *error = "option '--" + name + "' needs a value (" + option->value + ")";
            return false;
        }
        value = argv[++*i];
    }
    return Store(args, *option, false, value, error);
}

} // namespace

bool ParseToolArgs(int argc, char** argv, int first, const std::vector<const ToolOption*>& accepted,
                   const char* positional, ToolArgs* args, std::string* error)
{
    for (int i = first; i < argc; i++) {
        std::string word = argv[i];
        // Reading goes on after a help word, so a later mistake still makes the call fail.
        if (word == "--help" || word == "-h") {
            args->help = true;
            continue;
        }
        bool ok;
        // "-" and "--" on their own match none of the three forms and end as unexpected arguments.
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            ok = ReadLongWord(argc, argv, &i, accepted, args, error);
        } else if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
            ok = ReadShortWord(argc, argv, &i, accepted, args, error);
        } else if (positional && !word.empty() && word[0] != '-' &&
                   !args->values.count(positional)) {
            // Stored like a given option, so a second plain word, or the same option written out
            // later, is an error.
            args->values[positional] = word;
            ok = true;
        } else {
            *error = "unexpected argument '" + word + "'";
            ok = false;
        }
        if (!ok)
            return false;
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
