#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "http/ResponseAssembly.h"

namespace {

const char CHUNKED_HEAD[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

/* Where a feed stands: the bytes given so far, and the last status. */
struct Feeding {
    size_t fed = 0;
    int status = ASSEMBLY_MORE;
};

/* Called after every successful reserve with the bytes held before it. */
using ReserveWatch = std::function<void(const ResponseAssembly& a, int32_t heldBefore)>;

/*
 * The socket loop's pair of calls: reserves room, copies the next bytes of
 * the response up to end into it (at most what the room holds, and at most
 * receiveMax() when given) and adds them, until end or a final status. False
 * (with a failure recorded) when no room was given.
 */
bool FeedUpTo(ResponseAssembly* a, const std::string& response, size_t end, Feeding* feeding,
              const std::function<size_t()>& receiveMax = nullptr,
              const ReserveWatch& watch = nullptr)
{
    while (feeding->fed < end && feeding->status == ASSEMBLY_MORE) {
        char* space = nullptr;
        int32_t room = 0;
        const int32_t heldBefore = a->held;
        if (!ReserveResponseSpace(a, &space, &room)) {
            ADD_FAILURE() << "no room at " << a->held;
            return false;
        }
        if (watch)
            watch(*a, heldBefore);
        size_t count = std::min(end - feeding->fed, static_cast<size_t>(room));
        if (receiveMax)
            count = std::min(count, receiveMax());
        memcpy(space, response.data() + feeding->fed, count);
        feeding->fed += count;
        feeding->status = AddReceivedBytes(a, static_cast<int32_t>(count));
        EXPECT_LE(a->held, a->capacity);
    }
    return true;
}

struct Outcome {
    int status = ASSEMBLY_MORE;
    size_t fedWhenFinal = 0; /* bytes given when the status stopped being MORE */
    std::string held;        /* data[0 .. held) */
    std::string body;        /* what LocateResponseBody points at */
};

/*
 * Feeds the response in pieces of the given sizes through the reserve/add
 * pair, as the socket loop does (a piece larger than the free room goes in
 * several receives), stops at the first final status and, when close is
 * set, ends with the peer's close.
 */
Outcome Feed(const std::string& response, const std::vector<size_t>& pieces, bool close,
             int wipeOnMove = 0)
{
    Outcome outcome;
    ResponseAssembly a;
    if (!StartResponseAssembly(&a)) {
        ADD_FAILURE() << "no first block";
        return outcome;
    }
    a.wipeOnMove = wipeOnMove;
    Feeding feeding;
    for (size_t piece : pieces) {
        if (!FeedUpTo(&a, response, feeding.fed + piece, &feeding)) {
            EndResponseAssembly(&a);
            return outcome;
        }
        if (feeding.status != ASSEMBLY_MORE)
            break;
    }
    outcome.status = feeding.status;
    outcome.fedWhenFinal = feeding.fed;
    if (close && outcome.status == ASSEMBLY_MORE)
        outcome.status = AddReceivedBytes(&a, 0);
    outcome.held.assign(a.data, static_cast<size_t>(a.held));
    int32_t offset = 0;
    int32_t length = 0;
    if (LocateResponseBody(&a, &offset, &length)) {
        EXPECT_GE(offset, 0);
        EXPECT_LE(int64_t(offset) + length, a.held);
        outcome.body.assign(a.data + offset, static_cast<size_t>(length));
    }
    EndResponseAssembly(&a);
    return outcome;
}

/* The pieces a runner cuts a response of n bytes into. */
using Runner = std::function<std::vector<std::vector<size_t>>(size_t n)>;

std::vector<std::vector<size_t>> Whole(size_t n)
{
    return {{n}};
}

std::vector<std::vector<size_t>> SplitAtEveryByte(size_t n)
{
    std::vector<std::vector<size_t>> splits;
    for (size_t k = 1; k < n; k++)
        splits.push_back({k, n - k});
    return splits;
}

std::vector<std::vector<size_t>> ByteByByte(size_t n)
{
    return {std::vector<size_t>(n, 1)};
}

std::vector<std::vector<size_t>> RandomPieces(size_t n)
{
    std::mt19937 random(20240611);
    std::vector<std::vector<size_t>> splits;
    for (int round = 0; round < 20; round++) {
        std::vector<size_t> pieces;
        for (size_t left = n; left > 0;) {
            size_t piece = 1 + random() % 23;
            piece = piece < left ? piece : left;
            pieces.push_back(piece);
            left -= piece;
        }
        splits.push_back(pieces);
    }
    return splits;
}

const struct {
    const char* name;
    Runner cut;
} RUNNERS[] = {
    {"whole", Whole},
    {"split at every byte", SplitAtEveryByte},
    {"byte by byte", ByteByByte},
    {"random pieces", RandomPieces},
};

/* Where feeding in these pieces must reach a final status: at the end of the
 * piece that holds the needed-th byte. */
size_t PieceEnd(const std::vector<size_t>& pieces, size_t needed)
{
    size_t end = 0;
    for (size_t piece : pieces) {
        end += piece;
        if (end >= needed)
            break;
    }
    return end;
}

struct ChunkedCase {
    const char* name;
    std::string body; /* the raw bytes after the head that decide the status */
    std::string rest; /* raw bytes behind them, never needed for the status */
    bool close;       /* the peer closes after the last byte */
    int status;
    std::string decoded; /* the body found */
    std::string after;   /* what is held behind the decoded data */
};

const ChunkedCase CHUNKED_CASES[] = {
    {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "", false, ASSEMBLY_COMPLETE,
     "hello world", ""},
    {"extensions, upper case, white space",
     "A;name=value\r\n0123456789\r\n  3 \r\nabc\r\n000;last\r\n\r\n", "", false, ASSEMBLY_COMPLETE,
     "0123456789abc", ""},
    {"framing bytes inside the data", "7\r\n0\r\n\r\n\r\n\r\n0\r\n\r\n", "", false,
     ASSEMBLY_COMPLETE, "0\r\n\r\n\r\n", ""},
    {"no data at all", "0\r\n\r\n", "", false, ASSEMBLY_COMPLETE, "", ""},
    {"trailer fields stay behind the data", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "", false,
     ASSEMBLY_COMPLETE, "abc", "X-Sum: 1\r\nY: 2\r\n"},
    {"bytes after the last chunk are no part of it", "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 200", false,
     ASSEMBLY_COMPLETE, "abc", ""},
    {"close inside the trailer keeps the data", "3\r\nabc\r\n0\r\nX-Sum", "", true,
     ASSEMBLY_COMPLETE, "abc", "X-Sum"},
    {"close right after the zero-size line", "3\r\nabc\r\n0\r\n", "", true, ASSEMBLY_COMPLETE,
     "abc", ""},
    {"close inside a size line holds the data, not the line", "3\r\nabc\r\n1;x=y", "", true,
     ASSEMBLY_TRUNCATED, "abc", ""},
    {"close inside data", "5\r\nhel", "", true, ASSEMBLY_TRUNCATED, "hel", ""},
    {"close before the data's line end", "3\r\nabc\r", "", true, ASSEMBLY_TRUNCATED, "abc", ""},
    {"close with no chunk at all", "", "", true, ASSEMBLY_TRUNCATED, "", ""},
    {"no hex digit", "3\r\nabc\r\nzz\r\n", "", false, ASSEMBLY_BAD_CHUNK_SIZE, "", ""},
    {"empty size line", "\r\n", "0\r\n\r\n", false, ASSEMBLY_BAD_CHUNK_SIZE, "", ""},
    {"leading zeros beyond eight digits", "000000005\r\nhello\r\n0000000000\r\n\r\n", "", false,
     ASSEMBLY_COMPLETE, "hello", ""},
    {"nine significant digits", "100000005\r\n", "hello\r\n0\r\n\r\n", false,
     ASSEMBLY_BAD_CHUNK_SIZE, "", ""},
    {"sixteen f", "ffffffffffffffff\r\n", "hello\r\n0\r\n\r\n", false, ASSEMBLY_BAD_CHUNK_SIZE, "",
     ""},
    {"junk after the digits", "5 x\r\n", "hello\r\n0\r\n\r\n", false, ASSEMBLY_BAD_CHUNK_SIZE, "",
     ""},
    {"data longer than its size", "3\r\nabcd", "\r\n0\r\n\r\n", false, ASSEMBLY_BAD_CHUNK_SIZE, "",
     ""},
    {"data without its line end", "3\r\nabc0", "\r\n\r\n", false, ASSEMBLY_BAD_CHUNK_SIZE, "", ""},
    {"a chunk no block could hold", "7fffffff\r\n", "abc", false, ASSEMBLY_BAD_CHUNK_SIZE, "", ""},
};

} // namespace

TEST(ResponseAssembly, ChunkedBodiesDecodeHoweverTheyAreCut)
{
    for (const auto& runner : RUNNERS) {
        for (const ChunkedCase& c : CHUNKED_CASES) {
            const std::string response = CHUNKED_HEAD + c.body + c.rest;
            const size_t needed = response.size() - c.rest.size();
            for (const std::vector<size_t>& pieces : runner.cut(response.size())) {
                Outcome got = Feed(response, pieces, c.close);
                std::string where = std::string(runner.name) + ", " + c.name;
                ASSERT_EQ(c.status, got.status) << where;
                /* final as soon as the deciding byte is held, not before */
                EXPECT_EQ(PieceEnd(pieces, needed), got.fedWhenFinal) << where;
                if (c.status == ASSEMBLY_BAD_CHUNK_SIZE)
                    continue;
                EXPECT_EQ(c.decoded, got.body) << where;
                EXPECT_EQ(CHUNKED_HEAD + c.decoded + c.after, got.held) << where;
            }
        }
    }
}

TEST(ResponseAssembly, ChunkedCodingWinsOverContentLength)
{
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"
                                 "Transfer-Encoding: gzip, chunked\r\n\r\n"
                                 "5\r\nhello\r\n0\r\n\r\n";
    for (const auto& runner : RUNNERS) {
        for (const std::vector<size_t>& pieces : runner.cut(response.size())) {
            Outcome got = Feed(response, pieces, false);
            ASSERT_EQ(ASSEMBLY_COMPLETE, got.status) << runner.name;
            EXPECT_EQ("hello", got.body) << runner.name;
        }
    }
}

TEST(ResponseAssembly, OtherFramings)
{
    struct Case {
        const char* name;
        std::string response; /* the bytes that decide the status */
        std::string rest;     /* bytes behind them, never needed */
        bool close;
        int status;
        const char* body; /* null: not checked */
    } cases[] = {
        {"Content-Length met", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "", false,
         ASSEMBLY_COMPLETE, "hello"},
        {"Content-Length 0 is complete with the head",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", false, ASSEMBLY_COMPLETE, ""},
        {"close before the Content-Length body",
         "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", "", true, ASSEMBLY_TRUNCATED,
         "hello"},
        {"leading zeros in Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 000000000005\r\n\r\nhello", "", false,
         ASSEMBLY_COMPLETE, "hello"},
        {"equal Content-Length fields",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
         "Content-Length: 5, 5\r\n\r\nhello",
         "", false, ASSEMBLY_COMPLETE, "hello"},
        {"negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "hello", false,
         ASSEMBLY_BAD_CONTENT_LENGTH, nullptr},
        {"unreadable Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", "hello",
         true, ASSEMBLY_BAD_CONTENT_LENGTH, nullptr},
        {"empty Content-Length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", "hello", true,
         ASSEMBLY_BAD_CONTENT_LENGTH, nullptr},
        {"differing Content-Length fields",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
         "Content-Length: 3\r\n\r\n",
         "hello", true, ASSEMBLY_BAD_CONTENT_LENGTH, nullptr},
        /* a length no block holds is refused with the head, so ten bytes and
         * a close are never a complete answer */
        {"eleven-digit Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
         "0123456789", true, ASSEMBLY_TOO_LARGE, nullptr},
        {"Content-Length of the largest count",
         "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n", "0123456789", true,
         ASSEMBLY_TOO_LARGE, nullptr},
        {"neither field: the close ends the body", "HTTP/1.0 200 OK\r\n\r\nhello", "", true,
         ASSEMBLY_COMPLETE, "hello"},
        {"neither field: no close, no end", "HTTP/1.0 200 OK\r\n\r\nhello", "", false,
         ASSEMBLY_MORE, "hello"},
        {"a field name inside another is no framing",
         "HTTP/1.1 200 OK\r\nX-Content-Length: 2\r\n\r\nhello", "", false, ASSEMBLY_MORE, "hello"},
        {"a head without a status line ends at the close",
         "XTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", "", true, ASSEMBLY_COMPLETE, "hello"},
        {"close before the head is complete", "HTTP/1.1 200 OK\r\nContent-Len", "", true,
         ASSEMBLY_COMPLETE, nullptr},
        {"close before anything arrived", "", "", true, ASSEMBLY_COMPLETE, nullptr},
    };
    for (const Case& c : cases) {
        const std::string response = c.response + c.rest;
        for (const auto& runner : RUNNERS) {
            for (const std::vector<size_t>& pieces : runner.cut(response.size())) {
                Outcome got = Feed(response, pieces, c.close);
                std::string where = std::string(runner.name) + ", " + c.name;
                ASSERT_EQ(c.status, got.status) << where;
                EXPECT_EQ(PieceEnd(pieces, c.response.size()), got.fedWhenFinal) << where;
                EXPECT_EQ(response.substr(0, got.fedWhenFinal), got.held) << where;
                if (c.body) {
                    EXPECT_EQ(c.body, got.body) << where;
                }
            }
        }
    }
    /* Bytes behind the Content-Length body that arrive with it stay in it. */
    const std::string extraBytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello";
    Outcome extra = Feed(extraBytes, {extraBytes.size()}, false);
    EXPECT_EQ(ASSEMBLY_COMPLETE, extra.status);
    EXPECT_EQ("hello", extra.body);
}

namespace {

struct Growth {
    int status = ASSEMBLY_MORE;
    std::vector<int32_t> capacities; /* every size the block had, in order */
    int32_t held = 0;
};

/*
 * Feeds the response in receives of at most 40000 bytes (awkward sizes that
 * never fill the room at once), then closes when close is set, and records
 * every size of the block. Each growth must stay within a factor two of the
 * bytes held, or at the floor, and (due > 0) within the announced response.
 */
Growth WatchGrowth(const std::string& response, bool close, int64_t due = 0)
{
    Growth growth;
    ResponseAssembly a;
    if (!StartResponseAssembly(&a)) {
        ADD_FAILURE() << "no first block";
        return growth;
    }
    growth.capacities.push_back(a.capacity);
    const ReserveWatch watch = [&](const ResponseAssembly& grown, int32_t heldBefore) {
        if (grown.capacity == growth.capacities.back())
            return;
        growth.capacities.push_back(grown.capacity);
        EXPECT_LE(int64_t(grown.capacity),
                  std::max<int64_t>(2 * int64_t(heldBefore), RESPONSE_GROWTH_FLOOR));
        if (due > 0) {
            EXPECT_LE(grown.capacity, due);
        }
    };
    Feeding feeding;
    FeedUpTo(
        &a, response, response.size(), &feeding, [] { return static_cast<size_t>(40000); }, watch);
    growth.status = feeding.status;
    if (close && growth.status == ASSEMBLY_MORE)
        growth.status = AddReceivedBytes(&a, 0);
    growth.held = a.held;
    EndResponseAssembly(&a);
    return growth;
}

std::string LengthHead(int64_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

} // namespace

TEST(ResponseAssembly, BlockGrowsWithTheBytesNeverPastTheDueLength)
{
    const int32_t F = RESPONSE_GROWTH_FLOOR;

    /* Less than the floor announced: one step, to exactly the due length. */
    const std::string small = LengthHead(1000000) + std::string(1000000, 'x');
    Growth got = WatchGrowth(small, false, static_cast<int64_t>(small.size()));
    EXPECT_EQ(ASSEMBLY_COMPLETE, got.status);
    EXPECT_EQ((std::vector<int32_t>{RESPONSE_INITIAL_CAPACITY, int32_t(small.size())}),
              got.capacities);

    /* More: the floor, then doubling as the bytes come, ending at the due
     * length rather than at the next power of two. */
    const std::string large =
        LengthHead(5 * static_cast<int64_t>(F)) + std::string(5 * static_cast<size_t>(F), 'x');
    got = WatchGrowth(large, false, static_cast<int64_t>(large.size()));
    EXPECT_EQ(ASSEMBLY_COMPLETE, got.status);
    EXPECT_EQ(
        (std::vector<int32_t>{RESPONSE_INITIAL_CAPACITY, F, 2 * F, 4 * F, int32_t(large.size())}),
        got.capacities);

    /* A body ended by the close, and a head that never ends, grow the same
     * bounded way. */
    const std::string open =
        "HTTP/1.0 200 OK\r\n\r\n" + std::string(3 * static_cast<size_t>(F), 'y');
    got = WatchGrowth(open, true);
    EXPECT_EQ(ASSEMBLY_COMPLETE, got.status);
    EXPECT_EQ((std::vector<int32_t>{RESPONSE_INITIAL_CAPACITY, F, 2 * F, 4 * F}), got.capacities);
    const std::string endlessHead =
        "HTTP/1.1 200 OK\r\nX: " + std::string(3 * static_cast<size_t>(F), 'h');
    got = WatchGrowth(endlessHead, false);
    EXPECT_EQ(ASSEMBLY_MORE, got.status);
    EXPECT_EQ((std::vector<int32_t>{RESPONSE_INITIAL_CAPACITY, F, 2 * F, 4 * F}), got.capacities);
}

TEST(ResponseAssembly, AHugeAnnouncedLengthIsNotTakenOnTrust)
{
    /* Announced: 256 MiB, or the most a block can take behind this head;
     * 70 KB arrive, then the close. The block stays at the floor. */
    const std::string probe = LengthHead(RESPONSE_MAX_CAPACITY);
    const int64_t mostThatFits = RESPONSE_MAX_CAPACITY - static_cast<int64_t>(probe.size());
    ASSERT_EQ(probe.size(), LengthHead(mostThatFits).size());
    for (int64_t announced : {static_cast<int64_t>(268435000), mostThatFits}) {
        const std::string head = LengthHead(announced);
        Growth got = WatchGrowth(head + std::string(70000, 'z'), true, announced + head.size());
        EXPECT_EQ(ASSEMBLY_TRUNCATED, got.status) << announced;
        EXPECT_EQ(int32_t(head.size() + 70000), got.held) << announced;
        EXPECT_LT(got.capacities.back(), 2 * 1048576) << announced;
    }
    /* One byte more than fits: refused with the head, before the body. */
    const std::string over = LengthHead(mostThatFits + 1);
    Growth got = WatchGrowth(over + "0123456789", true);
    EXPECT_EQ(ASSEMBLY_TOO_LARGE, got.status);
    EXPECT_EQ((std::vector<int32_t>{RESPONSE_INITIAL_CAPACITY}), got.capacities);
}

TEST(ResponseAssembly, ChunkedGrowthFollowsTheDecodedBytes)
{
    /* Chunks announcing far more than arrives, and a long body in chunks:
     * the block follows what is held, whatever a size line says. */
    std::string response = std::string(CHUNKED_HEAD) + "10000000\r\n" + std::string(70000, 'c');
    Growth got = WatchGrowth(response, true);
    EXPECT_EQ(ASSEMBLY_TRUNCATED, got.status);
    EXPECT_LT(got.capacities.back(), 2 * 1048576);

    response = CHUNKED_HEAD;
    while (response.size() < 3 * static_cast<size_t>(RESPONSE_GROWTH_FLOOR))
        response += "186a0\r\n" + std::string(100000, 'd') + "\r\n";
    response += "0\r\n\r\n";
    got = WatchGrowth(response, false);
    EXPECT_EQ(ASSEMBLY_COMPLETE, got.status);
}

TEST(ResponseAssembly, RefusesToGrowPastTheLargestCount)
{
    ResponseAssembly a;
    ASSERT_EQ(1, StartResponseAssembly(&a));
    char* block = a.data;
    /* Pretend the block is full at the largest size (reaching it by
     * receives would take 2 GiB, too much for a unit test): growth is
     * refused before any allocation, and the block stays with the assembly.
     * The one test that writes the record; it writes only the counts a
     * caller reads, never the decoder's state. */
    a.capacity = RESPONSE_MAX_CAPACITY;
    a.held = RESPONSE_MAX_CAPACITY;
    char* space = nullptr;
    int32_t room = 0;
    EXPECT_EQ(0, ReserveResponseSpace(&a, &space, &room));
    EXPECT_EQ(block, a.data);
    a.capacity = RESPONSE_INITIAL_CAPACITY;
    a.held = 0;
    EndResponseAssembly(&a);
}

TEST(ResponseAssembly, RefusesCountsBeyondTheRoom)
{
    ResponseAssembly a;
    ASSERT_EQ(1, StartResponseAssembly(&a));
    EXPECT_EQ(ASSEMBLY_TRUNCATED, AddReceivedBytes(&a, RESPONSE_INITIAL_CAPACITY + 1));
    EXPECT_EQ(0, a.held);
    EndResponseAssembly(&a);
    ASSERT_EQ(1, StartResponseAssembly(&a));
    EXPECT_EQ(ASSEMBLY_TRUNCATED, AddReceivedBytes(&a, -1));
    EndResponseAssembly(&a);
}

TEST(ResponseAssembly, TakeResponseBodyHandsOverTheShrunkBlock)
{
    struct Case {
        std::string response;
        int taken;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, "hello"},
        {std::string(CHUNKED_HEAD) + "3\r\nabc\r\n2\r\nde\r\n0\r\nX: y\r\n\r\n", 1, "abcde"},
        {"HTTP/1.1 204 No Content\r\n\r\n", 0, ""},
        {"HTTP/1.1 200 OK\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        ResponseAssembly a;
        ASSERT_EQ(1, StartResponseAssembly(&a));
        Feeding feeding;
        ASSERT_TRUE(FeedUpTo(&a, c.response, c.response.size(), &feeding));
        int status = feeding.status;
        if (status == ASSEMBLY_MORE)
            status = AddReceivedBytes(&a, 0);
        ASSERT_EQ(ASSEMBLY_COMPLETE, status) << c.response;
        const int32_t held = a.held;
        ByteBuffer out = {0, nullptr};
        ASSERT_EQ(c.taken, TakeResponseBody(&a, &out)) << c.response;
        if (c.taken) {
            EXPECT_EQ(c.body, std::string(reinterpret_cast<char*>(out.data), out.length));
            EXPECT_EQ(nullptr, a.data);
            EXPECT_EQ(0, TakeResponseBody(&a, &out));
            FreeByteBuffer(&out);
        } else {
            EXPECT_EQ(nullptr, out.data);
            EXPECT_EQ(held, a.held);
        }
        EndResponseAssembly(&a);
    }
}

TEST(ResponseAssembly, LargeChunkedBodyDecodesInPlace)
{
    /* 2 MB in chunks of varying size, received in odd pieces: the block ends
     * up holding little more than the decoded body. */
    std::string response = CHUNKED_HEAD;
    std::string expected;
    std::mt19937 random(7);
    while (expected.size() < 2000000) {
        size_t size = 1 + random() % 5000;
        std::string data(size, static_cast<char>('a' + random() % 26));
        char line[32];
        snprintf(line, sizeof line, "%zx\r\n", size);
        response += line + data + "\r\n";
        expected += data;
    }
    response += "0\r\n\r\n";

    ResponseAssembly a;
    ASSERT_EQ(1, StartResponseAssembly(&a));
    Feeding feeding;
    ASSERT_TRUE(FeedUpTo(&a, response, response.size(), &feeding,
                         [&] { return size_t(1 + random() % 70000); }));
    ASSERT_EQ(ASSEMBLY_COMPLETE, feeding.status);
    ASSERT_EQ(std::string(CHUNKED_HEAD) + expected, std::string(a.data, size_t(a.held)));
    EXPECT_LE(a.capacity, 4 * 1048576); /* doubling over the decoded size only */
    EndResponseAssembly(&a);
}

TEST(ResponseAssembly, AnAnswerThatMayQuoteCredentialsGrowsToTheSameBytes)
{
    /* Such a block moves by copy and wipe instead of realloc: the bytes
     * carried over, chunked leftovers included, must be the same. */
    std::string chunked = "HTTP/1.1 502 Bad Gateway\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string decoded;
    for (int i = 0; i < 300; i++) {
        std::string data(10000 + i, static_cast<char>('a' + i % 26));
        char line[16];
        snprintf(line, sizeof line, "%x\r\n", static_cast<unsigned>(data.size()));
        chunked += line + data + "\r\n";
        decoded += data;
    }
    chunked += "0\r\nX-Trailer: 1\r\n\r\n";
    const std::string closed =
        "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n" + std::string(3 * 1024 * 1024, 'q');
    const std::string* responses[] = {&chunked, &closed};
    for (const std::string* response : responses) {
        for (size_t piece :
             {static_cast<size_t>(1000), static_cast<size_t>(65536), response->size()}) {
            std::vector<size_t> pieces(response->size() / piece, piece);
            if (response->size() % piece)
                pieces.push_back(response->size() % piece);
            Outcome plain = Feed(*response, pieces, true, 0);
            Outcome wiped = Feed(*response, pieces, true, 1);
            EXPECT_EQ(ASSEMBLY_COMPLETE, wiped.status) << piece;
            EXPECT_EQ(plain.status, wiped.status) << piece;
            EXPECT_TRUE(plain.held == wiped.held) << piece;
            EXPECT_TRUE(plain.body == wiped.body) << piece;
        }
    }
    EXPECT_TRUE(Feed(chunked, {chunked.size()}, true, 1).body == decoded);
}
