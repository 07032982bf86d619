/* The receiving side of a length-prefixed frame, without the socket: reading
 * the 32-bit length field and holding the payload in memory that grows with
 * the bytes that arrive rather than with the length announced. Platform-free. */
#ifndef ORVISTO_FRAMEPAYLOAD_H
#define ORVISTO_FRAMEPAYLOAD_H

#include <stdint.h>

#include "Orvisto.h"

/* The frame's length field: the payload length, 32 bits little-endian. */
enum { FRAME_LENGTH_SIZE = 4 };

/* The payload length that a frame's length field announces. */
uint32_t ReadFrameLength(const unsigned char field[FRAME_LENGTH_SIZE]);

struct FramePayload {
    unsigned char* data;
    uint32_t length;   /* announced */
    uint32_t held;     /* bytes received so far */
    uint32_t capacity; /* bytes data can hold */
};

/* Takes the first block for a payload of length bytes. 1, or 0 when memory
 * runs out (nothing is then held). */
int StartFramePayload(FramePayload* payload, uint32_t length);

/* 1 when every announced byte has been received. */
int FramePayloadComplete(const FramePayload* payload);

/* Gives the space the next bytes go to: the rest of the block, grown first
 * when it is full. The caller fills all of it, then calls AddFrameBytes.
 * 1, or 0 when memory runs out (the payload is then released). Call only
 * while the payload is not complete. */
int ReserveFrameSpace(FramePayload* payload, unsigned char** space, uint32_t* room);

/* Counts count bytes written into the space from ReserveFrameSpace. */
void AddFrameBytes(FramePayload* payload, uint32_t count);

/* Hands the payload over as a buffer of the announced length; the payload
 * holds nothing afterwards. */
void TakeFramePayload(FramePayload* payload, ByteBuffer* buffer);

/* Releases whatever the payload holds. */
void EndFramePayload(FramePayload* payload);

#endif
