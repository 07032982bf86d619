#include "tools/ToolIo.h"

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include "tools/ToolUnicode.h"

namespace {

const size_t READ_STEP = 1 << 16;
const uint64_t BODY_LIMIT = UINT32_MAX; /* a ByteBuffer's length */

// Stays null until SeparateResponseStream has succeeded; until then ToolOut gives stdout.
FILE* toolOut = nullptr;

/* Standard error's console while its text goes through the converting pipe. */
struct ConsoleText {
    HANDLE console = nullptr;
    HANDLE readEnd = nullptr;
    HANDLE thread = nullptr;
};
// Shared by the copying thread, the exit handler and IsTerminal, so it has to be filled in before
// the thread starts.
ConsoleText consoleText;

/* How long the end of the tool waits for the last lines to reach the console. */
const DWORD CONSOLE_DRAIN_MS = 2000;

/* The bytes of text up to the last whole UTF-8 character. */
size_t WholeUtf8Length(const std::string& text)
{
    size_t end = text.size();
    size_t back = 0;
    while (back < end && back < 4 &&
           (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80)
        back++;
    // Empty text, or nothing but continuation bytes: there is no lead byte to wait for, so nothing
    // is held back.
    if (back == end)
        return end;
    const unsigned char lead = static_cast<unsigned char>(text[end - 1 - back]);
    // The lead byte tells how long the character is. For "a" followed by E2 82, back is 1 and
    // needed is 3, more than the 2 bytes present, so the result is 1 and the unfinished character
    // waits.
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return needed > back + 1 ? end - 1 - back : end;
}

void WriteConsoleText(const std::string& text)
{
    // MultiByteToWideChar treats a length of 0 as an error.
    if (text.empty())
        return;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    DWORD written = 0;
    WriteConsoleW(consoleText.console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                  nullptr);
}

DWORD WINAPI CopyToConsole(void*)
{
    std::string pending;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(consoleText.readEnd, piece, sizeof piece, &got, nullptr) && got > 0) {
        pending.append(piece, got);
        // A read can end in the middle of a character. The unfinished part, at most 3 bytes, stays
        // in pending and is completed by the next read.
        const size_t whole = WholeUtf8Length(pending);
        WriteConsoleText(pending.substr(0, whole));
        pending.erase(0, whole);
    }
    // Whatever is still incomplete when the pipe ends is written as it is rather than dropped.
    WriteConsoleText(pending);
    return 0;
}

void EndConsoleText()
{
    // Buffered text has to enter the pipe before its write end closes, and the wait comes last so
    // that the thread can print it.
    fflush(stderr);
    /* The pipe's last write end: the thread then reads to its end. */
    _close(_fileno(stderr));
    WaitForSingleObject(consoleText.thread, CONSOLE_DRAIN_MS);
}

/* A file by its UTF-8 name: the C run time's fopen would read the name in
 * the ANSI code page. */
FILE* OpenFile(const std::string& path, const wchar_t* mode)
{
    return _wfopen(WideFromUtf8(path).c_str(), mode);
}

bool ReadStream(FILE* stream, const std::string& name, std::string* body, std::string* error)
{
    char step[READ_STEP];
    size_t got;
    while ((got = fread(step, 1, sizeof step, stream)) > 0) {
        // Checked before appending, so the body never grows past the limit; a body of exactly the
        // limit is accepted.
        if (body->size() + got > BODY_LIMIT) {
            *error = name + ": longer than 4294967295 bytes";
            return false;
        }
        body->append(step, got);
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    if (ferror(stream)) {
        *error = name + ": " + strerror(errno);
        return false;
    }
    return true;
}

} // namespace

void SetBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    /* The tool's lines end in LF alone wherever they go. */
    _setmode(_fileno(stderr), _O_BINARY);
}

void SeparateResponseStream()
{
    // Text already buffered belongs to the original output, so it goes out before the descriptor
    // is redirected.
    fflush(stdout);
    int kept = _dup(_fileno(stdout));
    FILE* out = kept >= 0 ? _fdopen(kept, "wb") : nullptr;
    if (!out)
        return; /* nothing to separate from: the tool writes to stdout */
    _setmode(kept, _O_BINARY);
    toolOut = out;
    _dup2(_fileno(stderr), _fileno(stdout));
    _setmode(_fileno(stdout), _O_BINARY);
    // Code that writes through the Windows handle instead of the C run time is redirected as well.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}

void WriteStandardErrorAsConsoleText()
{
    if (!IsTerminal(stderr))
        return;
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // A separate handle is needed because the _dup2 below closes the one that standard error holds
    // now.
    if (!DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &consoleText.console, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        CloseHandle(consoleText.console);
        return;
    }
    consoleText.readEnd = readEnd;
    consoleText.thread = CreateThread(nullptr, 0, CopyToConsole, nullptr, 0, nullptr);
    const int fd =
        consoleText.thread ? _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY) : -1;
    if (fd < 0) {
        /* Nothing changes: the lines go to the console as bytes. */
        CloseHandle(writeEnd);
        // Closing the write end makes the thread's read fail and the thread end; it still uses
        // consoleText until then, so the reset waits for it.
        if (consoleText.thread)
            WaitForSingleObject(consoleText.thread, CONSOLE_DRAIN_MS);
        consoleText = ConsoleText();
        return;
    }
    // Earlier lines go straight to the console before the pipe takes over, which keeps them in
    // order.
    fflush(stderr);
    _dup2(fd, _fileno(stderr));
    // Leaves standard error as the pipe's one write end. With a second one open, the thread would
    // not see the end when EndConsoleText closes standard error.
    _close(fd);
    atexit(EndConsoleText);
}

QuietStandardOutput::QuietStandardOutput() : kept(-1)
{
    fflush(stdout);
    const int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    if (nowhere < 0)
        return;
    kept = _dup(_fileno(stdout));
    if (kept >= 0)
        _dup2(nowhere, _fileno(stdout));
    _close(nowhere);
}

QuietStandardOutput::~QuietStandardOutput()
{
    if (kept < 0)
        return;
    fflush(stdout);
    _dup2(kept, _fileno(stdout));
    _close(kept);
}

FILE* ToolOut()
{
    return toolOut ? toolOut : stdout;
}

bool IsTerminal(FILE* stream)
{
    if (stream == stderr && consoleText.console)
        return true; /* its text goes to the console through the pipe */
    /* _isatty says yes for any character device, NUL (/dev/null under Wine)
     * too; only a console has a console mode. */
    if (!stream || _isatty(_fileno(stream)) == 0)
        return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool ReadBody(const std::string& from, std::string* body, std::string* error)
{
    body->clear();
    if (from == "-") {
        if (IsTerminal(stdin)) {
            fprintf(stderr, "orvisto: reading the request body from the terminal; end it with "
                            "Ctrl+Z and Enter (Ctrl+D on a Unix terminal)\n");
        }
        return ReadStream(stdin, "standard input", body, error);
    }
    FILE* file = OpenFile(from, L"rb");
    if (!file) {
        *error = from + ": " + strerror(errno);
        return false;
    }
    bool ok = ReadStream(file, from, body, error);
    fclose(file);
    return ok;
}

bool WriteBody(const std::string& to, const unsigned char* data, uint32_t length,
               std::string* error)
{
    bool toStdout = to == "-";
    FILE* file = toStdout ? ToolOut() : OpenFile(to, L"wb");
    if (!file) {
        *error = to + ": " + strerror(errno);
        return false;
    }
    bool ok = length == 0 || fwrite(data, 1, length, file) == length;
    if (fflush(file) != 0)
        ok = false;
    if (!toStdout && fclose(file) != 0)
        ok = false;
    if (!ok)
        *error = (toStdout ? std::string("standard output") : to) + ": " + strerror(errno);
    return ok;
}

bool ReadFirstLine(const std::string& from, std::string* line, std::string* error)
{
    std::string whole;
    if (!ReadBody(from, &whole, error))
        return false;
    // "abc\r\ndef" gives "abc"; an empty file gives an empty line and still succeeds.
    size_t end = whole.find_first_of("\r\n");
    *line = end == std::string::npos ? whole : whole.substr(0, end);
    return true;
}

bool FolderOfFileExists(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return true;
    std::string folder = path.substr(0, slash);
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':'))
        return true; /* the root of the current drive, or of a named one */
    DWORD attributes = GetFileAttributesW(WideFromUtf8(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
