/*
 * Turns bytes from the library, the wire or a script into UTF-8 or escaped text for showing.
 * Utf8FromCp1251 goes through UTF-16 and falls back on Printable when Windows cannot convert. The
 * escape functions answer "" for a byte to be kept, which is how Printable and QuotedText know to
 * copy it, and ShownText puts a length limit on QuotedText. No state is kept between calls.
 */
#include "tools/ToolText.h"

#include <windows.h>

#include <stdio.h>

#include <vector>

namespace {

const UINT CP_CYRILLIC = 1251;

std::string HexEscape(unsigned char c)
{
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02X", c);
    return escaped;
}

} // namespace

std::string Utf8FromCp1251(const std::string& text)
{
    // MultiByteToWideChar fails on a length of 0, so empty text returns early. Below, each
    // conversion runs twice, first for the size and then for the data.
    if (text.empty())
        return text;
    int wide =
        MultiByteToWideChar(CP_CYRILLIC, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0)
        return Printable(text.data(), text.size());
    std::vector<wchar_t> utf16(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_CYRILLIC, 0, text.data(), static_cast<int>(text.size()), utf16.data(),
                        wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return Printable(text.data(), text.size());
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::string Printable(const char* data, size_t length)
{
    std::string line;
    line.reserve(length);
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        const std::string escaped = AsciiEscape(c);
        line += escaped.empty() ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return line;
}

std::string QuotedText(const std::string& text, std::string (*escape)(unsigned char c))
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        // Quote and backslash are handled before escape is asked, so the closing quote stays
        // unambiguous: a"b becomes "a\"b".
        const std::string escaped =
            c == '"' || c == '\\' ? std::string("\\") + static_cast<char>(c) : escape(c);
        quoted += escaped.empty() ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return quoted + "\"";
}

std::string ControlEscape(unsigned char c)
{
    // Bytes from 0x80 up are kept, so UTF-8 letters survive here, while AsciiEscape escapes them.
    return c < 0x20 || c == 0x7F ? HexEscape(c) : "";
}

std::string AsciiEscape(unsigned char c)
{
    return c < 0x20 || c >= 0x7F ? HexEscape(c) : "";
}

std::string ShownText(const std::string& text, size_t limit)
{
    /* Cut between characters, not inside one. */
    size_t end = text.size() < limit ? text.size() : limit;
    // UTF-8 continuation bytes are 10xxxxxx. With bytes 61 62 C3 A9 21 and a limit of 3, text[3]
    // is A9, so end steps back to 2 and "ab"... (5 bytes) is shown.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        end--;
    std::string shown = QuotedText(text.substr(0, end), ControlEscape);
    if (end < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

const char* EventTypeName(unsigned short type)
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
        return "error";
    case EVENTLOG_WARNING_TYPE:
        return "warning";
    case EVENTLOG_INFORMATION_TYPE:
        return "information";
    default:
        return "event";
    }
}
