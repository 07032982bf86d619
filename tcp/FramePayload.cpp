#include "tcp/FramePayload.h"

#include <stdlib.h>

#include "Common/ByteBuffer.h"

namespace {

/* The announced length is not trusted with memory: the block starts at no
 * more than this and doubles as the payload arrives, so a peer that announces
 * 4 GiB and then sends a few bytes costs a few bytes, not 4 GiB. A fuzzing
 * build sets it small, so that small inputs reach the growth. */
#ifdef ORVISTO_FRAME_FIRST_BLOCK
const uint32_t FRAME_FIRST_BLOCK = ORVISTO_FRAME_FIRST_BLOCK;
#else
const uint32_t FRAME_FIRST_BLOCK = 1u << 20;
#endif

} // namespace

uint32_t ReadFrameLength(const unsigned char field[FRAME_LENGTH_SIZE])
{
    return static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
           static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
}

int StartFramePayload(FramePayload* payload, uint32_t length)
{
    const uint32_t capacity = length < FRAME_FIRST_BLOCK ? length : FRAME_FIRST_BLOCK;
    ByteBuffer block = {0, nullptr};
    payload->data = nullptr;
    payload->length = length;
    payload->held = 0;
    payload->capacity = 0;
    if (!AllocateByteBuffer(&block, capacity))
        return 0;
    payload->data = block.data;
    payload->capacity = capacity;
    return 1;
}

int FramePayloadComplete(const FramePayload* payload)
{
    return payload->held >= payload->length;
}

int ReserveFrameSpace(FramePayload* payload, unsigned char** space, uint32_t* room)
{
    if (payload->held == payload->capacity) {
        const uint32_t capacity = payload->capacity;
        const uint32_t length = payload->length;
        const uint32_t grown = capacity > length / 2 ? length : capacity * 2;
        void* bigger = realloc(payload->data, grown);
        if (!bigger) {
            EndFramePayload(payload);
            return 0;
        }
        payload->data = static_cast<unsigned char*>(bigger);
        payload->capacity = grown;
    }
    *space = payload->data + payload->held;
    *room = payload->capacity - payload->held;
    return 1;
}

void AddFrameBytes(FramePayload* payload, uint32_t count)
{
    payload->held += count;
}

void TakeFramePayload(FramePayload* payload, ByteBuffer* buffer)
{
    buffer->data = payload->data;
    buffer->length = payload->length;
    payload->data = nullptr;
    payload->held = 0;
    payload->capacity = 0;
}

void EndFramePayload(FramePayload* payload)
{
    free(payload->data);
    payload->data = nullptr;
    payload->held = 0;
    payload->capacity = 0;
}
