/* Heap blocks that cross the host boundary. Platform-free. */
#ifndef ORVISTO_BYTEBUFFER_H
#define ORVISTO_BYTEBUFFER_H

#include "Orvisto.h"

/* Gives buffer a new block of length bytes (a valid block even for 0).
 * Returns 1, or 0 when memory runs out. Never frees what buffer held. */
int AllocateByteBuffer(ByteBuffer* buffer, uint32_t length);

/* 1 when buffer can be read as a body: it exists, and a non-zero length comes
 * with its bytes. A length without bytes would be read through a null
 * pointer. */
int IsReadableBuffer(const ByteBuffer* buffer);

/* Frees a non-null block and empties the buffer; a null block changes nothing. */
void FreeByteBuffer(ByteBuffer* buffer);

#endif
