#include "ToolIo.h"

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

namespace {

const size_t READ_STEP = 1 << 16;
const uint64_t BODY_LIMIT = UINT32_MAX; /* a ByteBuffer's length */

FILE* toolOut = nullptr;

bool ReadStream(FILE* stream, const std::string& name, std::string* body, std::string* error)
{
    char step[READ_STEP];
    size_t got;
    while ((got = fread(step, 1, sizeof step, stream)) > 0) {
        if (body->size() + got > BODY_LIMIT) {
            *error = name + ": longer than 4294967295 bytes";
            return false;
        }
        body->append(step, got);
    }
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
    fflush(stdout);
    int kept = _dup(_fileno(stdout));
    FILE* out = kept >= 0 ? _fdopen(kept, "wb") : nullptr;
    if (!out)
        return; /* nothing to separate from: the tool writes to stdout */
    _setmode(kept, _O_BINARY);
    toolOut = out;
    _dup2(_fileno(stderr), _fileno(stdout));
    _setmode(_fileno(stdout), _O_BINARY);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}

FILE* ToolOut()
{
    return toolOut ? toolOut : stdout;
}

bool IsTerminal(FILE* stream)
{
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
    FILE* file = fopen(from.c_str(), "rb");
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
    FILE* file = toStdout ? ToolOut() : fopen(to.c_str(), "wb");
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
    DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
