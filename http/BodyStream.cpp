/*
 * A 2xx body decoded as it arrives.
 *
 * The chunk decoder reads the grammar the assembly reads,
 *
 *   chunked-body = *chunk last-chunk trailer CRLF
 *   chunk        = chunk-size-line chunk-data CRLF
 *
 * but from pieces: chunk data goes on straight from the piece it came in,
 * and only a chunk-size line split across pieces is gathered in a line
 * buffer of CHUNK_LINE_MAX bytes (a longer line is invalid anyway). The size
 * line is judged by ParseChunkSize over the bytes from the line's start up to
 * its first LF, the same bytes the assembly judges it by.
 */
#include "http/BodyStream.h"

#include <stdlib.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/Wipe.h"

/* Where the chunk decoder stands. */
enum {
    STREAM_CHUNK_LINE = 0, /* at or inside a chunk-size line */
    STREAM_CHUNK_DATA,     /* inside chunk data */
    STREAM_CHUNK_DATA_END, /* at the CR LF behind chunk data */
    STREAM_CHUNK_TRAILER,  /* after the zero-size chunk, up to an empty line */
    STREAM_CHUNK_DONE
};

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

/* Gathers the size line up to its first LF (or the line limit) and reads it
 * once a line end may be there. Returns the bytes used, or -1 with the
 * status set. */
int64_t TakeChunkLine(BodyStream* stream, const char* data, size_t count)
{
    size_t room = static_cast<size_t>(CHUNK_LINE_MAX - stream->lineHeld);
    size_t take = count < room ? count : room;
    const void* lf = memchr(data, '\n', take);
    if (lf)
        take = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
    memcpy(stream->line + stream->lineHeld, data, take);
    stream->lineHeld += static_cast<int32_t>(take);
    if (!lf && stream->lineHeld < CHUNK_LINE_MAX)
        return static_cast<int64_t>(take); /* no line end can be there yet */

    int32_t lineLength = 0;
    uint32_t size = 0;
    const ChunkSizeResult found =
        ParseChunkSize(stream->line, stream->lineHeld, &lineLength, &size);
    if (found == CHUNK_SIZE_INCOMPLETE)
        return static_cast<int64_t>(take); /* a bare LF: the line goes on */
    if (found == CHUNK_SIZE_INVALID) {
        stream->status = ASSEMBLY_BAD_CHUNK_SIZE;
        return -1;
    }
    stream->lineHeld = 0;
    if (size == 0) {
        stream->chunkState = STREAM_CHUNK_TRAILER;
        stream->trailerLine = 0;
        stream->sawCr = 0;
        return static_cast<int64_t>(take);
    }
    /* A chunk the body could never hold is refused now rather than after
     * gigabytes. */
    if (static_cast<int64_t>(size) > stream->setup.decodedMax - stream->decoded) {
        stream->status = ASSEMBLY_BAD_CHUNK_SIZE;
        return -1;
    }
    stream->chunkLeft = size;
    stream->chunkState = STREAM_CHUNK_DATA;
    return static_cast<int64_t>(take);
}

/* The CR LF behind chunk data; anything else there means the size line gave
 * the wrong size. */
int64_t TakeDataEnd(BodyStream* stream, const char* data, size_t count)
{
    size_t used = 0;
    if (!stream->sawCr) {
        if (data[0] != '\r') {
            stream->status = ASSEMBLY_BAD_CHUNK_SIZE;
            return -1;
        }
        stream->sawCr = 1;
        used = 1;
        if (count == 1)
            return 1;
    }
    if (data[used] != '\n') {
        stream->status = ASSEMBLY_BAD_CHUNK_SIZE;
        return -1;
    }
    stream->sawCr = 0;
    stream->chunkState = STREAM_CHUNK_LINE;
    return static_cast<int64_t>(used + 1);
}

/* Trailer lines, dropped, up to the empty line that ends the body: a line
 * ends at its first CR LF, wherever the pieces split it. */
int64_t TakeTrailer(BodyStream* stream, const char* data, size_t count)
{
    size_t at = 0;
    while (at < count) {
        const void* found = memchr(data + at, '\n', count - at);
        if (!found) {
            stream->trailerLine += static_cast<int64_t>(count - at);
            stream->trailerTotal += static_cast<int64_t>(count - at);
            if (stream->trailerTotal > stream->setup.decodedMax - stream->decoded) {
                /* Trailer lines take room in a kept answer too. */
                stream->status = ASSEMBLY_NO_MEMORY;
                return -1;
            }
            stream->sawCr = data[count - 1] == '\r';
            return static_cast<int64_t>(count);
        }
        const size_t lf = static_cast<size_t>(static_cast<const char*>(found) - data);
        stream->trailerTotal += static_cast<int64_t>(lf + 1 - at);
        const bool crBefore = lf > at ? data[lf - 1] == '\r' : stream->sawCr != 0;
        const int64_t lineLength = stream->trailerLine + static_cast<int64_t>(lf - at) + 1;
        at = lf + 1;
        stream->sawCr = 0;
        if (!crBefore) {
            stream->trailerLine = lineLength;
            continue;
        }
        if (lineLength == 2) {
            stream->chunkState = STREAM_CHUNK_DONE;
            stream->status = ASSEMBLY_COMPLETE;
            return static_cast<int64_t>(count); /* nothing after the final empty line */
        }
        stream->trailerLine = 0;
    }
    return static_cast<int64_t>(count);
}

AssemblyStatus FeedChunked(BodyStream* stream, const char* data, size_t count)
{
    size_t at = 0;
    while (at < count && stream->status == ASSEMBLY_MORE) {
        int64_t used = 0;
        switch (stream->chunkState) {
        case STREAM_CHUNK_LINE:
            used = TakeChunkLine(stream, data + at, count - at);
            break;
        case STREAM_CHUNK_DATA: {
            size_t take = count - at;
            if (take > stream->chunkLeft)
                take = stream->chunkLeft;
            if (!Emit(stream, data + at, take)) {
                stream->status = ASSEMBLY_NO_MEMORY;
                return stream->status;
            }
            stream->chunkLeft -= static_cast<uint32_t>(take);
            if (stream->chunkLeft == 0)
                stream->chunkState = STREAM_CHUNK_DATA_END;
            used = static_cast<int64_t>(take);
            break;
        }
        case STREAM_CHUNK_DATA_END:
            used = TakeDataEnd(stream, data + at, count - at);
            break;
        case STREAM_CHUNK_TRAILER:
            used = TakeTrailer(stream, data + at, count - at);
            break;
        default:
            return ASSEMBLY_COMPLETE;
        }
        if (used < 0)
            return stream->status;
        at += static_cast<size_t>(used);
    }
    return stream->status;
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
    if (setup.framing == FRAMING_CHUNKED)
        return FeedChunked(stream, data, count);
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
        /* The zero-size chunk ends the data; a cut trailer loses no data. */
        stream->status =
            stream->chunkState == STREAM_CHUNK_TRAILER ? ASSEMBLY_COMPLETE : ASSEMBLY_TRUNCATED;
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
        WipeBytes(stream->line, sizeof stream->line);
        /* A body that was not handed over may quote the request. */
        if (stream->block.data)
            WipeBytes(stream->block.data,
                      static_cast<size_t>(stream->decoded) < stream->block.committed
                          ? static_cast<size_t>(stream->decoded)
                          : stream->block.committed);
    }
    ReleaseGrowingBlock(&stream->block);
}
