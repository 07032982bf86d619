/*
 * Writing a downloaded body to a file. The declarations are platform-free,
 * so that the response judge that calls them builds everywhere; the writing
 * itself is FileWriterWin.cpp.
 *
 * The body goes to a temporary file beside the target, named so that no
 * other thread or process can pick the same name, and replaces the target
 * only once every byte is written: a failed download leaves an existing
 * target as it was and no temporary file behind. The temporary name is
 * short, and takes the system's long form where even that would not fit a
 * path, so that every target a host could create itself can be written.
 */
#ifndef ORVISTO_FILEWRITER_H
#define ORVISTO_FILEWRITER_H

#include <stddef.h>
#include <stdint.h>

struct BodyFile {
    const char* target;
    wchar_t* wideTarget; /* target as the system reads it; null until the first byte */
    wchar_t* tempPath;   /* null until the first byte */
    void* handle;        /* INVALID_HANDLE_VALUE until opened */
    char* staging;       /* bytes not yet written */
    size_t staged;
    int failed;   /* a write failed: the rest is dropped */
    int noMemory; /* and that for want of memory, not of the file */
};

/* Prepares writing to target; nothing is created before the first byte. */
void StartBodyFile(BodyFile* file, const char* target);

/* A BodySinkWrite: stages count bytes and writes them in large pieces.
 * Always 1: a failure is remembered (BodyFileFailed) and the download goes
 * on, so that what the caller is told depends on the answer first, as when
 * the whole body was written at the end. */
int WriteBodyFile(void* file, const char* data, size_t count);

/* 1 when a write failed or the temporary file could not be created; *noMemory
 * tells whether memory for the writing was what ran out. */
int BodyFileFailed(const BodyFile* file, int* noMemory);

/* Writes what is staged and puts the file in the target's place. 1, or 0
 * (the temporary file is deleted). */
int FinishBodyFile(BodyFile* file);

/* Deletes the temporary file, if any, and frees the record. */
void AbandonBodyFile(BodyFile* file);

/* Replaces path with length bytes, the same way. 1 when all were written,
 * else 0 (*noMemory: for want of memory); a file that exists at path before
 * is then left as it was. */
int WriteBufferToFile(const char* path, const unsigned char* data, uint32_t length, int* noMemory);

#endif
