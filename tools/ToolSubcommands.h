/* What each subcommand does; ToolCommands.cpp lists them with their options. */
#ifndef ORVISTO_TOOL_TOOLSUBCOMMANDS_H
#define ORVISTO_TOOL_TOOLSUBCOMMANDS_H

#include "tools/ToolArgs.h"
#include "tools/ToolLibrary.h"

/* The request operations (ToolRequest.cpp). */
int RunService(const ToolLibrary& library, const ToolArgs& args);
int RunGet(const ToolLibrary& library, const ToolArgs& args);
int RunPost(const ToolLibrary& library, const ToolArgs& args);
int RunPostDirect(const ToolLibrary& library, const ToolArgs& args);
int RunTcp(const ToolLibrary& library, const ToolArgs& args);
int RunUrl(const ToolLibrary& library, const ToolArgs& args);

/* The rest (ToolSubcommands.cpp). */
int RunPac(const ToolLibrary& library, const ToolArgs& args);
int RunEventLog(const ToolLibrary& library, const ToolArgs& args);
int RunVersion(const ToolLibrary& library, const ToolArgs& args);

#endif
