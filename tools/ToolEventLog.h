/* The library's event source on this computer: its registration, its
 * message table and the events it holds. */
#ifndef ORVISTO_TOOL_TOOLEVENTLOG_H
#define ORVISTO_TOOL_TOOLEVENTLOG_H

#include <string>

/* Copies the message table from the tool's folder into the system folder
 * and registers the source as the library does. "" or the reason. */
std::string InstallEventLogSource(const std::string& toolFolder);

/* Removes the registration and the message table. "" or the reason. */
std::string UninstallEventLogSource();

/* Prints the library's last count events, newest first, decoded to UTF-8.
 * "" or the reason they cannot be shown. */
std::string ShowEventLog(unsigned count, FILE* out);

/* Whether the tool runs under Wine (which keeps no event log). */
bool RunningUnderWine();

#endif
