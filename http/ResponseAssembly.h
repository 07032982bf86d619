/*
 * Assembling one HTTP response in one contiguous heap block: the receive
 * buffer, the completeness test after every receive, in-place chunked
 * decoding, and handing the body over. The socket loop around it lives in
 * HttpExchange; this part never touches a socket. Platform-free.
 *
 * Use:
 *   StartResponseAssembly(&a);
 *   loop { ReserveResponseSpace(&a, &space, &room); n = recv(space, room);
 *          status = AddReceivedBytes(&a, n); }   n == 0 means the peer closed
 *   then read a.data / a.held, or TakeResponseBody(), then EndResponseAssembly.
 * With a.divertBody set, a 2xx head ends the loop with ASSEMBLY_BODY_AHEAD and
 * the body goes on in a BodyStream (BodyStream.h).
 */
#ifndef ORVISTO_RESPONSEASSEMBLY_H
#define ORVISTO_RESPONSEASSEMBLY_H

#include <stdint.h>

#include "Orvisto.h"
#include "http/ChunkDecoder.h"

/* First size of the receive buffer. A fuzzing build shrinks it (and the
 * growth floor with it) so that small inputs reach the block's growth. */
#ifndef ORVISTO_RESPONSE_FIRST_BLOCK
#define ORVISTO_RESPONSE_FIRST_BLOCK 65536
#endif
enum { RESPONSE_INITIAL_CAPACITY = ORVISTO_RESPONSE_FIRST_BLOCK };

/* The block grows only when it is full, to twice what it holds but at least
 * this much, and never past what a Content-Length announces: memory follows
 * the bytes that arrived, not the peer's word. 1 MiB takes a large body past
 * the small steps at once, and is where a receive under Wine costs least. */
enum { RESPONSE_GROWTH_FLOOR = 16 * RESPONSE_INITIAL_CAPACITY };

enum AssemblyStatus {
    ASSEMBLY_MORE = 0,               /* wait for more bytes */
    ASSEMBLY_COMPLETE = 1,           /* the response is complete: judge it */
    ASSEMBLY_TRUNCATED = 2,          /* the peer closed before its framing was met */
    ASSEMBLY_BAD_CHUNK_SIZE = 3,     /* a chunk-size line that is no size */
    ASSEMBLY_BAD_CONTENT_LENGTH = 4, /* a Content-Length that cannot be read */
    ASSEMBLY_TOO_LARGE = 5,          /* a Content-Length no block can hold */
    ASSEMBLY_BODY_AHEAD = 6,         /* the head of a 2xx answer is held: its body
                                        goes to a BodyStream (divertBody) */
    ASSEMBLY_NO_MEMORY = 7           /* the body's memory ran out */
};

/* How the end of the body is known. */
enum ResponseFraming {
    FRAMING_UNKNOWN = 0, /* the head has not arrived yet */
    FRAMING_CLOSE,       /* the peer's close ends the body */
    FRAMING_LENGTH,      /* Content-Length */
    FRAMING_CHUNKED      /* chunked transfer coding */
};

/* Statuses whose body is what the caller asked for. */
enum { RESPONSE_SUCCESS_FIRST = 200, RESPONSE_SUCCESS_LAST = 206 };

/* Where the body of a 2xx answer goes (divertBody). */
enum BodyDivert {
    DIVERT_NONE = 0, /* the whole answer stays in the block */
    DIVERT_MEMORY,   /* to a block of its own: at most what the block could hold */
    DIVERT_FILE      /* to a file only: any length up to RESPONSE_FILE_BODY_MAX */
};

/* Longest body announced for a file: far beyond any disk, but a number the
 * 64-bit counts can add to without overflow. */
#define RESPONSE_FILE_BODY_MAX (int64_t(1) << 50)

/* Largest block: every count of the assembly is a signed 32-bit number. */
enum { RESPONSE_MAX_CAPACITY = 0x7FFFFFFF };

/* Where the decoder stands between receives. Private to the assembly: only
 * ResponseAssembly.cpp reads or writes these; StartResponseAssembly sets them. */
struct AssemblyDecoder {
    AssemblyStatus status; /* ASSEMBLY_MORE until a final status was returned */
    int32_t framing;       /* ResponseFraming */
    int32_t bodyLength;    /* Content-Length (capped at the largest count) */
    int64_t announced;     /* Content-Length as read, for a diverted body */
    int32_t headScan;      /* where the search for the blank line goes on */
    int32_t chunkWrite;    /* end of the decoded body (and kept trailer) so far */
    ChunkDecoder chunks;   /* a chunked body's decoder */
};

/* The caller sets divertBody and wipeOnMove after StartResponseAssembly and
 * before the first bytes, and only reads the other fields. */
struct ResponseAssembly {
    char* data;         /* the block; the raw response (chunked: decoded) */
    int32_t divertBody; /* BodyDivert, set by the caller */
    int32_t wipeOnMove; /* set by the caller: the answer may quote credentials, so a
                            block left behind when it moves or is freed is wiped first */
    int32_t held;       /* bytes of the response held in data */
    int32_t capacity;   /* size of the block */
    int32_t headLength; /* length of the head with its blank line; -1 until seen */
    AssemblyDecoder decoder;
};

/* Empties *assembly (uninitialised on entry) and gets its first block,
 * which the assembly owns until EndResponseAssembly or TakeResponseBody.
 * 1, or 0 when memory runs out (then nothing is held, and
 * EndResponseAssembly is still allowed). */
int StartResponseAssembly(ResponseAssembly* assembly);

/*
 * Gives the free space behind the held bytes, growing the block when none is
 * left (see RESPONSE_GROWTH_FLOOR). 1, or 0 when memory runs out or the block
 * would pass RESPONSE_MAX_CAPACITY; then the old block is still owned by the
 * assembly. *space points into the block and is valid until the next call.
 */
int ReserveResponseSpace(ResponseAssembly* assembly, char** space, int32_t* room);

/*
 * Takes count newly received bytes (written into the reserved space); count 0
 * means the peer closed the connection. Returns an AssemblyStatus. Once it
 * returns anything but ASSEMBLY_MORE, data and held describe the whole
 * response as received (for a chunked body: head, decoded data, then the
 * trailer fields, if any; a chunk line it was cut in is framing and is not
 * held), and later calls return the same status.
 *
 * Framing: chunked coding wins over Content-Length; with neither, the peer's
 * close ends the response. A Content-Length that ParseContentLength finds
 * invalid: ASSEMBLY_BAD_CONTENT_LENGTH; one that would take the whole
 * response to RESPONSE_MAX_CAPACITY or beyond: ASSEMBLY_TOO_LARGE, as soon
 * as the head is held. A close before the Content-Length body or the
 * zero-size chunk has arrived: ASSEMBLY_TRUNCATED. A close before the head
 * was complete: ASSEMBLY_COMPLETE with what is held (the status check then
 * reports it). A head without a status line ends only at the close. A count
 * below 0 or beyond the reserved room is refused as ASSEMBLY_TRUNCATED.
 */
AssemblyStatus AddReceivedBytes(ResponseAssembly* assembly, int32_t count);

/* The status an answer has when its chunk decoder (ChunkDecoder.h) gave
 * status: trailer lines too long for any block are ASSEMBLY_NO_MEMORY, and a
 * decoder that goes on is ASSEMBLY_MORE. */
AssemblyStatus AssemblyStatusOfChunks(ChunkStatus status);

/*
 * With divertBody set, the head of an answer with a status from
 * RESPONSE_SUCCESS_FIRST to RESPONSE_SUCCESS_LAST ends the assembly's part:
 * AddReceivedBytes returns ASSEMBLY_BODY_AHEAD as soon as it is held and its
 * framing is known (for DIVERT_FILE, a Content-Length up to
 * RESPONSE_FILE_BODY_MAX is taken). The bytes behind the head are the body's
 * first bytes, undecoded. Gives the framing (FRAMING_), the announced length
 * (FRAMING_LENGTH), and those bytes, which stay in the assembly's block; 0
 * unless the body is ahead (the outputs are then untouched).
 */
int DivertedBody(const ResponseAssembly* assembly, int32_t* framing, int64_t* announced,
                 const char** first, int32_t* count);

/* Offset into data and length of the body: every byte after the head,
 * except that a chunked body is its decoded data without the trailer. Either
 * output may be null. 1, or 0 when there is no blank line or no block. */
int LocateResponseBody(const ResponseAssembly* assembly, int32_t* offset, int32_t* length);

/*
 * Hands the body to out without copying the whole response twice: the body is
 * moved to the start of the block, the block is shrunk to exactly its length
 * and out takes it (free it with FreeByteBuffer); the assembly is then empty.
 * 1, or 0 when there is no body or it is empty (the assembly is unchanged).
 */
int TakeResponseBody(ResponseAssembly* assembly, ByteBuffer* out);

/* Frees the block (if any), wiped first when wipeOnMove is set; data is
 * null afterwards. Safe to call twice. */
void EndResponseAssembly(ResponseAssembly* assembly);

#endif
