/*
 * A block of address space committed as it fills: a body of unknown length
 * grows in it, and memory follows the bytes that arrived, not the size
 * reserved. The address space follows them too: a block reserves a first
 * range, and when the bytes pass it, moves once to a range some times
 * larger, so that a held body never keeps more than a few times its size in
 * reservation (the system keeps bookkeeping for every reserved page, and
 * Wine never gives back the part of it that a reservation once touched).
 * Such a block can be handed to a host as a ByteBuffer; FreeByteBuffer
 * tells it from a heap block. Platform-free header: Windows reserves and
 * commits pages (BlockMemoryWin.cpp); elsewhere the C heap stands in
 * (BlockMemoryPosix.cpp), which commits lazily anyway, so that the sanitizer
 * and fuzzing builds run the same code above it, ranges and moves counted
 * the same way.
 */
#ifndef ORVISTO_BLOCKMEMORY_H
#define ORVISTO_BLOCKMEMORY_H

#include <stddef.h>

struct GrowingBlock {
    unsigned char* data; /* null until the first commit */
    size_t most;         /* most bytes the block can ever hold */
    size_t reserved;     /* bytes it can hold where it stands; more move it */
    size_t committed;    /* bytes usable now */
    size_t moved;        /* bytes its moves copied, all told */
};

/* A move takes the block to a range this many times the one it leaves. The
 * moves of a body copy less than GROWING_RANGE_FACTOR / (GROWING_RANGE_FACTOR
 * - 1) times its bytes in all, and a body is held in at most this many
 * times its bytes of address space (or its first range). */
enum { GROWING_RANGE_FACTOR = 16 };

/* The range a block of reserved bytes moves to when need bytes pass them:
 * GROWING_RANGE_FACTOR times as large, at least need, at most most. */
size_t NextGrowingRange(size_t reserved, size_t need, size_t most);

/* Prepares block for at most most bytes, in a first range of first bytes
 * (at most most); nothing of the data is committed yet. 1, or 0 when the
 * address space cannot be had. */
int ReserveGrowingBlock(GrowingBlock* block, size_t first, size_t most);

/* Makes at least upTo bytes usable, keeping the first held bytes: beyond
 * the range it moves once to NextGrowingRange, data changing. 1, or 0 when
 * upTo passes most or memory runs out (the block is unchanged). */
int CommitGrowingBlock(GrowingBlock* block, size_t held, size_t upTo);

/* Gives back what is committed beyond the first used bytes, once the block
 * is filled for good. */
void TrimGrowingBlock(GrowingBlock* block, size_t used);

/* Frees the block (if any) and empties the record. */
void ReleaseGrowingBlock(GrowingBlock* block);

/* 1 when data is the start of a growing block, which only
 * ReleaseGrowingBlockAt may free. */
int IsGrowingBlock(const void* data);

/* Frees the growing block that starts at data (IsGrowingBlock said 1): a
 * host's buffer carries only its start, not the record. */
void ReleaseGrowingBlockAt(void* data);

#endif
