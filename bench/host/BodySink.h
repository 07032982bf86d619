/*
 * Where the comparison clients put a body: a block of memory or a file.
 *
 * A block of known length is one fresh allocation of exactly that length, so
 * that the first touch of its pages is paid as the library must pay it.
 * Without a length, the plain client reserves address space and commits it
 * as the bytes arrive (nothing is copied); the ordinary WinHTTP client
 * doubles a heap block. A file is written in whole pieces of WRITE_PIECE.
 */
#ifndef ORVISTO_BENCH_BODYSINK_H
#define ORVISTO_BENCH_BODYSINK_H

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace bench {

/* What one receive or one read asks for, and one write to a file. */
const size_t PIECE = 1 << 20;
const size_t WRITE_PIECE = PIECE;
/* Address space reserved for a body of unknown length; the largest chunked
 * body the benchmark fetches is far below it. */
const uint64_t RESERVE_LIMIT = uint64_t(4) << 30;
/* Commitment steps of the reserved block. */
const size_t COMMIT_STEP = 16 << 20;
/* First size of the doubling block. */
const size_t DOUBLING_FIRST = 64 << 10;

enum Growth { GROWTH_EXACT, GROWTH_RESERVE, GROWTH_DOUBLE };

struct MemoryBlock {
    Growth growth;
    char* data;
    uint64_t used;
    uint64_t capacity; /* bytes that may be written (committed, allocated) */
};

/* An exact block of length bytes (announced), or an empty growable one. */
inline bool OpenBlock(MemoryBlock* block, Growth growth, uint64_t length)
{
    block->growth = growth;
    block->used = 0;
    block->capacity = 0;
    block->data = nullptr;
    if (growth == GROWTH_EXACT) {
        if (length > SIZE_MAX)
            return false;
        block->data = static_cast<char*>(malloc(length ? size_t(length) : 1));
        block->capacity = length;
    } else if (growth == GROWTH_RESERVE) {
        block->data = static_cast<char*>(
            VirtualAlloc(nullptr, size_t(RESERVE_LIMIT), MEM_RESERVE, PAGE_NOACCESS));
    }
    return growth == GROWTH_DOUBLE || block->data;
}

/* Room for want more bytes; null when the block cannot hold them. */
inline char* BlockRoom(MemoryBlock* block, uint64_t want)
{
    const uint64_t needed = block->used + want;
    if (needed <= block->capacity)
        return block->data + block->used;
    if (block->growth == GROWTH_EXACT)
        return nullptr;
    if (block->growth == GROWTH_RESERVE) {
        uint64_t commit = (needed + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
        if (commit > RESERVE_LIMIT)
            return nullptr;
        if (!VirtualAlloc(block->data + block->capacity, size_t(commit - block->capacity),
                          MEM_COMMIT, PAGE_READWRITE))
            return nullptr;
        block->capacity = commit;
        return block->data + block->used;
    }
    uint64_t size = block->capacity ? block->capacity : DOUBLING_FIRST;
    while (size < needed)
        size *= 2;
    char* grown = static_cast<char*>(realloc(block->data, size_t(size)));
    if (!grown)
        return nullptr;
    block->data = grown;
    block->capacity = size;
    return block->data + block->used;
}

inline bool PutInBlock(MemoryBlock* block, const char* bytes, size_t length)
{
    char* room = BlockRoom(block, length);
    if (!room)
        return false;
    memcpy(room, bytes, length);
    block->used += length;
    return true;
}

inline void CloseBlock(MemoryBlock* block)
{
    if (block->growth == GROWTH_RESERVE) {
        if (block->data)
            VirtualFree(block->data, 0, MEM_RELEASE);
    } else {
        free(block->data);
    }
    block->data = nullptr;
}

/* A file written in WRITE_PIECE pieces through a staging buffer the caller
 * keeps warm. */
struct FileSink {
    HANDLE file;
    char* stage;
    size_t staged;
    uint64_t written;
};

inline bool OpenFileSink(FileSink* sink, const char* path, char* stage)
{
    sink->file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    sink->stage = stage;
    sink->staged = 0;
    sink->written = 0;
    return sink->file != INVALID_HANDLE_VALUE;
}

inline bool FlushStage(FileSink* sink)
{
    DWORD wrote = 0;
    if (sink->staged &&
        (!WriteFile(sink->file, sink->stage, DWORD(sink->staged), &wrote, nullptr) ||
         wrote != sink->staged))
        return false;
    sink->written += sink->staged;
    sink->staged = 0;
    return true;
}

inline bool PutInFile(FileSink* sink, const char* bytes, size_t length)
{
    while (length) {
        size_t take = WRITE_PIECE - sink->staged;
        if (take > length)
            take = length;
        memcpy(sink->stage + sink->staged, bytes, take);
        sink->staged += take;
        bytes += take;
        length -= take;
        if (sink->staged == WRITE_PIECE && !FlushStage(sink))
            return false;
    }
    return true;
}

inline bool CloseFileSink(FileSink* sink)
{
    const bool flushed = FlushStage(sink);
    return CloseHandle(sink->file) && flushed;
}

/* One of the two, as a receive loop sees it. */
struct BodySink {
    bool toFile;
    Growth growth; /* for a block of unknown length */
    MemoryBlock block;
    FileSink file;
};

/* length < 0: not announced. */
inline bool BeginBody(BodySink* sink, int64_t length)
{
    if (sink->toFile)
        return true;
    return length >= 0 ? OpenBlock(&sink->block, GROWTH_EXACT, uint64_t(length))
                       : OpenBlock(&sink->block, sink->growth, 0);
}

inline bool PutBody(BodySink* sink, const char* bytes, size_t length)
{
    return sink->toFile ? PutInFile(&sink->file, bytes, length)
                        : PutInBlock(&sink->block, bytes, length);
}

} // namespace bench

#endif
