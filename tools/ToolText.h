/* Texts for a person's screen: the library writes Windows-1251, the tool
 * prints UTF-8 whatever the system's code page is. */
#ifndef ORVISTO_TOOL_TOOLTEXT_H
#define ORVISTO_TOOL_TOOLTEXT_H

#include <stddef.h>

#include <string>

/* Windows-1251 bytes as UTF-8. */
std::string Utf8FromCp1251(const std::string& text);

/* Bytes from the wire as one printable line: printable ASCII as it is,
 * anything else as \xNN. */
std::string Printable(const char* data, size_t length);

/* text in double quotes, '"', '\\' and control characters escaped, cut
 * after at most limit bytes with the whole length said: a value that a
 * script or a peer made, shown in one line. */
std::string ShownText(const std::string& text, size_t limit);

/* The name of an event type (error, warning, information) as shown. */
const char* EventTypeName(unsigned short type);

#endif
