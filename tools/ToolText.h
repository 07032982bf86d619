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

/* text in double quotes, '"' and '\\' after a backslash, and every other
 * byte for which escape gives a text ("" keeps the byte) written as that. */
std::string QuotedText(const std::string& text, std::string (*escape)(unsigned char c));

/* "\xNN" for a control character (0x7F too), else "". */
std::string ControlEscape(unsigned char c);

/* "\xNN" for every byte that is not printable ASCII, else "". */
std::string AsciiEscape(unsigned char c);

/* text in double quotes, '"', '\\' and control characters escaped, cut
 * after at most limit bytes with the whole length said: a value that a
 * script or a peer made, shown in one line. */
std::string ShownText(const std::string& text, size_t limit);

/* The name of an event type (error, warning, information) as shown. */
const char* EventTypeName(unsigned short type);

#endif
