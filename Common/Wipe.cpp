#include "Common/Wipe.h"

#include <stdlib.h>
#include <string.h>

#include "Common/ByteBuffer.h"

void WipeBytes(void* block, size_t length)
{
    /* memset called through a pointer the compiler cannot see through: the
     * zeros stay even when the block is freed right after, at memset's
     * speed for a large body. */
    static void* (*const volatile wipe)(void*, int, size_t) = memset;
    if (block && length)
        wipe(block, 0, length);
}

void WipeAndFreeByteBuffer(ByteBuffer* buffer)
{
    WipeBytes(buffer->data, buffer->length);
    FreeByteBuffer(buffer);
}

void* ResizeWipedBlock(void* block, size_t held, size_t kept, size_t size)
{
    void* larger = malloc(size ? size : 1);
    if (!larger)
        return nullptr;
    if (block && kept)
        memcpy(larger, block, kept < size ? kept : size);
    WipeBytes(block, held);
    free(block);
    return larger;
}
