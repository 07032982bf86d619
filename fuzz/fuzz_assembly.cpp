/*
 * The response assembly fed with arbitrary bytes in arbitrary pieces, ending
 * with the peer's close. The first input bytes choose the piece sizes; the
 * rest is the response. The same response fed as fast as the block takes it
 * must give the same status, and of what the two feeds leave held one must be
 * the start of the other: a receive keeps whatever arrived with the byte that
 * decided the status, so the count behind that byte depends on where the
 * pieces ended (the fuzzing build's small first block cuts the fast feed
 * too). The same pieces through a diverting assembly and a body stream (to
 * memory, or to a sink as a file takes it) must give what the whole-answer
 * assembly gives: the status, the body, and for a cut answer the count held
 * and its first bytes. The bytes behind the head (all of them when there is
 * none) go to the chunk decoder alone, whole, in the same pieces and a byte
 * at a time, the rest of each span handed again in front of the next bytes:
 * the three must give the same status, kept bytes and rest.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Common/ByteBuffer.h"
#include "FuzzCheck.h"
#include "http/BodyStream.h"
#include "http/ChunkDecoder.h"
#include "http/ResponseAssembly.h"
#include "http/ResponseScan.h"

struct Result {
    int status;
    int64_t cutCount; /* ASSEMBLY_TRUNCATED: the count the message shows */
    bool diverted;    /* the body went to a body stream */
    std::string held;
    std::string body;
    bool hasBody;
    int32_t headLength;
};

/* Small piece sizes from a seed, so that every split point gets its turn. */
struct Pieces {
    uint32_t state;
    uint32_t largest;
    size_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return 1 + state % largest;
    }
};

namespace {

/* A body's block follows its bytes: memory is committed within its range,
 * its moves copied less than the range factor's share more than the body,
 * and a body without a length holds address space in proportion to its
 * bytes (a Content-Length body reserves what it announced, as before). */
void CheckBodyBlock(const BodyStream& b)
{
    const GrowingBlock& block = b.block;
    FUZZ_CHECK(block.committed <= block.reserved && block.reserved <= block.most);
    const size_t decoded = static_cast<size_t>(b.decoded);
    const size_t factor = GROWING_RANGE_FACTOR;
    FUZZ_CHECK(block.moved == 0 || (factor - 1) * block.moved < factor * decoded);
    if (block.most == 0 || b.setup.framing == FRAMING_LENGTH)
        return;
    const size_t floor = RESPONSE_GROWTH_FLOOR;
    FUZZ_CHECK(block.reserved <= floor || block.reserved <= factor * decoded);
}

void CheckInvariants(const ResponseAssembly& a)
{
    FUZZ_CHECK(a.data != nullptr);
    FUZZ_CHECK(a.held >= 0 && a.held <= a.capacity);
    FUZZ_CHECK(a.headLength == -1 || (a.headLength >= 4 && a.headLength <= a.held));
    int32_t offset = 0;
    int32_t length = 0;
    if (LocateResponseBody(&a, &offset, &length))
        FUZZ_CHECK(offset == a.headLength && length >= 0 && int64_t(offset) + length <= a.held);
}

Result Feed(const char* response, size_t size, Pieces* pieces)
{
    Result result = {ASSEMBLY_MORE, 0, false, std::string(), std::string(), false, -1};
    ResponseAssembly a;
    if (!StartResponseAssembly(&a))
        abort();
    size_t fed = 0;
    while (fed < size && result.status == ASSEMBLY_MORE) {
        char* space = nullptr;
        int32_t room = 0;
        FUZZ_CHECK(ReserveResponseSpace(&a, &space, &room) == 1);
        FUZZ_CHECK(room > 0 && space == a.data + a.held && room == a.capacity - a.held);
        size_t count = pieces ? pieces->Next() : size - fed;
        if (count > size - fed)
            count = size - fed;
        if (count > static_cast<size_t>(room))
            count = static_cast<size_t>(room);
        memcpy(space, response + fed, count);
        fed += count;
        result.status = AddReceivedBytes(&a, static_cast<int32_t>(count));
        CheckInvariants(a);
    }
    if (result.status == ASSEMBLY_MORE)
        result.status = AddReceivedBytes(&a, 0);
    FUZZ_CHECK(result.status != ASSEMBLY_MORE);
    FUZZ_CHECK(AddReceivedBytes(&a, 0) == result.status);
    CheckInvariants(a);

    result.held.assign(a.data, static_cast<size_t>(a.held));
    result.cutCount = a.held;
    result.headLength = a.headLength;
    int32_t offset = 0;
    int32_t length = 0;
    result.hasBody = LocateResponseBody(&a, &offset, &length) == 1;
    if (result.hasBody)
        result.body.assign(a.data + offset, static_cast<size_t>(length));

    ByteBuffer out = {0, nullptr};
    if (TakeResponseBody(&a, &out)) {
        FUZZ_CHECK(result.hasBody && out.length == result.body.size() &&
                   memcmp(out.data, result.body.data(), out.length) == 0);
        free(out.data);
    } else {
        FUZZ_CHECK(!result.hasBody || result.body.empty());
    }
    EndResponseAssembly(&a);
    return result;
}

int KeepSunk(void* context, const char* data, size_t count)
{
    static_cast<std::string*>(context)->append(data, count);
    return 1;
}

/* The pieces through a diverting assembly, then the body stream. held is the
 * start of the cut answer only. */
Result FeedDiverted(const char* response, size_t size, Pieces* pieces, bool toMemory)
{
    Result result = {ASSEMBLY_MORE, 0, false, std::string(), std::string(), false, -1};
    ResponseAssembly a;
    if (!StartResponseAssembly(&a))
        abort();
    a.divertBody = toMemory ? DIVERT_MEMORY : DIVERT_FILE;
    size_t fed = 0;
    while (fed < size && result.status == ASSEMBLY_MORE) {
        char* space = nullptr;
        int32_t room = 0;
        FUZZ_CHECK(ReserveResponseSpace(&a, &space, &room) == 1);
        size_t count = pieces->Next();
        if (count > size - fed)
            count = size - fed;
        if (count > static_cast<size_t>(room))
            count = static_cast<size_t>(room);
        memcpy(space, response + fed, count);
        fed += count;
        result.status = AddReceivedBytes(&a, static_cast<int32_t>(count));
    }
    if (result.status == ASSEMBLY_MORE)
        result.status = AddReceivedBytes(&a, 0);
    if (result.status != ASSEMBLY_BODY_AHEAD) {
        EndResponseAssembly(&a);
        return result;
    }
    result.diverted = true;
    BodySetup setup;
    SetUpDivertedBody(&a, toMemory, &setup);
    std::string sunk;
    if (!toMemory) {
        setup.sink = KeepSunk;
        setup.sinkContext = &sunk;
        /* A file takes chunks no block holds; here it is held to the block's
         * limit, so that it can be compared byte for byte. */
        setup.decodedMax = static_cast<int64_t>(RESPONSE_MAX_CAPACITY) - a.headLength;
        if (setup.framing == FRAMING_CLOSE)
            setup.rawLimit = setup.decodedMax;
    }
    BodyStream b;
    if (!StartBodyStream(&b, &setup))
        abort();
    int32_t framing = 0;
    int64_t announced = 0;
    const char* first = nullptr;
    int32_t count = 0;
    FUZZ_CHECK(DivertedBody(&a, &framing, &announced, &first, &count) == 1);
    int status = FeedBodyStream(&b, first, static_cast<size_t>(count));
    while (status == ASSEMBLY_MORE && fed < size) {
        size_t take = BodyStreamRoom(&b, pieces->Next());
        FUZZ_CHECK(take > 0);
        if (take > size - fed)
            take = size - fed;
        status = FeedBodyStream(&b, response + fed, take);
        fed += take;
        CheckBodyBlock(b);
    }
    if (status == ASSEMBLY_MORE)
        status = CloseBodyStream(&b);
    FUZZ_CHECK(CloseBodyStream(&b) == status);
    result.status = status;
    result.headLength = a.headLength;
    if (status == ASSEMBLY_COMPLETE) {
        result.hasBody = true;
        if (toMemory) {
            ByteBuffer out = {0, nullptr};
            if (TakeStreamBody(&b, &out))
                result.body.assign(reinterpret_cast<char*>(out.data), out.length);
            else
                FUZZ_CHECK(b.decoded == 0);
            FreeByteBuffer(&out);
        } else {
            result.body = sunk;
        }
    }
    if (status == ASSEMBLY_TRUNCATED) {
        ByteBuffer start = {0, nullptr};
        FUZZ_CHECK(BodyStreamHeld(&b, a.data, a.headLength, &result.cutCount, &start) == 1);
        result.held.assign(reinterpret_cast<char*>(start.data), start.length);
        FreeByteBuffer(&start);
    }
    EndBodyStream(&b, true);
    EndResponseAssembly(&a);
    return result;
}

/* A diverted body against the whole-answer assembly fed the same pieces. */
void CheckDiverted(const Result& kept, const Result& diverted, bool toFile)
{
    if (toFile && kept.status == ASSEMBLY_TOO_LARGE)
        return; /* a file takes lengths no block holds */
    FUZZ_CHECK(kept.status == diverted.status);
    if (!diverted.diverted)
        return; /* no 2xx head: the assembly kept the answer as before */
    if (kept.status == ASSEMBLY_COMPLETE)
        FUZZ_CHECK(kept.body == diverted.body);
    if (kept.status == ASSEMBLY_TRUNCATED) {
        FUZZ_CHECK(kept.cutCount == diverted.cutCount);
        FUZZ_CHECK(diverted.held.size() <= kept.held.size() &&
                   kept.held.compare(0, diverted.held.size(), diverted.held) == 0);
    }
}

bool OneStartsTheOther(const std::string& a, const std::string& b)
{
    return a.size() < b.size() ? b.compare(0, a.size(), a) == 0 : a.compare(0, b.size(), b) == 0;
}

/* What the chunk decoder gave for a whole body. */
struct Decoded {
    int status;
    std::string kept;
    std::string rest; /* what the caller still holds at the end */
    int64_t decoded;
    bool completeAtClose;
};

/* The chunk decoder alone, fed in pieces (whole when pieces is null, a byte
 * at a time when byByte) by a caller that keeps the rest in front. */
Decoded FeedDecoder(const std::string& body, Pieces* pieces, bool byByte, int64_t decodedMax,
                    int32_t keepTrailer)
{
    ChunkDecoder decoder;
    StartChunkDecoder(&decoder, decodedMax, keepTrailer);
    Decoded out = {CHUNKS_MORE, std::string(), std::string(), 0, false};
    std::string pending;
    for (size_t fed = 0; fed < body.size() && out.status == CHUNKS_MORE;) {
        size_t count = byByte ? 1 : pieces ? pieces->Next() : body.size();
        if (count > body.size() - fed)
            count = body.size() - fed;
        pending.append(body, fed, count);
        fed += count;
        size_t used = 0;
        do {
            DecodedSpan span = {0, 0};
            out.status =
                DecodeChunkSpan(&decoder, pending.data() + used, pending.size() - used, &span);
            FUZZ_CHECK(span.kept <= span.used && used + span.used <= pending.size());
            out.kept.append(pending, used, span.kept);
            used += span.used;
            FUZZ_CHECK(out.status != CHUNKS_AGAIN || used < pending.size());
        } while (out.status == CHUNKS_AGAIN);
        pending.erase(0, used);
        FUZZ_CHECK(out.status != CHUNKS_MORE || pending.size() < size_t(CHUNK_LINE_MAX));
    }
    out.rest = pending;
    out.decoded = decoder.decoded;
    out.completeAtClose = ChunksCompleteAtClose(&decoder);
    FUZZ_CHECK(out.decoded <= decodedMax && size_t(out.decoded) <= out.kept.size());
    FUZZ_CHECK(keepTrailer || size_t(out.decoded) == out.kept.size());
    return out;
}

void CheckSameDecoding(const Decoded& a, const Decoded& b)
{
    FUZZ_CHECK(a.status == b.status);
    FUZZ_CHECK(a.decoded == b.decoded);
    if (a.status == CHUNKS_TOO_LONG) {
        /* How much of a refused trailer was kept depends on the cut. */
        FUZZ_CHECK(OneStartsTheOther(a.kept, b.kept));
        return;
    }
    FUZZ_CHECK(a.kept == b.kept);
    if (a.status == CHUNKS_MORE)
        FUZZ_CHECK(a.rest == b.rest && a.completeAtClose == b.completeAtClose);
}

/* The bytes behind the head through the chunk decoder, three ways; its
 * limit is tight when the switch says so, so that it is reached. */
void CheckDecoder(const char* response, size_t length, Pieces* pieces, uint8_t switches)
{
    const std::string whole(response, length);
    const size_t head = whole.find("\r\n\r\n");
    const std::string body = head == std::string::npos ? whole : whole.substr(head + 4);
    const int64_t decodedMax = switches & 0x20 ? int64_t(body.size() / 2) : int64_t(1) << 40;
    const int32_t keepTrailer = switches & 0x40 ? 1 : 0;
    const Decoded once = FeedDecoder(body, nullptr, false, decodedMax, keepTrailer);
    CheckSameDecoding(once, FeedDecoder(body, pieces, false, decodedMax, keepTrailer));
    CheckSameDecoding(once, FeedDecoder(body, nullptr, true, decodedMax, keepTrailer));
    /* Keeping the trailer or not changes nothing before it. */
    const Decoded other = FeedDecoder(body, nullptr, false, decodedMax, !keepTrailer);
    FUZZ_CHECK(other.status == once.status && other.decoded == once.decoded);
    FUZZ_CHECK(other.kept.compare(0, size_t(other.decoded), once.kept, 0, size_t(once.decoded)) ==
               0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 5 || size > 1 << 20)
        return 0;
    Pieces pieces;
    memcpy(&pieces.state, input, 4);
    pieces.state |= 1; /* xorshift needs a non-zero state */
    pieces.largest = 1 + input[4] % 64;

    const char* response = reinterpret_cast<const char*>(input + 5);
    const size_t length = size - 5;
    const Pieces start = pieces;
    Result whole = Feed(response, length, nullptr);
    Result cut = Feed(response, length, &pieces);
    const bool toFile = input[4] & 0x80;
    /* The diverted road in the same pieces as cut. */
    Pieces again = start;
    CheckDiverted(cut, FeedDiverted(response, length, &again, !toFile), toFile);
    again = start;
    CheckDecoder(response, length, &again, input[4]);
    FUZZ_CHECK(cut.status == whole.status);
    FUZZ_CHECK(OneStartsTheOther(whole.held, cut.held));
    FUZZ_CHECK(cut.hasBody == whole.hasBody);
    FUZZ_CHECK(OneStartsTheOther(whole.body, cut.body));
    /* Whatever the pieces, a complete answer with a Content-Length is never
     * shorter than it announced (a head without a status line is taken to
     * the close, and refused later as no HTTP answer). */
    if (whole.status == ASSEMBLY_COMPLETE && whole.headLength > 0) {
        const char* head = whole.held.data();
        int32_t announced = 0;
        int status = 0;
        if (ParseStatusCode(head, whole.headLength, &status) &&
            !IsChunked(head, whole.headLength) &&
            ParseContentLength(head, whole.headLength, &announced) == CONTENT_LENGTH_FOUND)
            FUZZ_CHECK(whole.hasBody && whole.body.size() >= size_t(announced) &&
                       cut.body.size() >= size_t(announced));
    }
    return 0;
}
