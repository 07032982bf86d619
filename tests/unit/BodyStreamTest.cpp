/*
 * A diverted body against the same answer kept whole in the assembly: for
 * every answer and every way of cutting it into receives, the status, the
 * body, and for a cut answer the count held and its first bytes must be the
 * ones the whole-answer assembly gives.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "http/BodyStream.h"
#include "http/ResponseAssembly.h"

namespace {

const std::string CHUNKED = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Only the fields that belong to the final status are filled. The others keep their empty defaults
// on both roads, so ExpectSame can compare them whatever the status is.
struct Seen {
    int status = ASSEMBLY_MORE;
    std::string body;  /* on COMPLETE */
    int64_t held = 0;  /* on TRUNCATED: the count the message shows */
    std::string start; /* on TRUNCATED: the first bytes of what was held */
};

/* What an assembly that kept the answer shows for status; ends it. */
Seen SeenInAssembly(ResponseAssembly* a, int status)
{
    Seen seen;
    seen.status = status;
    int32_t offset = 0;
    int32_t length = 0;
    // The body is copied out here because the block it lies in belongs to the assembly, which is
    // ended before the return.
    if (status == ASSEMBLY_COMPLETE && LocateResponseBody(a, &offset, &length))
        seen.body.assign(a->data + offset, static_cast<size_t>(length));
    if (status == ASSEMBLY_TRUNCATED) {
        seen.held = a->held;
        seen.start.assign(a->data, static_cast<size_t>(a->held));
    }
    EndResponseAssembly(a);
    return seen;
}

/* Feeds pieces through reserve/add into an assembly that keeps everything,
 * then closes. */
Seen KeptWhole(const std::string& answer, const std::vector<size_t>& pieces)
{
    ResponseAssembly a;
    EXPECT_TRUE(StartResponseAssembly(&a));
    size_t fed = 0;
    int status = ASSEMBLY_MORE;
    for (size_t piece : pieces) {
        const size_t end = fed + piece;
        // A piece larger than the reserved room goes in by several adds. Bytes behind a final
        // status are not fed any more.
        while (fed < end && status == ASSEMBLY_MORE) {
            char* space = nullptr;
            int32_t room = 0;
            EXPECT_TRUE(ReserveResponseSpace(&a, &space, &room));
            const size_t count =
                end - fed < static_cast<size_t>(room) ? end - fed : static_cast<size_t>(room);
            memcpy(space, answer.data() + fed, count);
            fed += count;
            status = AddReceivedBytes(&a, static_cast<int32_t>(count));
        }
    }
    // A count of 0 is how a receive reports that the peer closed. It completes a body that runs
    // until the close and leaves one with an unfinished length or chunk truncated.
    if (status == ASSEMBLY_MORE)
        status = AddReceivedBytes(&a, 0);
    return SeenInAssembly(&a, status);
}

/* The sink of the file road, in memory. */
int AppendTo(void* context, const char* data, size_t count)
{
    static_cast<std::string*>(context)->append(data, count);
    return 1;
}

/* The same pieces into a diverting assembly and then a body stream, to
 * memory or to a sink. */
Seen Diverted(const std::string& answer, const std::vector<size_t>& pieces, bool toMemory)
{
    Seen seen;
    ResponseAssembly a;
    EXPECT_TRUE(StartResponseAssembly(&a));
    // Must be set before the first bytes go in: it is what makes the assembly stop behind the head
    // with ASSEMBLY_BODY_AHEAD, where KeptWhole goes on collecting.
    a.divertBody = toMemory ? DIVERT_MEMORY : DIVERT_FILE;
    size_t fed = 0;
    int status = ASSEMBLY_MORE;
    size_t pieceIndex = 0;
    // What is left of the current piece carries over from the head loop to the stream loop, so a
    // piece that spans the end of the head is still cut at the same places.
    size_t pieceLeft = pieces.empty() ? 0 : pieces[0];
    /* The head: into the assembly's block, as the socket loop does. */
    while (status == ASSEMBLY_MORE && fed < answer.size()) {
        char* space = nullptr;
        int32_t room = 0;
        EXPECT_TRUE(ReserveResponseSpace(&a, &space, &room));
        const size_t count =
            pieceLeft < static_cast<size_t>(room) ? pieceLeft : static_cast<size_t>(room);
        memcpy(space, answer.data() + fed, count);
        fed += count;
        pieceLeft -= count;
        if (pieceLeft == 0 && ++pieceIndex < pieces.size())
            pieceLeft = pieces[pieceIndex];
        status = AddReceivedBytes(&a, static_cast<int32_t>(count));
    }
    if (status == ASSEMBLY_MORE)
        status = AddReceivedBytes(&a, 0);
    if (status != ASSEMBLY_BODY_AHEAD) {
        /* Refused at the head, or no 2xx: the assembly keeps it all. */
        return SeenInAssembly(&a, status);
    }

    BodySetup setup;
    // The setup takes the body's framing from the head just read. The sink is added afterwards and
    // has to be there before the stream starts.
    SetUpDivertedBody(&a, toMemory, &setup);
    std::string sunk;
    if (!toMemory) {
        setup.sink = AppendTo;
        setup.sinkContext = &sunk;
    }
    BodyStream b;
    EXPECT_TRUE(StartBodyStream(&b, &setup));
    int32_t framing = 0;
    int64_t announced = 0;
    const char* first = nullptr;
    int32_t count = 0;
    // The receive that ended the head may have brought body bytes along; they come first in the
    // body and so are fed before the rest. For the "length" answer in one piece these are the five
    // bytes of "hello". When a cut falls right behind the head the count is 0, and feeding nothing
    // must not count as a close: that is CloseBodyStream's part.
    EXPECT_TRUE(DivertedBody(&a, &framing, &announced, &first, &count));
    status = FeedBodyStream(&b, first, static_cast<size_t>(count));
    /* The rest: in the same pieces, each no longer than the stream's room. */
    while (status == ASSEMBLY_MORE && fed < answer.size()) {
        // The room may be smaller than the piece, whose rest then waits for the next turn. It must
        // be above 0, or the loop would stand still.
        size_t take = BodyStreamRoom(&b, pieceLeft);
        EXPECT_GT(take, 0u);
        status = FeedBodyStream(&b, answer.data() + fed, take);
        fed += take;
        pieceLeft -= take;
        if (pieceLeft == 0 && ++pieceIndex < pieces.size())
            pieceLeft = pieces[pieceIndex];
    }
    if (status == ASSEMBLY_MORE)
        status = CloseBodyStream(&b);
    seen.status = status;
    if (status == ASSEMBLY_COMPLETE) {
        if (toMemory) {
            ByteBuffer body = {0, nullptr};
            if (TakeStreamBody(&b, &body))
                seen.body.assign(reinterpret_cast<char*>(body.data), body.length);
            FreeByteBuffer(&body);
        } else {
            seen.body = sunk;
        }
    }
    if (status == ASSEMBLY_TRUNCATED) {
        ByteBuffer start = {0, nullptr};
        // The head is still read from the assembly's block here, so the assembly has to outlive
        // the body stream up to this call.
        EXPECT_TRUE(BodyStreamHeld(&b, a.data, a.headLength, &seen.held, &start));
        seen.start.assign(reinterpret_cast<char*>(start.data), start.length);
        FreeByteBuffer(&start);
    }
    EndBodyStream(&b, true);
    EndResponseAssembly(&a);
    return seen;
}

void ExpectSame(const Seen& kept, const Seen& diverted, const char* road)
{
    SCOPED_TRACE(road);
    EXPECT_EQ(kept.status, diverted.status);
    // Compared as a truth value so that a failure prints the two sizes and not bodies of 300000
    // bytes.
    EXPECT_TRUE(kept.body == diverted.body)
        << kept.body.size() << " against " << diverted.body.size();
    EXPECT_EQ(kept.held, diverted.held);
    /* What a cut answer shows starts the same; the stream keeps the head and
     * the body's first BODY_PREFIX_KEPT bytes. */
    ASSERT_LE(diverted.start.size(), kept.start.size());
    EXPECT_TRUE(kept.start.compare(0, diverted.start.size(), diverted.start) == 0);
    // The stream may show less than the assembly kept, but not less than 4096 bytes or all there
    // was. The "length cut" answer is 40 bytes of head and 10 of body, so all 50 must be there.
    const size_t enough = kept.start.size() < 4096 ? kept.start.size() : 4096;
    EXPECT_GE(diverted.start.size(), enough);
}

// Bytes that depend on their position, so lost, doubled or swapped blocks show. The shifted term
// moves the pattern on: bytes 256 apart differ by 2, and the whole repeats only after 32768. CR
// and LF occur among the values, so a chunk's data can look like framing.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131 + (i >> 7) + 17) & 0xFF);
    return s;
}

// Each size line is hexadecimal with an extension, and the last chunk takes what remains: 300000
// bytes in chunks of 70001 give four lines "11171;e=1" and one "4e1c;e=1". The tail decides the
// ending: a zero chunk completes the answer, an empty tail leaves it cut.
std::string Chunked(const std::string& body, size_t chunk, const std::string& tail)
{
    std::string out = CHUNKED;
    for (size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        char line[32];
        snprintf(line, sizeof line, "%zx;e=1\r\n", piece.size());
        out += line + piece + "\r\n";
    }
    return out + tail;
}

/* A diverting assembly given head alone, and the body stream it hands the
 * body to (to memory, or to a file's limits); true when both started. */
bool StreamAfterHead(const std::string& head, bool toMemory, ResponseAssembly* a, BodyStream* b)
{
    if (!StartResponseAssembly(a))
        return false;
    a->divertBody = toMemory ? DIVERT_MEMORY : DIVERT_FILE;
    char* space = nullptr;
    int32_t room = 0;
    if (!ReserveResponseSpace(a, &space, &room) || room < int32_t(head.size()))
        return false;
    memcpy(space, head.data(), head.size());
    if (AddReceivedBytes(a, int32_t(head.size())) != ASSEMBLY_BODY_AHEAD)
        return false;
    BodySetup setup;
    SetUpDivertedBody(a, toMemory ? 1 : 0, &setup);
    return StartBodyStream(b, &setup) == 1;
}

struct Case {
    const char* name;
    std::string answer;
};

std::vector<Case> Cases()
{
    const std::string big = Pattern(300000);
    // No result is written beside an answer, as the whole-answer assembly is the measure. An
    // answer may therefore be malformed or cut anywhere; what counts is that both roads judge it
    // alike.
    return {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"length with bytes past it", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"},
        {"length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"length large",
         "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + big + "more past the length"},
        {"length cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."},
        {"length large cut", "HTTP/1.1 206 OK\r\nContent-Length: 400000\r\n\r\n" + big},
        {"close", "HTTP/1.0 200 OK\r\n\r\nuntil the close"},
        {"close large", "HTTP/1.0 200 OK\r\n\r\n" + big},
        {"close empty", "HTTP/1.1 204 No Content\r\n\r\n"},
        {"chunked with extensions and trailer",
         CHUNKED + "5;a=b\r\nhello\r\n1;x=\"y\"\r\n \r\n6\r\nworld!\r\n0\r\nX-T: 1\r\nY: 2\r\n\r\n"
                   "dropped"},
        {"chunked large", Chunked(big, 70001, "0\r\n\r\n")},
        {"chunked leading zeros", CHUNKED + "000000005\r\nhello\r\n0000\r\n\r\n"},
        {"chunked cut in data", Chunked(big, 100000, "").substr(0, 250000)},
        {"chunked cut in a size line", CHUNKED + "5\r\nhello\r\n1"},
        {"chunked cut at the CR behind data", CHUNKED + "5\r\nhello\r"},
        {"chunked cut large in a size line", Chunked(big, 90000, "3")},
        {"chunked trailer cut", CHUNKED + "3\r\nabc\r\n0\r\nX-T: 1"},
        {"chunked trailer with a bare LF", CHUNKED + "3\r\nabc\r\n0\r\nX\nY\r\n\r\n"},
        {"chunk size no digit", CHUNKED + "zz\r\nhello\r\n0\r\n\r\n"},
        {"chunk size nine digits", CHUNKED + "100000005\r\nhello\r\n0\r\n\r\n"},
        {"chunk size with a bare LF", CHUNKED + "5\nhello\r\n0\r\n\r\n"},
        {"chunk data longer than its size", CHUNKED + "3\r\nhello\r\n0\r\n\r\n"},
        {"chunk line beyond its limit", CHUNKED + "5;" + std::string(5000, 'x') + "\r\nhello"},
        {"chunk line at its limit",
         CHUNKED + "5;" + std::string(CHUNK_LINE_MAX - 5, 'x') + "\r\nhello\r\n0\r\n\r\n"},
        {"bad chunk after a large body", Chunked(big, 100000, "zz\r\n")},
        {"chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "a\r\n0123456789\r\n0\r\n\r\n"},
        {"unreadable length", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello"},
        {"500 chunked stays whole", "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n"
                                    "4\r\nfail\r\n0\r\n\r\n"},
        {"401 cut stays whole", "HTTP/1.1 401 No\r\nContent-Length: 90\r\n\r\nshort"},
        {"no status line stays whole", "hello there\r\n\r\nbody"},
        {"length no block holds", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nab"},
    };
}

std::vector<std::vector<size_t>> Splits(size_t n)
{
    std::vector<std::vector<size_t>> splits = {{n}};
    // The fixed seed, with a plain remainder in place of a library distribution, gives the same
    // cuts on every platform, so a failure can be repeated. Three rounds use pieces of 1 to 7
    // bytes, three use pieces of up to 70000.
    std::mt19937 random(77);
    for (int round = 0; round < 6; round++) {
        std::vector<size_t> pieces;
        const size_t most = round < 3 ? 7 : 70000;
        for (size_t left = n; left > 0;) {
            size_t piece = 1 + random() % most;
            piece = piece < left ? piece : left;
            pieces.push_back(piece);
            left -= piece;
        }
        splits.push_back(pieces);
    }
    // Short answers are also cut in two at every inner position, which puts a receive boundary
    // inside each CRLF and size line. No piece is empty, since Diverted would pass a 0 to
    // AddReceivedBytes, which means a close.
    if (n < 400)
        for (size_t k = 1; k < n; k++)
            splits.push_back({k, n - k});
    return splits;
}

} // namespace

TEST(BodyStream, GivesWhatTheWholeAnswerAssemblyGives)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (const std::vector<size_t>& pieces : Splits(c.answer.size())) {
            const Seen kept = KeptWhole(c.answer, pieces);
            ExpectSame(kept, Diverted(c.answer, pieces, true), "memory");
            // On this answer the roads differ by design: a sink needs no block for the whole body,
            // so the announced length is no reason to refuse it. The next test covers it.
            if (std::string(c.name) != "length no block holds")
                ExpectSame(kept, Diverted(c.answer, pieces, false), "sink");
            // An ASSERT in ExpectSame leaves only that function, so the loops have to be ended
            // here.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(BodyStream, AFileBodyTakesLengthsNoBlockHolds)
{
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nab";
    EXPECT_EQ(ASSEMBLY_TOO_LARGE, KeptWhole(answer, {answer.size()}).status);
    const Seen memory = Diverted(answer, {answer.size()}, true);
    EXPECT_EQ(ASSEMBLY_TOO_LARGE, memory.status);
    const Seen file = Diverted(answer, {answer.size()}, false);
    EXPECT_EQ(ASSEMBLY_TRUNCATED, file.status);
    EXPECT_EQ(int64_t(answer.size()), file.held);
    /* 4 GiB and more: the count is 64 bits all the way. */
    const std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n";
    ResponseAssembly a;
    BodyStream b;
    ASSERT_TRUE(StreamAfterHead(huge, false, &a, &b));
    EXPECT_EQ(5000000000ll, b.setup.announced);
    const std::string piece(1 << 20, 'z');
    int status = ASSEMBLY_MORE;
    for (int64_t sent = 0; sent < 5000000000ll && status == ASSEMBLY_MORE;) {
        const size_t take = BodyStreamRoom(&b, piece.size());
        status = FeedBodyStream(&b, piece.data(), take);
        sent += static_cast<int64_t>(take);
    }
    EXPECT_EQ(ASSEMBLY_COMPLETE, status);
    EXPECT_EQ(5000000000ll, b.decoded);
    EndBodyStream(&b, false);
    EndResponseAssembly(&a);
}

TEST(BodyStream, MemoryAndAddressSpaceFollowTheArrivingBytes)
{
    /* A body without a length commits memory in steps behind the bytes,
     * never more than the growth bound ahead of them, and holds address
     * space in proportion to them: its block starts in a small range and
     * moves to larger ones as it fills, its moves copying less than the
     * range factor's share more than the body. 20 MiB pass two moves. */
    const std::string body = Pattern((20 << 20) + 5);
    const std::string close = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct {
        const char* name;
        std::string head;
        std::string answer;
    } cases[] = {
        {"chunked", CHUNKED, Chunked(body, 65521, "0\r\n\r\n")},
        {"ended by the close", close, close + body},
    };
    const size_t factor = GROWING_RANGE_FACTOR;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseAssembly a;
        BodyStream b;
        ASSERT_TRUE(StreamAfterHead(c.head, true, &a, &b));
        int status = ASSEMBLY_MORE;
        for (size_t at = c.head.size(); at < c.answer.size() && status == ASSEMBLY_MORE;) {
            const size_t take = std::min<size_t>(100000, c.answer.size() - at);
            status = FeedBodyStream(&b, c.answer.data() + at, take);
            at += take;
            const size_t decoded = static_cast<size_t>(b.decoded);
            const size_t bound = std::max<size_t>(2 * decoded, RESPONSE_GROWTH_FLOOR);
            EXPECT_LE(b.block.committed, bound + 4096);
            EXPECT_LE(b.block.committed, b.block.reserved);
            EXPECT_LE(b.block.reserved, std::max<size_t>(RESPONSE_GROWTH_FLOOR, factor * decoded));
            EXPECT_LT((factor - 1) * b.block.moved, factor * decoded + 1);
        }
        if (status == ASSEMBLY_MORE)
            status = CloseBodyStream(&b);
        ASSERT_EQ(ASSEMBLY_COMPLETE, status);
        EXPECT_GT(b.block.moved, 0u) << "the body passed its first range";
        ByteBuffer out = {0, nullptr};
        ASSERT_TRUE(TakeStreamBody(&b, &out));
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(out.data), out.length) == body);
        FreeByteBuffer(&out);
        EndBodyStream(&b, false);
        EndResponseAssembly(&a);
    }
}

TEST(BlockMemory, NextRangeIsTheFactorTimesAtLeastTheNeedAtMostTheMost)
{
    const size_t factor = GROWING_RANGE_FACTOR;
    const size_t top = static_cast<size_t>(-1);
    struct {
        const char* name;
        size_t reserved, need, most, next;
    } cases[] = {
        {"the factor", 1 << 20, (1 << 20) + 1, size_t(1) << 31, factor << 20},
        {"a need beyond the factor", 1 << 20, (factor << 20) + 7, size_t(1) << 31,
         (factor << 20) + 7},
        {"held to the most", 1 << 30, (1 << 30) + 1, size_t(1) << 31, size_t(1) << 31},
        {"no overflow near the top", top / 4, top / 4 + 1, top, top},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.next, NextGrowingRange(c.reserved, c.need, c.most)) << c.name;
}
