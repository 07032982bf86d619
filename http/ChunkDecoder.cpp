/*
 * The chunked transfer coding:
 *
 *   chunked-body = *chunk last-chunk trailer CRLF
 *   chunk        = chunk-size-line chunk-data CRLF
 *   last-chunk   = 1*"0" chunk-size-line-rest      (a chunk of size 0)
 *   trailer      = *( field-line CRLF )
 *
 * A size line is judged by ParseChunkSize (ResponseScan.h); a trailer line
 * ends at its first CR LF, so a bare LF is part of the line, and an empty
 * line ends the body. Within a span the decoder reads forward; what it keeps
 * is the run of bytes from the span's start:
 *
 *   [ kept | (framing read) | unread ]
 *          ^kept            ^read
 *
 * and it stops before keeping anything once framing lies behind the run.
 * Each step either reads bytes, moves to another state or needs more than
 * the span holds; in that last case the unread bytes are the rest the
 * caller hands again. Only a part of one size line or a lone CR is ever left
 * so: chunk data and the content of a trailer line are taken as they come,
 * so a long trailer line is read once however it is cut.
 */
#include "http/ChunkDecoder.h"

#include <string.h>

#include "http/ResponseScan.h"

/* Where the decoder stands. */
enum {
    CHUNK_LINE = 0, /* at a chunk-size line */
    CHUNK_DATA,     /* inside chunk data: chunkLeft bytes to go */
    CHUNK_DATA_END, /* at the CR LF behind chunk data */
    CHUNK_TRAILER,  /* after the zero-size chunk: trailer lines up to an empty one */
    CHUNK_DONE
};

void StartChunkDecoder(ChunkDecoder* decoder, int64_t decodedMax, int32_t keepTrailer)
{
    memset(decoder, 0, sizeof *decoder);
    decoder->state = CHUNK_LINE;
    decoder->decodedMax = decodedMax;
    decoder->keepTrailer = keepTrailer;
}

namespace {

/* The span being decoded: the kept run is its first kept bytes, unread ones
 * start at read. */
struct Span {
    const char* data;
    size_t count;
    size_t read;
    size_t kept;
};

/* Keeps count bytes from the read position, which ends the kept run. */
void Keep(Span* span, size_t count)
{
    span->read += count;
    span->kept += count;
}

/* Whether the next step keeps bytes: chunk data, or a trailer that is kept. */
bool KeepsNext(const ChunkDecoder* decoder)
{
    return decoder->state == CHUNK_DATA ||
           (decoder->state == CHUNK_TRAILER && decoder->keepTrailer);
}

ChunkStatus TakeSizeLine(ChunkDecoder* decoder, Span* span)
{
    const size_t unread = span->count - span->read;
    /* A line longer than CHUNK_LINE_MAX is invalid, so that much decides. */
    const int32_t window = unread < static_cast<size_t>(CHUNK_LINE_MAX)
                               ? static_cast<int32_t>(unread)
                               : CHUNK_LINE_MAX;
    int32_t lineLength = 0;
    uint32_t size = 0;
    const ChunkSizeResult found =
        ParseChunkSize(span->data + span->read, window, &lineLength, &size);
    if (found == CHUNK_SIZE_INCOMPLETE)
        return CHUNKS_MORE;
    if (found == CHUNK_SIZE_INVALID)
        return CHUNKS_BAD_SIZE;
    span->read += static_cast<size_t>(lineLength);
    if (size == 0) {
        decoder->state = CHUNK_TRAILER;
        return CHUNKS_MORE;
    }
    /* A chunk the body could never hold is refused now rather than after
     * gigabytes. */
    if (static_cast<int64_t>(size) > decoder->decodedMax - decoder->decoded)
        return CHUNKS_BAD_SIZE;
    decoder->chunkLeft = size;
    decoder->state = CHUNK_DATA;
    return CHUNKS_MORE;
}

void TakeData(ChunkDecoder* decoder, Span* span)
{
    size_t count = span->count - span->read;
    if (count > decoder->chunkLeft)
        count = decoder->chunkLeft;
    Keep(span, count);
    decoder->chunkLeft -= static_cast<uint32_t>(count);
    decoder->decoded += static_cast<int64_t>(count);
    if (decoder->chunkLeft == 0)
        decoder->state = CHUNK_DATA_END;
}

/* The CR LF behind chunk data. Anything else there means the size line gave
 * the wrong size, so it is refused as such. */
ChunkStatus TakeDataEnd(ChunkDecoder* decoder, Span* span)
{
    const char* at = span->data + span->read;
    const size_t unread = span->count - span->read;
    if (at[0] != '\r')
        return CHUNKS_BAD_SIZE;
    if (unread < 2)
        return CHUNKS_MORE;
    if (at[1] != '\n')
        return CHUNKS_BAD_SIZE;
    span->read += 2;
    decoder->state = CHUNK_LINE;
    return CHUNKS_MORE;
}

/* Length of data up to and with its first CR LF, or 0 when it has none. A
 * LF at data[0] ends nothing: a CR before it would have been left unread. */
size_t LineEnd(const char* data, size_t count)
{
    for (size_t from = 1; from < count;) {
        const void* lf = memchr(data + from, '\n', count - from);
        if (!lf)
            return 0;
        const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - data);
        if (data[at - 1] == '\r')
            return at + 1;
        from = at + 1;
    }
    return 0;
}

/* A trailer line or as much of it as the span holds, kept or dropped; a CR
 * at the span's end waits for the byte that tells whether it ends the line.
 * The empty line ends the body. */
ChunkStatus TakeTrailer(ChunkDecoder* decoder, Span* span)
{
    const char* at = span->data + span->read;
    const size_t unread = span->count - span->read;
    if (!decoder->inLine && unread >= 2 && at[0] == '\r' && at[1] == '\n') {
        span->read += 2;
        decoder->state = CHUNK_DONE;
        return CHUNKS_DONE;
    }
    size_t count = LineEnd(at, unread);
    const bool ends = count > 0;
    if (!ends)
        count = at[unread - 1] == '\r' ? unread - 1 : unread;
    if (count == 0)
        return CHUNKS_MORE;
    decoder->inLine = ends ? 0 : 1;
    /* A kept answer holds the trailer behind the data, so it counts too. */
    decoder->trailerTaken += static_cast<int64_t>(count);
    if (decoder->trailerTaken > decoder->decodedMax - decoder->decoded)
        return CHUNKS_TOO_LONG;
    if (decoder->keepTrailer)
        Keep(span, count);
    else
        span->read += count;
    return CHUNKS_MORE;
}

ChunkStatus Step(ChunkDecoder* decoder, Span* span)
{
    switch (decoder->state) {
    case CHUNK_LINE:
        return TakeSizeLine(decoder, span);
    case CHUNK_DATA:
        TakeData(decoder, span);
        return CHUNKS_MORE;
    case CHUNK_DATA_END:
        return TakeDataEnd(decoder, span);
    case CHUNK_TRAILER:
        return TakeTrailer(decoder, span);
    default:
        return CHUNKS_DONE;
    }
}
} // namespace

ChunkStatus DecodeChunkSpan(ChunkDecoder* decoder, const char* data, size_t count, DecodedSpan* out)
{
    Span span = {data, count, 0, 0};
    ChunkStatus status = decoder->state == CHUNK_DONE ? CHUNKS_DONE : CHUNKS_MORE;
    while (status == CHUNKS_MORE && span.read < span.count) {
        if (span.read != span.kept && KeepsNext(decoder)) {
            status = CHUNKS_AGAIN; /* what comes would not join the run */
            break;
        }
        const size_t before = span.read;
        const int32_t state = decoder->state;
        status = Step(decoder, &span);
        if (span.read == before && decoder->state == state)
            break; /* this step needs more bytes */
    }
    out->kept = span.kept;
    out->used = span.read;
    return status;
}

bool ChunksCompleteAtClose(const ChunkDecoder* decoder)
{
    return decoder->state == CHUNK_TRAILER;
}
