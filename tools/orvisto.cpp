/* orvisto: a command-line host of Orvisto.dll. One subcommand per request
 * operation of the connector, curl's "orvisto [OPTIONS] URL", a PAC tester
 * and the event-source chores; see "orvisto --help". */
#include <windows.h>

#include <stdio.h>

#include <string>

#include "tools/ToolArgs.h"
#include "tools/ToolCommands.h"
#include "tools/ToolEventLog.h"
#include "tools/ToolIo.h"
#include "tools/ToolLibrary.h"
#include "tools/ToolTrace.h"
#include "tools/ToolUnicode.h"

int main()
{
    SetBinaryStandardStreams();
    /* Before the library loads: its PAC diagnostics must not mix with a body. */
    SeparateResponseStream();
    if (IsTerminal(stderr))
        SetConsoleOutputCP(CP_UTF8); /* what else reaches the console as bytes */
    WriteStandardErrorAsConsoleText();
    /* In UTF-16, not in the code page argv comes in: a name outside it
     * would arrive there with '?' in its place. */
    std::vector<std::string> words = CommandLineWords();
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    const int argc = static_cast<int>(argv.size());
    if (argc < 2) {
        PrintToolUsage(stderr);
        return EXIT_USAGE;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        const ToolCommand* command = argc > 2 ? FindToolCommand(argv[2]) : nullptr;
        if (command)
            PrintCommandHelp(*command, ToolOut());
        else
            PrintToolUsage(ToolOut());
        return 0;
    }
    const ToolCommand* command = FindToolCommand(name);
    if (name == "-V" || name == "--version")
        command = FindToolCommand("version");
    int first = 2;
    if (!command && LooksLikeUrlCommand(name)) {
        command = &UrlCommand();
        first = 1;
    }
    if (!command) {
        fprintf(stderr, "orvisto: unknown subcommand '%s' (see 'orvisto --help')\n", name.c_str());
        return EXIT_USAGE;
    }
    ToolArgs args;
    std::string error;
    if (!ParseToolArgs(argc, argv.data(), first, command->options, command->positional, &args,
                       &error))
        return UsageError(command->name, error);
    if (args.help) {
        PrintCommandHelp(*command, ToolOut());
        return 0;
    }
    ToolLibrary library;
    if (command->needsLibrary) {
        if (!LoadToolLibrary(&library, &error)) {
            fprintf(stderr, "orvisto: %s\n", error.c_str());
            return EXIT_TOOL;
        }
        std::vector<std::string> unwatched = WatchLibrary(library.dll, RunningUnderWine());
        if (HasOption(args, "verbose"))
            for (const std::string& function : unwatched)
                fprintf(stderr, "orvisto: %s is not watched: the library does not import it\n",
                        function.c_str());
    }
    return command->run(library, args);
}
