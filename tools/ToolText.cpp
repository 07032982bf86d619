/*
 * Turns text and raw bytes into something fit for a UTF-8 screen. The conversion goes from
 * Windows-1251 through UTF-16 to UTF-8, and where the system cannot convert, the text gets the
 * same ASCII escaping as bytes from the wire. Nothing here keeps state between calls.
 */
#include "ToolText.h"

#include <windows.h>

#include <stdio.h>

#include <vector>

namespace {

const UINT CP_CYRILLIC = 1251;

} // namespace

std::string Utf8FromCp1251(const std::string& text)
{
    if (text.empty())
        return text;
    // The first call only measures. Lengths are explicit, so no terminator is counted and a zero
    // byte inside the text survives.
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
        unsigned char c = static_cast<unsigned char>(data[i]);
        // A carriage return comes out as \x0D, while a backslash passes as it is.
        if (c >= 0x20 && c < 0x7F) {
            line += static_cast<char>(c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        }
    }
    return line;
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
