/*
 * One HTTP response in one heap block.
 *
 * The block holds, in order: the head (status line, fields, blank line), the
 * body, and free space. A chunked body is decoded in the block after every
 * receive by the chunk decoder (ChunkDecoder.h), which keeps its place
 * between receives, so each byte is looked at and moved a bounded number of
 * times however the peer splits its sends. Between receives the block reads
 *
 *   [ head | decoded data (and kept trailer) | undecoded rest | free ]
 *                                            ^chunkWrite      ^held
 *
 * The rest is what the decoder could not decide yet (a part of one size
 * line, or a CR), so the consumed framing never takes room in the block; an
 * answer cut there lets the rest go too, as the framing it is.
 */
#include "http/ResponseAssembly.h"

#include <stdlib.h>
#include <string.h>

#include "Common/Wipe.h"
#include "http/ResponseScan.h"

namespace {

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
        assembly->decoder.chunkWrite = length;
        /* The trailer is kept behind the data; data and trailer fill the
         * block behind the head at most. */
        StartChunkDecoder(&assembly->decoder.chunks,
                          static_cast<int64_t>(RESPONSE_MAX_CAPACITY) - length, 1);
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

/* Moves count bytes of the block from one offset down to another. */
void MoveDown(ResponseAssembly* assembly, int32_t to, int32_t from, int32_t count)
{
    if (from != to && count > 0)
        memmove(assembly->data + to, assembly->data + from, static_cast<size_t>(count));
}

/* Decodes the undecoded end of the block (the rest the last receive left,
 * then this receive's bytes) in place: each run the decoder keeps is moved
 * down behind the decoded data, and what it leaves unread behind that. */
AssemblyStatus DecodeHeldChunks(ResponseAssembly* assembly)
{
    AssemblyDecoder* decoder = &assembly->decoder;
    int32_t read = decoder->chunkWrite;
    ChunkStatus status = CHUNKS_AGAIN;
    while (status == CHUNKS_AGAIN) {
        DecodedSpan span = {0, 0};
        status = DecodeChunkSpan(&decoder->chunks, assembly->data + read,
                                 static_cast<size_t>(assembly->held - read), &span);
        MoveDown(assembly, decoder->chunkWrite, read, static_cast<int32_t>(span.kept));
        decoder->chunkWrite += static_cast<int32_t>(span.kept);
        read += static_cast<int32_t>(span.used);
    }
    /* Nothing is held after the final empty line. */
    const int32_t rest = status == CHUNKS_DONE ? 0 : assembly->held - read;
    MoveDown(assembly, decoder->chunkWrite, read, rest);
    assembly->held = decoder->chunkWrite + rest;
    return AssemblyStatusOfChunks(status);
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
    case FRAMING_CHUNKED:
        return DecodeHeldChunks(assembly);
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
        return ChunksCompleteAtClose(&assembly->decoder.chunks) ? ASSEMBLY_COMPLETE
                                                                : ASSEMBLY_TRUNCATED;
    default:
        return ASSEMBLY_COMPLETE;
    }
}
} // namespace

AssemblyStatus AssemblyStatusOfChunks(ChunkStatus status)
{
    switch (status) {
    case CHUNKS_DONE:
        return ASSEMBLY_COMPLETE;
    case CHUNKS_BAD_SIZE:
        return ASSEMBLY_BAD_CHUNK_SIZE;
    case CHUNKS_TOO_LONG:
        return ASSEMBLY_NO_MEMORY;
    default:
        return ASSEMBLY_MORE;
    }
}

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
        body = static_cast<int32_t>(assembly->decoder.chunks.decoded);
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
