/*
 * The body of a 2xx answer as it arrives, after the response assembly has
 * read its head: framed by its Content-Length, its chunks or the peer's
 * close, chunk-decoded on the fly from whatever piece a receive brought, and
 * handed on without ever being held twice: to a growing block of its own
 * (memory), to a sink (a file), or both. Platform-free.
 *
 * The framing rules are the assembly's own, byte for byte: a body's outcome
 * (status, bytes, and the count and start of what a cut answer held) is what
 * the assembly gives when it keeps the whole answer.
 *
 * Use:
 *   StartBodyStream(&b, &setup);  FeedBodyStream(&b, first bytes);
 *   loop { n = recv(piece, BodyStreamRoom(&b, size)); n ? Feed : CloseBodyStream }
 *   then TakeStreamBody / BodyStreamHeld, and EndBodyStream.
 */
#ifndef ORVISTO_BODYSTREAM_H
#define ORVISTO_BODYSTREAM_H

#include <stddef.h>
#include <stdint.h>

#include "Common/BlockMemory.h"
#include "Orvisto.h"
#include "http/ChunkDecoder.h"
#include "http/ResponseAssembly.h"
#include "http/ResponseScan.h"

/* The first bytes of every body are kept aside, whatever else takes them: a
 * cut answer is quoted from its start in the error text, and a body this
 * small is handed over in a heap block of its exact length with no block of
 * its own. As much as the assembly's first block, so that a fuzzing build's
 * small block makes small inputs reach the body's own block too. */
enum { BODY_PREFIX_KEPT = RESPONSE_INITIAL_CAPACITY };

/* First size of the prefix's block; it doubles as the body grows. */
enum { BODY_PREFIX_FIRST = BODY_PREFIX_KEPT < 1024 ? BODY_PREFIX_KEPT : 1024 };

/* Takes count decoded body bytes; 1, or 0 when they cannot be kept. */
typedef int (*BodySinkWrite)(void* context, const char* data, size_t count);

struct BodySetup {
    int32_t framing;    /* FRAMING_LENGTH, FRAMING_CHUNKED or FRAMING_CLOSE */
    int64_t announced;  /* FRAMING_LENGTH: the Content-Length */
    int64_t rawLimit;   /* most body bytes taken, framing included: a receive
                              never reads past it (FRAMING_LENGTH), more
                              bytes fail (the others) */
    int64_t decodedMax; /* most decoded bytes a chunked body may announce */
    int32_t toMemory;   /* 1: the body is kept for TakeStreamBody */
    int32_t wipe;       /* 1: the answer may quote credentials: what is let go is wiped */
    BodySinkWrite sink; /* or null */
    void* sinkContext;
};

struct BodyStream {
    BodySetup setup;
    AssemblyStatus status; /* MORE until the body ended */
    int64_t raw;           /* body bytes taken, chunk framing included */
    int64_t decoded;       /* body bytes handed on */
    /* A chunked body's decoder, and the rest it left undecoded: */
    ChunkDecoder chunks;
    int32_t restHeld;          /* bytes of rest */
    char rest[CHUNK_LINE_MAX]; /* the rest, then the next bytes behind it */
    /* The body's first bytes, and the block of a larger body in memory: */
    char* prefix; /* null until the first byte */
    int32_t prefixHeld;
    size_t prefixSize;
    GrowingBlock block;
};

/* The setup of the body whose head the assembly holds (ASSEMBLY_BODY_AHEAD):
 * kept in memory (toMemory) with the limits the assembly's block would have
 * had, or else for a sink with the file's limits; no sink is set. */
void SetUpDivertedBody(const ResponseAssembly* assembly, int32_t toMemory, BodySetup* setup);

/* 1 (nothing is allocated before the first byte). */
int StartBodyStream(BodyStream* stream, const BodySetup* setup);

/* Takes count received bytes (count may be 0: the test alone). Returns an
 * AssemblyStatus: MORE, COMPLETE, BAD_CHUNK_SIZE, or NO_MEMORY (the memory
 * or the sink refused bytes). Bytes behind the end of a chunked body are
 * dropped; a Content-Length body keeps all it was given. */
AssemblyStatus FeedBodyStream(BodyStream* stream, const char* data, size_t count);

/* The peer closed: COMPLETE or TRUNCATED (when the body is not ended). */
AssemblyStatus CloseBodyStream(BodyStream* stream);

/* How many bytes the next receive may take, at most pieceMax. */
size_t BodyStreamRoom(const BodyStream* stream, size_t pieceMax);

/* Hands a kept body (toMemory) to out: its own block, or a heap block of its
 * exact length. 1, or 0 when it is empty or memory runs out. */
int TakeStreamBody(BodyStream* stream, ByteBuffer* out);

/*
 * What the answer held when it was cut, as the assembly would hold it: the
 * head and the decoded body (a chunk line it was cut in is framing and not
 * held). *count is that many bytes; *start (free with FreeByteBuffer) its
 * first bytes, all of them up to BODY_PREFIX_KEPT of body. 1, or 0 when
 * memory runs out.
 */
int BodyStreamHeld(const BodyStream* stream, const char* head, int32_t headLength, int64_t* count,
                   ByteBuffer* start);

/* Frees what the stream holds, wiping the answer's bytes first when wipe. */
void EndBodyStream(BodyStream* stream, bool wipe);

#endif
