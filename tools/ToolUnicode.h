/* The tool's texts are UTF-8 inside: the command line arrives in UTF-16, so
 * that a name outside the system's code page survives, and what the library
 * is given leaves in the ANSI code page, which its char* parameters are read
 * in. Files the tool opens itself are opened by their UTF-16 names. */
#ifndef ORVISTO_TOOL_TOOLUNICODE_H
#define ORVISTO_TOOL_TOOLUNICODE_H

#include <string>
#include <vector>

/* The process's command line, split as the C run time splits it, each word
 * in UTF-8; the program's name first. */
std::vector<std::string> CommandLineWords();

/* UTF-8 and UTF-16 both ways (invalid UTF-8 becomes U+FFFD). */
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

/* text (UTF-8) in the ANSI code page into *ansi. False, *ansi untouched,
 * when a character has no form of its own there: the system would put a
 * look-alike or '?' in its place, and the library would then reach another
 * file, name or password than the one asked for. */
bool AnsiFromUtf8(const std::string& text, std::string* ansi);

/* The same, for a text already known to fit (see AnsiFromUtf8). */
std::string AnsiText(const std::string& text);

/* The reason a text of the option named cannot be given to the library,
 * naming the code page; for a usage error. */
std::string NotAnsiReason(const char* option, const std::string& text);

/* An environment variable's value in UTF-8, and whether it is set. */
bool EnvironmentValue(const char* name, std::string* value);

#endif
