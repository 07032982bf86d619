/*
 * Writing a downloaded body to a file. The file is written through to the
 * disk, so that a target that was replaced holds the whole body.
 */
#include "http/FileWriter.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Bytes gathered before one write: large writes keep the calls few, and the
 * staging block stays small whatever the body's size. */
const size_t FILE_PIECE = 1u << 20;

/* Room for the suffix ".<process>.<thread>.<counter>.part". */
const size_t TEMP_SUFFIX_MAX = 64;

/* Another download replacing the same target at the same moment holds it
 * for an instant (the system opens the old target to check it before the
 * rename): such a refusal is tried again this many times, this far apart. */
const int REPLACE_TRIES = 20;
const DWORD REPLACE_PAUSE_MS = 10;

/* Tells apart the temporary files one thread makes for the same target. */
volatile LONG g_tempCounter;

char* TempPathFor(const char* target)
{
    const size_t length = strlen(target);
    char* path = static_cast<char*>(malloc(length + TEMP_SUFFIX_MAX));
    if (!path)
        return nullptr;
    snprintf(path, length + TEMP_SUFFIX_MAX, "%s.%lu.%lu.%ld.part", target,
             static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<unsigned long>(GetCurrentThreadId()),
             static_cast<long>(InterlockedIncrement(&g_tempCounter)));
    return path;
}

bool Open(BodyFile* file, bool staged)
{
    file->tempPath = TempPathFor(file->target);
    file->staging = staged ? static_cast<char*>(malloc(FILE_PIECE)) : nullptr;
    if (!file->tempPath || (staged && !file->staging)) {
        file->noMemory = 1;
        free(file->tempPath);
        file->tempPath = nullptr; /* nothing was created: nothing to delete */
        return false;
    }
    HANDLE handle = CreateFileA(file->tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        free(file->tempPath); /* nothing was created: nothing to delete */
        file->tempPath = nullptr;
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

bool Replace(const char* from, const char* to)
{
    for (int attempt = 1;; attempt++) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (attempt == REPLACE_TRIES ||
            (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        Sleep(REPLACE_PAUSE_MS);
    }
}

void FreeRecord(BodyFile* file)
{
    free(file->tempPath);
    free(file->staging);
    file->tempPath = nullptr;
    file->staging = nullptr;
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
    if (!Replace(file->tempPath, file->target)) {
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
        DeleteFileA(file->tempPath);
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
