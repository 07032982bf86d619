/*
 * One HTTP response in one heap block.
 *
 * The block holds, in order: the head (status line, fields, blank line), the
 * body, and free space. For a chunked body the decoder runs after every
 * receive and keeps its place between receives, so each byte is looked at
 * and moved a bounded number of times however the peer splits its sends:
 *
 *   chunked-body = *chunk last-chunk trailer CRLF
 *   chunk        = chunk-size-line chunk-data CRLF
 *   last-chunk   = 1*"0" chunk-size-line-rest      (a chunk of size 0)
 *   trailer      = *( field-line CRLF )
 *
 * While decoding, the block reads
 *
 *   [ head | decoded data | (consumed framing) | undecoded bytes | free ]
 *                         ^chunkWrite          ^chunkRead        ^held
 *
 * Chunk data is moved down to chunkWrite as soon as it arrives. At the end
 * of every receive the undecoded rest (never more than a part of one line,
 * as all complete data has been moved) is moved down behind the decoded
 * data, so the consumed framing never takes room in the block.
 */
#include "http/ResponseAssembly.h"

#include <stdlib.h>
#include <string.h>

#include "Common/Wipe.h"
#include "http/ResponseScan.h"

/* Where the chunk decoder stands. */
enum {
    CHUNK_LINE = 0, /* at a chunk-size line */
    CHUNK_DATA,     /* inside chunk data: chunkLeft bytes to go */
    CHUNK_DATA_END, /* at the CR LF behind chunk data */
    CHUNK_TRAILER,  /* after the zero-size chunk: trailer lines up to an empty one */
    CHUNK_DONE
};

namespace {

const char CRLF[] = "\r\n";
const char BLANK_LINE[] = "\r\n\r\n";
} // namespace

int StartResponseAssembly(ResponseAssembly* assembly)
{
    memset(assembly, 0, sizeof *assembly);
    assembly->headLength = -1;
    assembly->data = static_cast<char*>(malloc(RESPONSE_INITIAL_CAPACITY));
    if (!assembly->data)
        return 0;
    assembly->capacity = RESPONSE_INITIAL_CAPACITY;
    return 1;
}

namespace {

/*
 * Size of the next block for a full one: twice what is held, at least
 * RESPONSE_GROWTH_FLOOR, never past the whole response a Content-Length
 * announces nor past the largest count. 0 when the block cannot grow.
 *
 * Whatever the peer announces, the block is never more than a bounded factor
 * ahead of the bytes that arrived, so an announced 256 MiB that never comes
 * costs the floor, not 256 MiB. This is the one place the growth is decided.
 */
int32_t NextCapacity(const ResponseAssembly* assembly)
{
    int64_t limit = RESPONSE_MAX_CAPACITY;
    if (assembly->decoder.framing == FRAMING_LENGTH) {
        const int64_t due =
            static_cast<int64_t>(assembly->headLength) + assembly->decoder.bodyLength;
        if (due > assembly->capacity && due < limit)
            limit = due;
    }
    int64_t next = static_cast<int64_t>(assembly->held) * 2;
    if (next < RESPONSE_GROWTH_FLOOR)
        next = RESPONSE_GROWTH_FLOOR;
    if (next > limit)
        next = limit;
    return next > assembly->capacity ? static_cast<int32_t>(next) : 0;
}

/* Grows the block by copy: Wine's heap copies the held bytes on every
 * growth. Only heads and answers that are not a delivered body grow here: a
 * 2xx body that someone takes is diverted (divertBody) to a BodyStream,
 * whose block is committed as it fills and never copied. */
int GrowBlock(ResponseAssembly* assembly, int32_t capacity)
{
    char* block = nullptr;
    if (assembly->wipeOnMove) {
        /* realloc would free the old copy as it stands. Every byte of the
         * old block is carried over: decoding may have left some behind the
         * held ones. */
        const size_t old = static_cast<size_t>(assembly->capacity);
        block = static_cast<char*>(
            ResizeWipedBlock(assembly->data, old, old, static_cast<size_t>(capacity)));
    } else {
        block = static_cast<char*>(realloc(assembly->data, static_cast<size_t>(capacity)));
    }
    if (!block)
        return 0;
    assembly->data = block;
    assembly->capacity = capacity;
    return 1;
}
} // namespace

int ReserveResponseSpace(ResponseAssembly* assembly, char** space, int32_t* room)
{
    if (!assembly->data)
        return 0;
    if (assembly->held == assembly->capacity) {
        const int32_t next = NextCapacity(assembly);
        if (next == 0 || !GrowBlock(assembly, next))
            return 0;
    }
    *space = assembly->data + assembly->held;
    *room = assembly->capacity - assembly->held;
    return 1;
}

namespace {

/* Looks for the blank line that ends the head, going on from where the last
 * search stopped so that a head arriving in small pieces is scanned once. */
bool FindHead(ResponseAssembly* assembly)
{
    const int32_t from = assembly->decoder.headScan;
    const int32_t at = FindBytes(assembly->data + from, assembly->held - from, BLANK_LINE);
    if (at < 0) {
        /* The blank line may begin in the last three bytes. */
        const int32_t keep = static_cast<int32_t>(sizeof BLANK_LINE) - 2;
        assembly->decoder.headScan = assembly->held > keep ? assembly->held - keep : 0;
        return false;
    }
    assembly->headLength = from + at + static_cast<int32_t>(sizeof BLANK_LINE) - 1;
    return true;
}

/* A Content-Length for a diverted body, refused as the block's own is when
 * the body goes to memory. */
AssemblyStatus ChooseDivertedLength(ResponseAssembly* assembly)
{
    const int32_t length = assembly->headLength;
    int64_t announced = 0;
    const ContentLengthResult found = ParseContentLength64(assembly->data, length, &announced);
    if (found == CONTENT_LENGTH_INVALID)
        return ASSEMBLY_BAD_CONTENT_LENGTH;
    if (found == CONTENT_LENGTH_ABSENT) {
        assembly->decoder.framing = FRAMING_CLOSE;
        return ASSEMBLY_BODY_AHEAD;
    }
    const int64_t most = assembly->divertBody == DIVERT_FILE
                             ? RESPONSE_FILE_BODY_MAX
                             : static_cast<int64_t>(RESPONSE_MAX_CAPACITY) - length;
    if (announced > most)
        return ASSEMBLY_TOO_LARGE;
    assembly->decoder.framing = FRAMING_LENGTH;
    assembly->decoder.announced = announced;
    assembly->decoder.bodyLength =
        announced > INT32_MAX ? INT32_MAX : static_cast<int32_t>(announced);
    return ASSEMBLY_BODY_AHEAD;
}

/* Whether the body behind this head goes elsewhere: asked for, and a status
 * whose body is delivered. */
bool DivertsBody(const ResponseAssembly* assembly)
{
    int status = 0;
    return assembly->divertBody != DIVERT_NONE &&
           ParseStatusCode(assembly->data, assembly->headLength, &status) &&
           status >= RESPONSE_SUCCESS_FIRST && status <= RESPONSE_SUCCESS_LAST;
}

/* Decides the framing from the head. Chunked coding wins over Content-Length:
 * a body framed both ways is read by its chunks. */
AssemblyStatus ChooseFraming(ResponseAssembly* assembly)
{
    const char* head = assembly->data;
    const int32_t length = assembly->headLength;
    int32_t contentLength = 0;
    if (!ParseStatusCode(head, length, nullptr)) {
        assembly->decoder.framing = FRAMING_CLOSE;
    } else if (IsChunked(head, length)) {
        assembly->decoder.framing = FRAMING_CHUNKED;
        assembly->decoder.chunkRead = length;
        assembly->decoder.chunkWrite = length;
        assembly->decoder.chunkState = CHUNK_LINE;
        if (DivertsBody(assembly))
            return ASSEMBLY_BODY_AHEAD;
    } else if (DivertsBody(assembly)) {
        return ChooseDivertedLength(assembly);
    } else {
        const ContentLengthResult found = ParseContentLength(head, length, &contentLength);
        if (found == CONTENT_LENGTH_INVALID)
            return ASSEMBLY_BAD_CONTENT_LENGTH;
        if (found == CONTENT_LENGTH_ABSENT) {
            assembly->decoder.framing = FRAMING_CLOSE;
            return ASSEMBLY_MORE;
        }
        /* Refused now: holding such a response would end at the largest
         * block after gigabytes, or deliver less than was announced. */
        if (static_cast<int64_t>(length) + contentLength > RESPONSE_MAX_CAPACITY)
            return ASSEMBLY_TOO_LARGE;
        assembly->decoder.framing = FRAMING_LENGTH;
        assembly->decoder.bodyLength = contentLength;
    }
    return ASSEMBLY_MORE;
}

/* Moves count bytes from the read position down to the write position. */
void MoveDecoded(ResponseAssembly* assembly, int32_t count)
{
    if (assembly->decoder.chunkRead != assembly->decoder.chunkWrite)
        memmove(assembly->data + assembly->decoder.chunkWrite,
                assembly->data + assembly->decoder.chunkRead, static_cast<size_t>(count));
    assembly->decoder.chunkRead += count;
    assembly->decoder.chunkWrite += count;
}

AssemblyStatus DecodeChunkLine(ResponseAssembly* assembly)
{
    int32_t lineLength = 0;
    uint32_t size = 0;
    const ChunkSizeResult found =
        ParseChunkSize(assembly->data + assembly->decoder.chunkRead,
                       assembly->held - assembly->decoder.chunkRead, &lineLength, &size);
    if (found == CHUNK_SIZE_INCOMPLETE)
        return ASSEMBLY_MORE;
    if (found == CHUNK_SIZE_INVALID)
        return ASSEMBLY_BAD_CHUNK_SIZE;
    assembly->decoder.chunkRead += lineLength;
    if (size == 0) {
        assembly->decoder.bodyLength = assembly->decoder.chunkWrite - assembly->headLength;
        assembly->decoder.chunkState = CHUNK_TRAILER;
        assembly->decoder.lineScanned = 0;
        return ASSEMBLY_MORE;
    }
    /* A chunk that the largest block could never hold behind what is
     * decoded already is refused now rather than after gigabytes. */
    if (size > static_cast<uint32_t>(RESPONSE_MAX_CAPACITY - assembly->decoder.chunkWrite))
        return ASSEMBLY_BAD_CHUNK_SIZE;
    assembly->decoder.chunkLeft = static_cast<int32_t>(size);
    assembly->decoder.chunkState = CHUNK_DATA;
    return ASSEMBLY_MORE;
}

void DecodeChunkData(ResponseAssembly* assembly)
{
    const int32_t available = assembly->held - assembly->decoder.chunkRead;
    const int32_t count =
        available < assembly->decoder.chunkLeft ? available : assembly->decoder.chunkLeft;
    MoveDecoded(assembly, count);
    assembly->decoder.chunkLeft -= count;
    if (assembly->decoder.chunkLeft == 0)
        assembly->decoder.chunkState = CHUNK_DATA_END;
}

/* The CR LF behind chunk data. Anything else there means the size line gave
 * the wrong size, so it is refused as such. */
AssemblyStatus DecodeChunkDataEnd(ResponseAssembly* assembly)
{
    const char* at = assembly->data + assembly->decoder.chunkRead;
    const int32_t available = assembly->held - assembly->decoder.chunkRead;
    if (available >= 1 && at[0] != '\r')
        return ASSEMBLY_BAD_CHUNK_SIZE;
    if (available < 2)
        return ASSEMBLY_MORE;
    if (at[1] != '\n')
        return ASSEMBLY_BAD_CHUNK_SIZE;
    assembly->decoder.chunkRead += 2;
    assembly->decoder.chunkState = CHUNK_LINE;
    return ASSEMBLY_MORE;
}

/* One trailer line: an empty one ends the body; a field line is kept behind
 * the decoded data. The search for the line end goes on where it stopped. */
AssemblyStatus DecodeTrailerLine(ResponseAssembly* assembly)
{
    const int32_t available = assembly->held - assembly->decoder.chunkRead;
    int32_t from = assembly->decoder.lineScanned;
    int32_t at =
        FindBytes(assembly->data + assembly->decoder.chunkRead + from, available - from, CRLF);
    if (at < 0) {
        assembly->decoder.lineScanned = available > 1 ? available - 1 : 0;
        return ASSEMBLY_MORE;
    }
    const int32_t lineLength = from + at + 2;
    assembly->decoder.lineScanned = 0;
    if (lineLength == 2) {
        assembly->decoder.chunkRead += 2;
        assembly->decoder.chunkState = CHUNK_DONE;
        return ASSEMBLY_COMPLETE;
    }
    MoveDecoded(assembly, lineLength);
    return ASSEMBLY_MORE;
}

/* Decodes what has arrived; stops when a step needs more bytes. */
AssemblyStatus DecodeChunks(ResponseAssembly* assembly)
{
    for (;;) {
        const int32_t before = assembly->decoder.chunkRead;
        const int32_t state = assembly->decoder.chunkState;
        AssemblyStatus status = ASSEMBLY_MORE;
        switch (state) {
        case CHUNK_LINE:
            status = DecodeChunkLine(assembly);
            break;
        case CHUNK_DATA:
            DecodeChunkData(assembly);
            break;
        case CHUNK_DATA_END:
            status = DecodeChunkDataEnd(assembly);
            break;
        case CHUNK_TRAILER:
            status = DecodeTrailerLine(assembly);
            break;
        default:
            return ASSEMBLY_COMPLETE;
        }
        if (status != ASSEMBLY_MORE)
            return status;
        if (assembly->decoder.chunkRead == before && assembly->decoder.chunkState == state)
            return ASSEMBLY_MORE; /* this step needs more bytes */
    }
}

/* Moves the undecoded rest down behind the decoded data; the rest is at most
 * a part of one line, so this costs little per receive. */
void CloseDecodingGap(ResponseAssembly* assembly)
{
    const int32_t rest = assembly->held - assembly->decoder.chunkRead;
    if (assembly->decoder.chunkRead != assembly->decoder.chunkWrite && rest > 0)
        memmove(assembly->data + assembly->decoder.chunkWrite,
                assembly->data + assembly->decoder.chunkRead, static_cast<size_t>(rest));
    assembly->held = assembly->decoder.chunkWrite + rest;
    assembly->decoder.chunkRead = assembly->decoder.chunkWrite;
}

/* The completeness test over what has arrived so far. */
AssemblyStatus Advance(ResponseAssembly* assembly)
{
    if (assembly->decoder.framing == FRAMING_UNKNOWN) {
        if (!FindHead(assembly))
            return ASSEMBLY_MORE;
        const AssemblyStatus status = ChooseFraming(assembly);
        if (status != ASSEMBLY_MORE)
            return status;
    }
    switch (assembly->decoder.framing) {
    case FRAMING_LENGTH:
        return static_cast<int64_t>(assembly->held) >=
                       static_cast<int64_t>(assembly->headLength) + assembly->decoder.bodyLength
                   ? ASSEMBLY_COMPLETE
                   : ASSEMBLY_MORE;
    case FRAMING_CHUNKED: {
        const AssemblyStatus status = DecodeChunks(assembly);
        CloseDecodingGap(assembly);
        if (status == ASSEMBLY_COMPLETE)
            assembly->held = assembly->decoder.chunkWrite; /* nothing after the final empty line */
        return status;
    }
    default:
        return ASSEMBLY_MORE;
    }
}

/* What the peer's close means when the framing has not been met yet. */
AssemblyStatus StatusAtClose(const ResponseAssembly* assembly)
{
    switch (assembly->decoder.framing) {
    case FRAMING_LENGTH:
        return ASSEMBLY_TRUNCATED;
    case FRAMING_CHUNKED:
        /* The zero-size chunk ends the data; a cut trailer loses no data. */
        return assembly->decoder.chunkState == CHUNK_TRAILER ? ASSEMBLY_COMPLETE
                                                             : ASSEMBLY_TRUNCATED;
    default:
        return ASSEMBLY_COMPLETE;
    }
}
} // namespace

AssemblyStatus AddReceivedBytes(ResponseAssembly* assembly, int32_t count)
{
    if (assembly->decoder.status != ASSEMBLY_MORE)
        return assembly->decoder.status;
    if (!assembly->data || count < 0 || count > assembly->capacity - assembly->held) {
        assembly->decoder.status = ASSEMBLY_TRUNCATED;
        return assembly->decoder.status;
    }
    assembly->held += count;
    AssemblyStatus status = Advance(assembly);
    if (status == ASSEMBLY_MORE && count == 0) {
        status = StatusAtClose(assembly);
        /* A chunked answer cut inside a framing line holds its head and its
         * data: the start of the line is framing, as the lines consumed
         * before it were, and shown behind the data it would stand between
         * the start of a quoted secret and the end of the text, where the
         * credential mask looks for such a start. */
        if (status == ASSEMBLY_TRUNCATED && assembly->decoder.framing == FRAMING_CHUNKED)
            assembly->held = assembly->decoder.chunkWrite;
    }
    assembly->decoder.status = status;
    return status;
}

int DivertedBody(const ResponseAssembly* assembly, int32_t* framing, int64_t* announced,
                 const char** first, int32_t* count)
{
    if (assembly->decoder.status != ASSEMBLY_BODY_AHEAD)
        return 0;
    *framing = assembly->decoder.framing;
    *announced = assembly->decoder.announced;
    *first = assembly->data + assembly->headLength;
    *count = assembly->held - assembly->headLength;
    return 1;
}

int LocateResponseBody(const ResponseAssembly* assembly, int32_t* offset, int32_t* length)
{
    if (!assembly->data || assembly->headLength < 0)
        return 0;
    int32_t body = assembly->held - assembly->headLength;
    if (assembly->decoder.framing == FRAMING_CHUNKED)
        body = assembly->decoder.chunkState >= CHUNK_TRAILER
                   ? assembly->decoder.bodyLength
                   : assembly->decoder.chunkWrite - assembly->headLength;
    if (offset)
        *offset = assembly->headLength;
    if (length)
        *length = body;
    return 1;
}

int TakeResponseBody(ResponseAssembly* assembly, ByteBuffer* out)
{
    int32_t offset = 0;
    int32_t length = 0;
    if (!LocateResponseBody(assembly, &offset, &length) || length <= 0)
        return 0;
    memmove(assembly->data, assembly->data + offset, static_cast<size_t>(length));
    /* The head and what followed the body are let go by the shrinking. */
    if (assembly->wipeOnMove)
        WipeBytes(assembly->data + length, static_cast<size_t>(assembly->capacity - length));
    /* Shrinking seldom fails; when it does the larger block serves as well. */
    char* block = static_cast<char*>(realloc(assembly->data, static_cast<size_t>(length)));
    if (!block)
        block = assembly->data;
    out->data = reinterpret_cast<unsigned char*>(block);
    out->length = static_cast<uint32_t>(length);
    assembly->data = nullptr;
    assembly->held = 0;
    assembly->capacity = 0;
    assembly->headLength = -1;
    return 1;
}

void EndResponseAssembly(ResponseAssembly* assembly)
{
    /* Decoding may have left bytes anywhere in the block, so all of it. */
    if (assembly->wipeOnMove && assembly->data)
        WipeBytes(assembly->data, static_cast<size_t>(assembly->capacity));
    free(assembly->data);
    assembly->data = nullptr;
    assembly->held = 0;
    assembly->capacity = 0;
}
