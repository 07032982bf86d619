/*
 * Growing blocks as reserved pages. A block of ours is a private
 * reservation (its range) whose first bytes are a small header: a mark and
 * the address of the data that follows it. FreeByteBuffer tells such a block
 * from a heap block by that header, not by where the data starts: no heap
 * promises to put bookkeeping in front of a large block (some keep it
 * elsewhere and hand out whole reservations). A move reserves the next range
 * with a header of its own and releases the old one whole.
 */
#include "Common/BlockMemory.h"

#include <windows.h>

#include <string.h>

namespace {

/* What stands in front of a block's data. */
struct BlockHeader {
    unsigned char mark[16];
    const void* data; /* the data this header stands in front of */
};

const unsigned char BLOCK_MARK[16] = {'O', 'r', 'v', 'i', 's', 't', 'o', ' ',
                                      'g', 'r', 'o', 'w', 'i', 'n', 'g', 0};

/* The data starts this far into the reservation: the header, rounded up to
 * keep the data as aligned as a heap block's. */
const size_t HEADER_ROOM = 64;
static_assert(sizeof(BlockHeader) <= HEADER_ROOM, "the header fits its room");

size_t PageSize()
{
    static size_t page = 0;
    if (page == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize;
    }
    return page;
}

/* bytes from the reservation's start, rounded up to whole pages, at most limit. */
size_t RoundToPage(size_t bytes, size_t limit)
{
    const size_t page = PageSize();
    const size_t rounded = (bytes + page - 1) / page * page;
    return rounded < limit ? rounded : limit;
}

unsigned char* BaseOf(const void* data)
{
    return static_cast<unsigned char*>(const_cast<void*>(data)) - HEADER_ROOM;
}

/* A move copies this much at a time before it gives the pages behind back. */
const size_t MOVE_PIECE = 1u << 20;

/* Reserves a range for capacity bytes of data into block (its most and
 * moved are left to the caller): the header's page is committed now, and
 * the data's bytes in it count as committed from the start. */
int ReserveRange(GrowingBlock* block, size_t capacity)
{
    if (capacity == 0 || capacity > static_cast<size_t>(-1) - HEADER_ROOM)
        return 0;
    const size_t whole = capacity + HEADER_ROOM;
    unsigned char* base =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, whole, MEM_RESERVE, PAGE_NOACCESS));
    if (!base)
        return 0;
    const size_t first = RoundToPage(HEADER_ROOM, whole);
    if (!VirtualAlloc(base, first, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return 0;
    }
    BlockHeader* header = reinterpret_cast<BlockHeader*>(base);
    memcpy(header->mark, BLOCK_MARK, sizeof BLOCK_MARK);
    header->data = base + HEADER_ROOM;
    block->data = base + HEADER_ROOM;
    block->reserved = capacity;
    block->committed = first - HEADER_ROOM;
    return 1;
}

/* Commits up to upTo bytes (at most the range) where the block stands. */
int CommitInPlace(GrowingBlock* block, size_t upTo)
{
    if (upTo <= block->committed)
        return 1;
    const size_t whole = block->reserved + HEADER_ROOM;
    const size_t end = RoundToPage(HEADER_ROOM + upTo, whole);
    const size_t from = HEADER_ROOM + block->committed;
    if (!VirtualAlloc(BaseOf(block->data) + from, end - from, MEM_COMMIT, PAGE_READWRITE))
        return 0;
    block->committed = end - HEADER_ROOM;
    return 1;
}

/* Copies the first held bytes of block to to, giving back the pages behind
 * each piece as it goes: a body is held about once during its move, not
 * twice. (Released pages reach nobody unzeroed, so a body that may quote
 * credentials needs no wipe here.) */
void CopyGivingBack(const GrowingBlock* block, unsigned char* to, size_t held)
{
    unsigned char* base = BaseOf(block->data);
    const size_t page = PageSize();
    size_t copied = 0;
    size_t givenBack = 0; /* bytes from base */
    while (copied < held) {
        const size_t piece = held - copied < MOVE_PIECE ? held - copied : MOVE_PIECE;
        memcpy(to + copied, block->data + copied, piece);
        copied += piece;
        const size_t behind = (HEADER_ROOM + copied) / page * page;
        if (behind > givenBack) {
            VirtualFree(base + givenBack, behind - givenBack, MEM_DECOMMIT);
            givenBack = behind;
        }
    }
}

/* Moves the block to its next range with upTo bytes committed. */
int MoveBlock(GrowingBlock* block, size_t held, size_t upTo)
{
    GrowingBlock next;
    if (!ReserveRange(&next, NextGrowingRange(block->reserved, upTo, block->most)))
        return 0;
    if (!CommitInPlace(&next, upTo)) {
        VirtualFree(BaseOf(next.data), 0, MEM_RELEASE);
        return 0;
    }
    CopyGivingBack(block, next.data, held);
    VirtualFree(BaseOf(block->data), 0, MEM_RELEASE);
    next.most = block->most;
    next.moved = block->moved + held;
    *block = next;
    return 1;
}

} // namespace

int ReserveGrowingBlock(GrowingBlock* block, size_t first, size_t most)
{
    block->data = nullptr;
    block->most = 0;
    block->reserved = 0;
    block->committed = 0;
    block->moved = 0;
    if (!ReserveRange(block, first < most ? first : most))
        return 0;
    block->most = most;
    return 1;
}

int CommitGrowingBlock(GrowingBlock* block, size_t held, size_t upTo)
{
    if (!block->data || upTo > block->most)
        return 0;
    if (upTo > block->reserved)
        return MoveBlock(block, held, upTo);
    return CommitInPlace(block, upTo);
}

void TrimGrowingBlock(GrowingBlock* block, size_t used)
{
    if (!block->data)
        return;
    const size_t whole = block->reserved + HEADER_ROOM;
    const size_t keep = RoundToPage(HEADER_ROOM + (used ? used : 1), whole);
    const size_t end = HEADER_ROOM + block->committed;
    if (keep < end) {
        VirtualFree(BaseOf(block->data) + keep, end - keep, MEM_DECOMMIT);
        block->committed = keep - HEADER_ROOM;
    }
}

void ReleaseGrowingBlock(GrowingBlock* block)
{
    if (block->data)
        VirtualFree(BaseOf(block->data), 0, MEM_RELEASE);
    block->data = nullptr;
    block->most = 0;
    block->reserved = 0;
    block->committed = 0;
    block->moved = 0;
}

int IsGrowingBlock(const void* data)
{
    if (!data || reinterpret_cast<uintptr_t>(data) < HEADER_ROOM)
        return 0;
    const unsigned char* base = BaseOf(data);
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(base, &info, sizeof info) != sizeof info)
        return 0;
    if (info.AllocationBase != base || info.Type != MEM_PRIVATE || info.State != MEM_COMMIT)
        return 0;
    const BlockHeader* header = reinterpret_cast<const BlockHeader*>(base);
    return memcmp(header->mark, BLOCK_MARK, sizeof BLOCK_MARK) == 0 && header->data == data;
}

void ReleaseGrowingBlockAt(void* data)
{
    VirtualFree(BaseOf(data), 0, MEM_RELEASE);
}
