#include "Common/ByteBuffer.h"

#include <stdlib.h>

#include "Common/BlockMemory.h"

int AllocateByteBuffer(ByteBuffer* buffer, uint32_t length)
{
    /* malloc(0) may give null; one byte keeps "empty but valid" distinct
     * from "no block". */
    unsigned char* block = static_cast<unsigned char*>(malloc(length ? length : 1));
    if (!block)
        return 0;
    buffer->data = block;
    buffer->length = length;
    return 1;
}

void FreeByteBuffer(ByteBuffer* buffer)
{
    if (!buffer->data)
        return;
    /* A body may have been handed over in a growing block of its own. */
    if (IsGrowingBlock(buffer->data))
        ReleaseGrowingBlockAt(buffer->data);
    else
        free(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
}

int IsReadableBuffer(const ByteBuffer* buffer)
{
    return buffer && (buffer->length == 0 || buffer->data);
}
