/* Asking a person on the console, as a password is asked. */
#ifndef ORVISTO_TOOL_TOOLPROMPT_H
#define ORVISTO_TOOL_TOOLPROMPT_H

#include <string>

/* Writes prompt on the console and reads one line without showing what is
 * typed, whatever standard input and error are. True with the line (UTF-8,
 * without its end) in *answer; false when the process has no console to ask
 * on (as under a service or a scheduled task). */
bool AskHidden(const std::string& prompt, std::string* answer);

#endif
