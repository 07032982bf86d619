/*
 * The chunked transfer coding, decoded where it lies in whatever span of it
 * a caller holds: the response assembly hands it the undecoded end of its
 * block and moves what is kept down behind the decoded data; the body stream
 * hands it each received piece and passes what is kept straight on. The
 * decoder keeps its place between spans in one record, so a body cut into
 * spans anywhere decodes to the same bytes and the same status as the body
 * in one span. Platform-free.
 *
 * Use:
 *   StartChunkDecoder(&d, decodedMax, keepTrailer);
 *   do { status = DecodeChunkSpan(&d, span, count, &out);
 *        take span[0 .. out.kept); span += out.used; count -= out.used;
 *   } while (status == CHUNKS_AGAIN);
 *   on CHUNKS_MORE the span's unread rest goes in front of the next bytes;
 *   at the close: ChunksCompleteAtClose(&d).
 */
#ifndef ORVISTO_CHUNKDECODER_H
#define ORVISTO_CHUNKDECODER_H

#include <stddef.h>
#include <stdint.h>

enum ChunkStatus {
    CHUNKS_MORE = 0,     /* the body goes on: more bytes are wanted */
    CHUNKS_AGAIN = 1,    /* framing parts what was kept from what follows: decode the
                            rest of the span next */
    CHUNKS_DONE = 2,     /* the empty line behind the last chunk ended the body */
    CHUNKS_BAD_SIZE = 3, /* a size line that is no size, a chunk larger than the body may
                            be, or chunk data not followed by CR LF */
    CHUNKS_TOO_LONG = 4  /* the trailer lines would take the body past decodedMax */
};

/* Where the decoder stands between spans. Only ChunkDecoder.cpp reads or
 * writes these; StartChunkDecoder sets them. */
struct ChunkDecoder {
    int32_t state;        /* which part of the grammar comes next */
    int32_t keepTrailer;  /* 1: the trailer field lines are kept behind the data */
    int32_t inLine;       /* inside a trailer line: its start has been read */
    uint32_t chunkLeft;   /* data bytes of the current chunk still to come */
    int64_t decodedMax;   /* most data and trailer bytes the body may take */
    int64_t decoded;      /* chunk data decoded so far */
    int64_t trailerTaken; /* trailer bytes read so far, kept or not */
};

/* What one call read of its span. */
struct DecodedSpan {
    size_t kept; /* decoded bytes, the span's first ones: chunk data, then the
                    trailer field lines when they are kept */
    size_t used; /* bytes read, the kept ones among them */
};

/* Sets *decoder (uninitialised on entry) at the first size line. A chunk
 * that would take the decoded data past decodedMax is refused as a bad size,
 * and trailer lines that would take data and trailer past it as too long. */
void StartChunkDecoder(ChunkDecoder* decoder, int64_t decodedMax, int32_t keepTrailer);

/*
 * Decodes data[0 .. count), which follows whatever the last call left
 * unread, where it lies: nothing is moved or copied. The kept bytes start
 * the span; a call that meets framing before bytes it would keep stops
 * there, so that they start the next call's span. Returns a ChunkStatus:
 *   CHUNKS_AGAIN  decode data + used next (it is part of this span);
 *   CHUNKS_MORE   the bytes from data + used on, fewer than CHUNK_LINE_MAX
 *                 (a part of a size line, or a CR), go in front of the next
 *                 bytes;
 *   CHUNKS_DONE   the body ended at data + used; what follows is no part of it;
 *   a failure     the body is refused at data + used.
 * After CHUNKS_DONE or a failure the decoder is not called again.
 * decoder->decoded counts the chunk data decoded so far.
 */
ChunkStatus DecodeChunkSpan(ChunkDecoder* decoder, const char* data, size_t count,
                            DecodedSpan* out);

/* Whether the peer's close now leaves the body whole: the zero-size chunk
 * ends the data, so a trailer cut by the close loses nothing. */
bool ChunksCompleteAtClose(const ChunkDecoder* decoder);

#endif
