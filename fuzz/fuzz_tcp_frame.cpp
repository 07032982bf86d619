/*
 * The receiving side of a TCP frame against a peer that sends what the input
 * holds and then closes. The first four bytes are the length field, the
 * fifth seeds how many bytes each receive finds waiting; the rest is what the
 * peer sends. The payload must come out whole when enough arrived, and the
 * memory held must follow the bytes received, not the length announced: at
 * most the first block, or twice what has arrived.
 */
#include <stdint.h>
#include <string.h>

#include "FuzzCheck.h"
#include "tcp/FramePayload.h"

namespace {

/* The first block of the fuzzing build (see cmake/Fuzz.cmake). */
const uint32_t FIRST_BLOCK = ORVISTO_FUZZ_FIRST_BLOCK;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < FRAME_LENGTH_SIZE + 1)
        return 0;
    const uint32_t length = ReadFrameLength(input);
    FUZZ_CHECK(memcmp(&length, input, 4) == 0); /* little-endian, as on x86-64 */
    uint32_t state = input[4] | 1u;
    const uint8_t* sent = input + FRAME_LENGTH_SIZE + 1;
    const size_t sentLength = size - FRAME_LENGTH_SIZE - 1;

    FramePayload payload;
    FUZZ_CHECK(StartFramePayload(&payload, length));
    FUZZ_CHECK(payload.data && payload.held == 0 && payload.length == length);
    FUZZ_CHECK(payload.capacity == (length < FIRST_BLOCK ? length : FIRST_BLOCK));
    size_t offered = 0;
    bool closed = false;
    while (!FramePayloadComplete(&payload)) {
        unsigned char* space = nullptr;
        uint32_t room = 0;
        FUZZ_CHECK(ReserveFrameSpace(&payload, &space, &room));
        FUZZ_CHECK(room > 0 && space == payload.data + payload.held &&
                   room == payload.capacity - payload.held);
        const uint64_t bound =
            payload.held * 2ull > FIRST_BLOCK ? payload.held * 2ull : FIRST_BLOCK;
        FUZZ_CHECK(payload.capacity <= length && payload.capacity <= bound);
        /* The transport fills the whole room, a piece at a time; a peer that
         * closes first fails the receive. */
        uint32_t filled = 0;
        while (filled < room && offered < sentLength) {
            state = state * 1103515245u + 12345u;
            size_t piece = 1 + (state >> 16) % 97;
            if (piece > room - filled)
                piece = room - filled;
            if (piece > sentLength - offered)
                piece = sentLength - offered;
            memcpy(space + filled, sent + offered, piece);
            filled += uint32_t(piece);
            offered += piece;
        }
        if (filled < room) {
            closed = true;
            break;
        }
        AddFrameBytes(&payload, room);
    }
    if (closed) {
        FUZZ_CHECK(sentLength < length);
        EndFramePayload(&payload);
        FUZZ_CHECK(!payload.data);
        return 0;
    }
    FUZZ_CHECK(sentLength >= length && payload.held == length);
    ByteBuffer response = {0, nullptr};
    TakeFramePayload(&payload, &response);
    FUZZ_CHECK(response.data && response.length == length && !payload.data);
    FUZZ_CHECK(memcmp(response.data, sent, length) == 0);
    free(response.data);
    EndFramePayload(&payload);
    return 0;
}
