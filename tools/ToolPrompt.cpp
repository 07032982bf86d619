#include "tools/ToolPrompt.h"

#include <windows.h>

#include "tools/ToolUnicode.h"

namespace {

/* Longer than any password a person types. */
const DWORD LINE_UNITS_MAX = 1024;

/* The console's input and its mode before the question, so that a Ctrl+C
 * in the middle of the question leaves the echo on. */
HANDLE asking = INVALID_HANDLE_VALUE;
DWORD modeBefore = 0;

BOOL WINAPI RestoreEcho(DWORD)
{
    if (asking != INVALID_HANDLE_VALUE)
        SetConsoleMode(asking, modeBefore);
    return FALSE; /* and then what would have happened anyway */
}

HANDLE OpenConsole(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void Write(HANDLE console, const std::wstring& text)
{
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

/* One line typed at the console, up to its Enter. */
std::wstring ReadLine(HANDLE in)
{
    std::wstring line;
    wchar_t piece[64];
    DWORD got = 0;
    while (line.size() < LINE_UNITS_MAX &&
           ReadConsoleW(in, piece, sizeof piece / sizeof piece[0], &got, nullptr) && got > 0) {
        line.append(piece, got);
        SecureZeroMemory(piece, sizeof piece);
        if (line.find(L'\n') != std::wstring::npos)
            break;
    }
    size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos) {
        SecureZeroMemory(&line[end], (line.size() - end) * sizeof(wchar_t));
        line.resize(end);
    }
    return line;
}

} // namespace

bool AskHidden(const std::string& prompt, std::string* answer)
{
    HANDLE in = OpenConsole(L"CONIN$");
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        return false;
    }
    asking = in;
    modeBefore = mode;
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    /* The echo goes off before the question shows: keys typed as soon as
     * it does are not shown either. */
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    HANDLE out = OpenConsole(L"CONOUT$");
    Write(out, WideFromUtf8(prompt));
    std::wstring line = ReadLine(in);
    SetConsoleMode(in, mode);
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
    asking = INVALID_HANDLE_VALUE;
    Write(out, L"\r\n"); /* the Enter was not shown either */
    *answer = Utf8FromWide(line);
    SecureZeroMemory(&line[0], line.size() * sizeof(wchar_t));
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    CloseHandle(in);
    return true;
}
