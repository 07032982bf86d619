/*
 * Writing a downloaded body to a file. The file is written through to the
 * disk, so that a target that was replaced holds the whole body.
 */
#include "http/FileWriter.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

/* Bytes gathered before one write: large writes keep the calls few, and the
 * staging block stays small whatever the body's size. */
const size_t FILE_PIECE = 1u << 20;

/* The temporary file's name in the target's folder, short whatever the
 * target's name: the process and a counter of its own make it unique. */
const wchar_t TEMP_NAME_FORMAT[] = L"~orvisto.%lu.%ld.part";
const size_t TEMP_NAME_MAX = 40;

/* The system's long form of a path, which MAX_PATH does not limit: a drive
 * path takes the first prefix, a share (two backslashes, server, share) the
 * second in place of its two backslashes. A path in the long form, or in the
 * device form, needs nothing. */
const wchar_t LONG_PREFIX[] = L"\\\\?\\";
const wchar_t LONG_SHARE_PREFIX[] = L"\\\\?\\UNC\\";
const wchar_t DEVICE_PREFIX[] = L"\\\\.\\";

/* Another download replacing the same target at the same moment holds it
 * for an instant (the system opens the old target to check it before the
 * rename): such a refusal is tried again this many times, this far apart. */
const int REPLACE_TRIES = 20;
const DWORD REPLACE_PAUSE_MS = 10;

/* Tells apart the temporary files of this process. */
volatile LONG g_tempCounter;

void FreeRecord(BodyFile* file)
{
    free(file->wideTarget);
    free(file->tempPath);
    free(file->staging);
    file->wideTarget = nullptr;
    file->tempPath = nullptr;
    file->staging = nullptr;
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

/* The target as the system's A functions read a file name, in UTF-16; null
 * when memory runs out. */
wchar_t* WideName(const char* text)
{
    const UINT page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int length = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * (length > 0 ? length : 1)));
    if (wide && (length <= 0 || !MultiByteToWideChar(page, 0, text, -1, wide, length)))
        wide[0] = 0; /* no name: the system refuses it */
    return wide;
}

/* path in the long form, from the heap (path is freed); null when memory
 * runs out. */
wchar_t* LongForm(wchar_t* path)
{
    const bool share = StartsWith(path, L"\\\\");
    const wchar_t* prefix = share ? LONG_SHARE_PREFIX : LONG_PREFIX;
    const wchar_t* rest = share ? path + 2 : path;
    const size_t lead = wcslen(prefix);
    const size_t size = lead + wcslen(rest) + 1;
    wchar_t* longer = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * size));
    if (longer) {
        wmemcpy(longer, prefix, lead);
        wmemcpy(longer + lead, rest, size - lead);
    }
    free(path);
    return longer;
}

/* The temporary file's path: its short name in the folder of the target's
 * full path, in the long form when even that reaches MAX_PATH. Null when
 * the target names no file in a folder, or memory runs out (noMemory). */
wchar_t* TempPathFor(BodyFile* file, const wchar_t* target)
{
    const DWORD size = GetFullPathNameW(target, 0, nullptr, nullptr);
    if (size == 0)
        return nullptr;
    const size_t room = size + TEMP_NAME_MAX;
    wchar_t* path = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * room));
    if (!path) {
        file->noMemory = 1;
        return nullptr;
    }
    const DWORD length = GetFullPathNameW(target, size, path, nullptr);
    wchar_t* slash = length > 0 && length < size ? wcsrchr(path, L'\\') : nullptr;
    if (!slash) {
        free(path);
        return nullptr;
    }
    const size_t left = room - static_cast<size_t>(slash + 1 - path);
    swprintf(slash + 1, left, TEMP_NAME_FORMAT, static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<long>(InterlockedIncrement(&g_tempCounter)));
    if (wcslen(path) < MAX_PATH || StartsWith(path, LONG_PREFIX) || StartsWith(path, DEVICE_PREFIX))
        return path;
    wchar_t* longer = LongForm(path);
    if (!longer)
        file->noMemory = 1;
    return longer;
}

/* Names the target and the temporary file. The target stays as the host
 * gave it, so that the system judges it as it judges the host's own names
 * (its length among them). */
bool NameFiles(BodyFile* file)
{
    file->wideTarget = WideName(file->target);
    if (!file->wideTarget) {
        file->noMemory = 1;
        return false;
    }
    file->tempPath = TempPathFor(file, file->wideTarget);
    return file->tempPath != nullptr;
}

bool Open(BodyFile* file, bool staged)
{
    file->staging = staged ? static_cast<char*>(malloc(FILE_PIECE)) : nullptr;
    if (staged && !file->staging)
        file->noMemory = 1;
    if (file->noMemory || !NameFiles(file)) {
        FreeRecord(file); /* nothing was created: nothing to delete */
        return false;
    }
    HANDLE handle = CreateFileW(file->tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FreeRecord(file); /* nothing was created: nothing to delete */
        return false;
    }
    file->handle = handle;
    return true;
}

bool WriteAll(HANDLE handle, const char* data, size_t count)
{
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(count < FILE_PIECE ? count : FILE_PIECE);
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, nullptr) || written != piece)
            return false;
        data += piece;
        count -= piece;
    }
    return true;
}

bool Flush(BodyFile* file)
{
    const bool wrote = WriteAll(file->handle, file->staging, file->staged);
    file->staged = 0;
    return wrote;
}

void Close(BodyFile* file)
{
    if (file->handle != INVALID_HANDLE_VALUE)
        CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}

bool Replace(const wchar_t* from, const wchar_t* to)
{
    for (int attempt = 1;; attempt++) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (attempt == REPLACE_TRIES ||
            (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        Sleep(REPLACE_PAUSE_MS);
    }
}

} // namespace

void StartBodyFile(BodyFile* file, const char* target)
{
    memset(file, 0, sizeof *file);
    file->target = target;
    file->handle = INVALID_HANDLE_VALUE;
}

int WriteBodyFile(void* context, const char* data, size_t count)
{
    BodyFile* file = static_cast<BodyFile*>(context);
    if (file->failed || count == 0)
        return 1;
    if (file->handle == INVALID_HANDLE_VALUE && !Open(file, true)) {
        file->failed = 1;
        return 1;
    }
    while (count > 0) {
        size_t take = FILE_PIECE - file->staged;
        if (take > count)
            take = count;
        memcpy(file->staging + file->staged, data, take);
        file->staged += take;
        data += take;
        count -= take;
        if (file->staged == FILE_PIECE && !Flush(file)) {
            file->failed = 1;
            return 1;
        }
    }
    return 1;
}

int BodyFileFailed(const BodyFile* file, int* noMemory)
{
    *noMemory = file->noMemory;
    return file->failed;
}

int FinishBodyFile(BodyFile* file)
{
    if (file->failed || file->handle == INVALID_HANDLE_VALUE || !Flush(file)) {
        AbandonBodyFile(file);
        return 0;
    }
    Close(file);
    if (!Replace(file->tempPath, file->wideTarget)) {
        AbandonBodyFile(file);
        return 0;
    }
    FreeRecord(file);
    return 1;
}

void AbandonBodyFile(BodyFile* file)
{
    Close(file);
    if (file->tempPath)
        DeleteFileW(file->tempPath);
    FreeRecord(file);
}

int WriteBufferToFile(const char* path, const unsigned char* data, uint32_t length, int* noMemory)
{
    *noMemory = 0;
    if (!path || (!data && length))
        return 0;
    BodyFile file;
    StartBodyFile(&file, path);
    /* The buffer is written as it is: no staging needed. */
    if (!Open(&file, false)) {
        *noMemory = file.noMemory;
        FreeRecord(&file);
        return 0;
    }
    if (!WriteAll(static_cast<HANDLE>(file.handle), reinterpret_cast<const char*>(data), length))
        file.failed = 1;
    return FinishBodyFile(&file);
}
