/*
 * Zeroing memory that held credentials (a password, an authorization line,
 * a peer's answer that may quote one) before it is freed or reused, so the
 * secret does not linger in the heap. Platform-free.
 */
#ifndef ORVISTO_WIPE_H
#define ORVISTO_WIPE_H

#include <stddef.h>

#include "Orvisto.h"

/* Overwrites length bytes at block with zeros in a way the compiler may not
 * drop as a dead store before a free. A null block or zero length is allowed. */
void WipeBytes(void* block, size_t length);

/* Wipes and frees a buffer that may hold credentials (a masked copy, a
 * request with authorization lines); empties the record. */
void WipeAndFreeByteBuffer(ByteBuffer* buffer);

/* realloc for a block that may hold credentials: a new block of size bytes
 * with the first kept bytes of block copied over, the whole old block of
 * held bytes wiped and freed. Null on failure, block then unchanged. */
void* ResizeWipedBlock(void* block, size_t held, size_t kept, size_t size);

#endif
