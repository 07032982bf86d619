/* orvisto: a command-line host of Orvisto.dll. One subcommand per request
 * operation of the connector; see "orvisto --help". */
#include <stdio.h>

#include <string>

#include "ToolArgs.h"
#include "ToolCommands.h"
#include "ToolIo.h"
#include "ToolLibrary.h"

int main(int argc, char** argv)
{
    SetBinaryStandardStreams();
    if (argc < 2) {
        PrintToolUsage(stderr);
        return EXIT_USAGE;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        const ToolCommand* command = argc > 2 ? FindToolCommand(argv[2]) : nullptr;
        if (command)
            PrintCommandHelp(*command, stdout);
        else
            PrintToolUsage(stdout);
        return 0;
    }
    const ToolCommand* command = FindToolCommand(name);
    if (!command) {
        fprintf(stderr, "orvisto: unknown subcommand '%s' (see 'orvisto --help')\n", name.c_str());
        return EXIT_USAGE;
    }
    ToolArgs args;
    std::string error;
    if (!ParseToolArgs(argc, argv, 2, command->options, &args, &error)) {
        fprintf(stderr, "orvisto %s: %s (see 'orvisto %s --help')\n", command->name,
                error.c_str(), command->name);
        return EXIT_USAGE;
    }
    if (args.help) {
        PrintCommandHelp(*command, stdout);
        return 0;
    }
    ToolLibrary library;
    if (!LoadToolLibrary(&library, &error)) {
        fprintf(stderr, "orvisto: %s\n", error.c_str());
        return EXIT_TOOL;
    }
    return command->run(library, args);
}
