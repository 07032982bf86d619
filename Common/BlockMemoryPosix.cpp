/*
 * Growing blocks on the C heap, for the builds that do not run on Windows:
 * realloc stands in for committing pages (Linux commits lazily, and moves the
 * pages of a large block rather than copying them), and a range is only
 * counted, so that the record reads as the Windows block's does. Such a
 * block is a heap block like any other, so free releases it.
 */
#include "Common/BlockMemory.h"

#include <stdlib.h>

int ReserveGrowingBlock(GrowingBlock* block, size_t first, size_t most)
{
    block->data = nullptr;
    block->most = most;
    block->reserved = first < most ? first : most;
    block->committed = 0;
    block->moved = 0;
    return most > 0;
}

int CommitGrowingBlock(GrowingBlock* block, size_t held, size_t upTo)
{
    if (upTo > block->most)
        return 0;
    if (upTo <= block->committed && block->data)
        return 1;
    void* grown = realloc(block->data, upTo ? upTo : 1);
    if (!grown)
        return 0;
    block->data = static_cast<unsigned char*>(grown);
    block->committed = upTo;
    if (upTo > block->reserved) {
        /* What the Windows block copies when it moves. */
        block->reserved = NextGrowingRange(block->reserved, upTo, block->most);
        block->moved += held;
    }
    return 1;
}

void TrimGrowingBlock(GrowingBlock* block, size_t used)
{
    if (!block->data || used >= block->committed)
        return;
    void* shrunk = realloc(block->data, used ? used : 1);
    if (shrunk) {
        block->data = static_cast<unsigned char*>(shrunk);
        block->committed = used;
    }
}

void ReleaseGrowingBlock(GrowingBlock* block)
{
    free(block->data);
    block->data = nullptr;
    block->most = 0;
    block->reserved = 0;
    block->committed = 0;
    block->moved = 0;
}

int IsGrowingBlock(const void*)
{
    return 0;
}

void ReleaseGrowingBlockAt(void* data)
{
    free(data);
}
