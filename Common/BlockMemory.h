/*
 * A block of address space reserved whole and committed as it fills: a body
 * of unknown length grows in it without ever being copied, and memory
 * follows the bytes that arrived, not the size reserved. Such a block can be
 * handed to a host as a ByteBuffer; FreeByteBuffer tells it from a heap
 * block. Platform-free header: Windows reserves and commits pages
 * (BlockMemoryWin.cpp); elsewhere the C heap stands in (BlockMemoryPosix.cpp),
 * which commits lazily anyway, so that the sanitizer and fuzzing builds run
 * the same code above it.
 */
#ifndef ORVISTO_BLOCKMEMORY_H
#define ORVISTO_BLOCKMEMORY_H

#include <stddef.h>

struct GrowingBlock {
    unsigned char* data; /* null until the first commit */
    size_t reserved;     /* most bytes the block can ever hold */
    size_t committed;    /* bytes usable now */
};

/* Prepares block for at most most bytes; nothing is committed yet. 1, or 0
 * when the address space cannot be had. */
int ReserveGrowingBlock(GrowingBlock* block, size_t most);

/* Makes at least upTo bytes usable, keeping the bytes held. 1, or 0 when
 * upTo passes the reservation or memory runs out (the block is unchanged). */
int CommitGrowingBlock(GrowingBlock* block, size_t upTo);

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
