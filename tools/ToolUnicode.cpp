#include "tools/ToolUnicode.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> CommandLineWords()
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return words;
    for (int i = 0; i < count; i++)
        words.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return words;
}

std::wstring WideFromUtf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (units <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], units);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

bool AnsiFromUtf8(const std::string& text, std::string* ansi)
{
    if (text.empty()) {
        ansi->clear();
        return true;
    }
    const std::wstring wide = WideFromUtf8(text);
    if (wide.empty() || Utf8FromWide(wide) != text)
        return false; /* not UTF-8: the command line never gives such a word */
    const int units = static_cast<int>(wide.size());
    /* No best fit: "ł" must not quietly become "l". A code page without the
     * default-character flag (UTF-8 itself) represents everything. */
    const UINT codePage = GetACP();
    const bool utf8Page = codePage == CP_UTF8;
    BOOL defaulted = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, utf8Page ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), units,
                            nullptr, 0, nullptr, utf8Page ? nullptr : &defaulted);
    if (bytes <= 0 || defaulted)
        return false;
    std::string converted(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, utf8Page ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), units,
                        &converted[0], bytes, nullptr, nullptr);
    *ansi = converted;
    return true;
}

std::string AnsiText(const std::string& text)
{
    std::string ansi;
    return AnsiFromUtf8(text, &ansi) ? ansi : std::string();
}

std::string NotAnsiReason(const char* option, const std::string& text)
{
    return std::string(option) + " '" + text +
           "' holds a character the library cannot be given: its texts are read in the "
           "system's code page " +
           std::to_string(GetACP()) + ", which lacks it; nothing was sent";
}

bool EnvironmentValue(const char* name, std::string* value)
{
    const std::wstring wideName = WideFromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return false;
    std::wstring wide(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], size);
    wide.resize(length < size ? length : 0);
    *value = Utf8FromWide(wide);
    return true;
}
