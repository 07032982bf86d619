/*
 * Growing blocks as reserved pages. A block of ours is the whole of a private
 * reservation and its pointer is the reservation's base; a heap block never
 * is, because every heap puts its own header in front of the bytes it hands
 * out. That is how FreeByteBuffer tells the two apart.
 */
#include "Common/BlockMemory.h"

#include <windows.h>

int ReserveGrowingBlock(GrowingBlock* block, size_t most)
{
    block->data = nullptr;
    block->reserved = 0;
    block->committed = 0;
    if (most == 0)
        return 0;
    void* base = VirtualAlloc(nullptr, most, MEM_RESERVE, PAGE_NOACCESS);
    if (!base)
        return 0;
    block->data = static_cast<unsigned char*>(base);
    block->reserved = most;
    return 1;
}

namespace {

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

size_t RoundToPage(size_t bytes, size_t limit)
{
    const size_t page = PageSize();
    const size_t rounded = (bytes + page - 1) / page * page;
    return rounded < limit ? rounded : limit;
}
} // namespace

int CommitGrowingBlock(GrowingBlock* block, size_t upTo)
{
    if (!block->data || upTo > block->reserved)
        return 0;
    if (upTo <= block->committed)
        return 1;
    const size_t end = RoundToPage(upTo, block->reserved);
    if (!VirtualAlloc(block->data + block->committed, end - block->committed, MEM_COMMIT,
                      PAGE_READWRITE))
        return 0;
    block->committed = end;
    return 1;
}

void TrimGrowingBlock(GrowingBlock* block, size_t used)
{
    if (!block->data)
        return;
    const size_t keep = RoundToPage(used ? used : 1, block->reserved);
    if (keep < block->committed) {
        VirtualFree(block->data + keep, block->committed - keep, MEM_DECOMMIT);
        block->committed = keep;
    }
}

void ReleaseGrowingBlock(GrowingBlock* block)
{
    if (block->data)
        VirtualFree(block->data, 0, MEM_RELEASE);
    block->data = nullptr;
    block->reserved = 0;
    block->committed = 0;
}

int IsGrowingBlock(const void* data)
{
    MEMORY_BASIC_INFORMATION info;
    if (!data || VirtualQuery(data, &info, sizeof info) != sizeof info)
        return 0;
    return info.AllocationBase == data && info.Type == MEM_PRIVATE;
}

void ReleaseGrowingBlockAt(void* data)
{
    VirtualFree(data, 0, MEM_RELEASE);
}
