/*
 * Writing a downloaded body to a file. The file is written through to the
 * disk, so that a file that exists after a success holds the whole body.
 */
#include "FileWriter.h"

#include <windows.h>

int WriteBufferToFile(const char* path, const unsigned char* data, uint32_t length)
{
    if (!path || (!data && length))
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, data, length, &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != length) {
        /* A short file would pass for a whole download. */
        DeleteFileA(path);
        return 0;
    }
    return 1;
}
