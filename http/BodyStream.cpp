/*
 * A 2xx body decoded as it arrives.
 *
 * A chunked body goes through the chunk decoder (ChunkDecoder.h) piece by
 * piece, decoded where it came in and handed on from there, never moved.
 * What the decoder leaves unread at a piece's end (a part of a size line, or
 * a CR) waits in a buffer of CHUNK_LINE_MAX bytes and is decoded again with
 * the next bytes behind it, so the decoder sees the bytes the assembly would
 * hand it.
 */
#include "http/BodyStream.h"

#include <stdlib.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/Wipe.h"

void SetUpDivertedBody(const ResponseAssembly* assembly, int32_t toMemory, BodySetup* setup)
{
    memset(setup, 0, sizeof *setup);
    int32_t framing = FRAMING_CLOSE;
    int64_t announced = 0;
    const char* first = nullptr;
    int32_t count = 0;
    DivertedBody(assembly, &framing, &announced, &first, &count);
    const int64_t head = assembly->headLength;
    const int64_t most =
        toMemory ? static_cast<int64_t>(RESPONSE_MAX_CAPACITY) - head : RESPONSE_FILE_BODY_MAX;
    setup->framing = framing;
    setup->announced = announced;
    setup->wipe = assembly->wipeOnMove;
    setup->decodedMax = most;
    if (framing == FRAMING_LENGTH) {
        /* A receive may bring what its room allowed, as the assembly's block
         * would have taken it: bytes past the length in the first block stay
         * part of the body. */
        const int64_t room = static_cast<int64_t>(assembly->capacity) - head;
        setup->rawLimit = room > announced ? room : announced;
    } else {
        /* Chunk framing costs no memory: only the decoded bytes count. */
        setup->rawLimit = framing == FRAMING_CHUNKED ? RESPONSE_FILE_BODY_MAX : most;
    }
    setup->toMemory = toMemory;
}

int StartBodyStream(BodyStream* stream, const BodySetup* setup)
{
    memset(stream, 0, sizeof *stream);
    stream->setup = *setup;
    /* Trailer lines are dropped: a body has no place for them. */
    if (setup->framing == FRAMING_CHUNKED)
        StartChunkDecoder(&stream->chunks, setup->decodedMax, 0);
    return 1;
}

namespace {

/* The commitment for a body that needs need bytes: twice what is held, at
 * least the growth floor, never past the block's range while need fits in
 * it (nor past its most); the same bound the assembly's block keeps, so
 * nothing is committed on the peer's word. */
size_t NextCommit(const GrowingBlock& block, size_t held, size_t need)
{
    size_t next = held * 2;
    if (next < static_cast<size_t>(RESPONSE_GROWTH_FLOOR))
        next = RESPONSE_GROWTH_FLOOR;
    if (next < need)
        next = need;
    const size_t limit = need <= block.reserved ? block.reserved : block.most;
    return next < limit ? next : limit;
}

/* Reserves the block of a body in memory that needs need bytes. A
 * Content-Length body has all the bytes a receive may bring at once; a
 * chunked or close-ended one may decode to the most its setup allows, and
 * starts in a range of the growth floor (or need), so that a body held for
 * long keeps address space in proportion to its bytes. */
int ReserveBodyBlock(BodyStream* stream, size_t need)
{
    const BodySetup& setup = stream->setup;
    if (setup.framing == FRAMING_LENGTH)
        return ReserveGrowingBlock(&stream->block, static_cast<size_t>(setup.rawLimit),
                                   static_cast<size_t>(setup.rawLimit));
    const size_t floor = RESPONSE_GROWTH_FLOOR;
    return ReserveGrowingBlock(&stream->block, need > floor ? need : floor,
                               static_cast<size_t>(setup.decodedMax));
}

/* Keeps count decoded bytes in memory: in the prefix while the body is
 * small, then in the body's own block, the prefix copied in once. */
int KeepInMemory(BodyStream* stream, const char* data, size_t count)
{
    const size_t held = static_cast<size_t>(stream->decoded);
    const size_t need = held + count;
    if (need <= static_cast<size_t>(BODY_PREFIX_KEPT))
        return 1; /* the prefix has them */
    GrowingBlock* block = &stream->block;
    const bool fresh = block->most == 0;
    if (fresh && !ReserveBodyBlock(stream, need))
        return 0;
    /* A fresh block holds none of the bytes yet: the prefix has them. */
    if (need > block->committed &&
        !CommitGrowingBlock(block, fresh ? 0 : held, NextCommit(*block, held, need)))
        return 0;
    if (fresh)
        memcpy(block->data, stream->prefix, held); /* the block takes over */
    memcpy(block->data + held, data, count);
    return 1;
}

/* Makes room for need bytes in the prefix, which grows with the body: a
 * small body costs a small block, and is handed over in it. */
int GrowPrefix(BodyStream* stream, size_t need)
{
    if (need <= stream->prefixSize)
        return 1;
    size_t size = stream->prefixSize ? stream->prefixSize : static_cast<size_t>(BODY_PREFIX_FIRST);
    /* A small announced body gets its exact block at once. */
    const BodySetup& setup = stream->setup;
    if (stream->prefixSize == 0 && setup.framing == FRAMING_LENGTH && setup.announced >= 0 &&
        setup.announced <= static_cast<int64_t>(BODY_PREFIX_KEPT) &&
        static_cast<size_t>(setup.announced) >= need)
        size = static_cast<size_t>(setup.announced);
    while (size < need)
        size *= 2;
    if (size > static_cast<size_t>(BODY_PREFIX_KEPT))
        size = BODY_PREFIX_KEPT;
    const size_t held = static_cast<size_t>(stream->prefixHeld);
    char* grown = static_cast<char*>(
        stream->setup.wipe ? ResizeWipedBlock(stream->prefix, stream->prefixSize, held, size)
                           : realloc(stream->prefix, size));
    if (!grown)
        return 0;
    stream->prefix = grown;
    stream->prefixSize = size;
    return 1;
}

/* Hands count decoded bytes on. */
int Emit(BodyStream* stream, const char* data, size_t count)
{
    if (count == 0)
        return 1;
    if (stream->prefixHeld < BODY_PREFIX_KEPT) {
        size_t take = static_cast<size_t>(BODY_PREFIX_KEPT - stream->prefixHeld);
        if (take > count)
            take = count;
        if (!GrowPrefix(stream, static_cast<size_t>(stream->prefixHeld) + take))
            return 0;
        memcpy(stream->prefix + stream->prefixHeld, data, take);
        stream->prefixHeld += static_cast<int32_t>(take);
    }
    if (stream->setup.toMemory && !KeepInMemory(stream, data, count))
        return 0;
    if (stream->setup.sink && !stream->setup.sink(stream->setup.sinkContext, data, count))
        return 0;
    stream->decoded += static_cast<int64_t>(count);
    return 1;
}

/* Decodes a span where it lies and hands on each run the decoder keeps;
 * *used is where the rest it left unread begins. */
AssemblyStatus DecodeAndEmit(BodyStream* stream, const char* data, size_t count, size_t* used)
{
    *used = 0;
    ChunkStatus status = CHUNKS_AGAIN;
    while (status == CHUNKS_AGAIN) {
        DecodedSpan span = {0, 0};
        status = DecodeChunkSpan(&stream->chunks, data + *used, count - *used, &span);
        /* The kept bytes came before whatever the status is about. */
        if (!Emit(stream, data + *used, span.kept))
            return ASSEMBLY_NO_MEMORY;
        *used += span.used;
    }
    return AssemblyStatusOfChunks(status);
}

/* Decodes the rest left in stream->rest with as many of the bytes behind it
 * as the buffer takes, until the rest is decided; *at is how many of data
 * that took. */
AssemblyStatus DecodeRest(BodyStream* stream, const char* data, size_t count, size_t* at)
{
    while (stream->restHeld > 0) {
        const size_t held = static_cast<size_t>(stream->restHeld);
        size_t joined = sizeof stream->rest - held;
        if (joined > count - *at)
            joined = count - *at;
        memcpy(stream->rest + held, data + *at, joined);
        size_t used = 0;
        const AssemblyStatus status = DecodeAndEmit(stream, stream->rest, held + joined, &used);
        if (status != ASSEMBLY_MORE)
            return status;
        const size_t left = held + joined - used;
        if (left <= joined) {
            /* The new rest lies in data too, just before the bytes not
             * joined: it is decoded there. */
            *at += joined - left;
            stream->restHeld = 0;
            break;
        }
        memmove(stream->rest, stream->rest + used, left);
        stream->restHeld = static_cast<int32_t>(left);
        *at += joined;
        if (*at == count)
            break;
    }
    return ASSEMBLY_MORE;
}

AssemblyStatus FeedChunked(BodyStream* stream, const char* data, size_t count)
{
    size_t at = 0;
    AssemblyStatus status = DecodeRest(stream, data, count, &at);
    if (status != ASSEMBLY_MORE || stream->restHeld > 0)
        return status;
    size_t used = 0;
    status = DecodeAndEmit(stream, data + at, count - at, &used);
    const size_t left = count - at - used;
    if (status == ASSEMBLY_MORE && left > 0) {
        memcpy(stream->rest, data + at + used, left);
        stream->restHeld = static_cast<int32_t>(left);
    }
    return status;
}
} // namespace

AssemblyStatus FeedBodyStream(BodyStream* stream, const char* data, size_t count)
{
    if (stream->status != ASSEMBLY_MORE)
        return stream->status;
    const BodySetup& setup = stream->setup;
    if (static_cast<int64_t>(count) > setup.rawLimit - stream->raw) {
        /* More than any block could hold: a body ended by the close that
         * never ends, say. */
        stream->status = ASSEMBLY_NO_MEMORY;
        return stream->status;
    }
    stream->raw += static_cast<int64_t>(count);
    if (setup.framing == FRAMING_CHUNKED) {
        stream->status = FeedChunked(stream, data, count);
        return stream->status;
    }
    if (!Emit(stream, data, count)) {
        stream->status = ASSEMBLY_NO_MEMORY;
        return stream->status;
    }
    if (setup.framing == FRAMING_LENGTH && stream->raw >= setup.announced)
        stream->status = ASSEMBLY_COMPLETE;
    return stream->status;
}

AssemblyStatus CloseBodyStream(BodyStream* stream)
{
    if (stream->status != ASSEMBLY_MORE)
        return stream->status;
    switch (stream->setup.framing) {
    case FRAMING_CHUNKED:
        stream->status =
            ChunksCompleteAtClose(&stream->chunks) ? ASSEMBLY_COMPLETE : ASSEMBLY_TRUNCATED;
        break;
    case FRAMING_LENGTH:
        stream->status = ASSEMBLY_TRUNCATED;
        break;
    default:
        stream->status = ASSEMBLY_COMPLETE;
        break;
    }
    return stream->status;
}

size_t BodyStreamRoom(const BodyStream* stream, size_t pieceMax)
{
    const int64_t left = stream->setup.rawLimit - stream->raw;
    if (stream->setup.framing == FRAMING_LENGTH && left < static_cast<int64_t>(pieceMax))
        return left > 0 ? static_cast<size_t>(left) : 0;
    return pieceMax;
}

int TakeStreamBody(BodyStream* stream, ByteBuffer* out)
{
    const int64_t length = stream->decoded;
    if (!stream->setup.toMemory || length <= 0 || length > static_cast<int64_t>(UINT32_MAX))
        return 0;
    if (stream->block.data && length > static_cast<int64_t>(BODY_PREFIX_KEPT)) {
        TrimGrowingBlock(&stream->block, static_cast<size_t>(length));
        out->data = stream->block.data;
        out->length = static_cast<uint32_t>(length);
        memset(&stream->block, 0, sizeof stream->block);
        return 1;
    }
    /* A small body is the prefix itself, cut to its length when that gives
     * back more than a little. */
    char* exact = stream->prefix;
    if (stream->prefixSize - static_cast<size_t>(length) >=
        static_cast<size_t>(BODY_PREFIX_FIRST)) {
        exact = static_cast<char*>(realloc(stream->prefix, static_cast<size_t>(length)));
        if (!exact)
            exact = stream->prefix;
    }
    out->data = reinterpret_cast<unsigned char*>(exact);
    out->length = static_cast<uint32_t>(length);
    stream->prefix = nullptr;
    stream->prefixHeld = 0;
    stream->prefixSize = 0;
    return 1;
}

int BodyStreamHeld(const BodyStream* stream, const char* head, int32_t headLength, int64_t* count,
                   ByteBuffer* start)
{
    *count = static_cast<int64_t>(headLength) + stream->decoded;
    const int32_t body = stream->prefixHeld;
    if (!AllocateByteBuffer(start, static_cast<uint32_t>(headLength) + static_cast<uint32_t>(body)))
        return 0;
    memcpy(start->data, head, static_cast<size_t>(headLength));
    if (body > 0)
        memcpy(start->data + headLength, stream->prefix, static_cast<size_t>(body));
    return 1;
}

void EndBodyStream(BodyStream* stream, bool wipe)
{
    if (stream->prefix) {
        if (wipe)
            WipeBytes(stream->prefix, static_cast<size_t>(stream->prefixHeld));
        free(stream->prefix);
        stream->prefix = nullptr;
    }
    if (wipe) {
        WipeBytes(stream->rest, sizeof stream->rest);
        /* A body that was not handed over may quote the request. */
        if (stream->block.data)
            WipeBytes(stream->block.data,
                      static_cast<size_t>(stream->decoded) < stream->block.committed
                          ? static_cast<size_t>(stream->decoded)
                          : stream->block.committed);
    }
    ReleaseGrowingBlock(&stream->block);
}
