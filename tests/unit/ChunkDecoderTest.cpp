/*
 * The chunk decoder by itself, driven as its callers drive it: every case
 * whole, a byte at a time and in random pieces, the rest of each span handed
 * again in front of the next bytes. Whatever the cut, a case gives the same
 * status, the same kept bytes and the same rest. The assembly's and the
 * stream's tests cover the grammar through their roads; these cover what the
 * decoder promises them: the rest, the kept trailer and the limits.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "http/ChunkDecoder.h"
#include "http/ResponseScan.h"

namespace {

struct Decoded {
    int status = CHUNKS_MORE;
    std::string kept; /* everything kept, span after span */
    std::string rest; /* on CHUNKS_MORE: what the caller holds unread at the end */
    int64_t decoded = 0;
    bool completeAtClose = false;
};

/* Feeds body in pieces of the given sizes, as a caller that takes each kept
 * run, decodes the rest of the span again after CHUNKS_AGAIN, and keeps
 * what is left unread in front of the next bytes. */
Decoded Decode(const std::string& body, const std::vector<size_t>& pieces, int64_t decodedMax,
               int32_t keepTrailer)
{
    ChunkDecoder decoder;
    StartChunkDecoder(&decoder, decodedMax, keepTrailer);
    Decoded out;
    std::string pending;
    size_t fed = 0;
    for (size_t piece : pieces) {
        pending += body.substr(fed, piece);
        fed += piece;
        size_t used = 0;
        do {
            DecodedSpan span = {1, 0}; /* overwritten */
            out.status =
                DecodeChunkSpan(&decoder, pending.data() + used, pending.size() - used, &span);
            EXPECT_LE(span.kept, span.used);
            out.kept.append(pending, used, span.kept);
            used += span.used;
            EXPECT_LE(used, pending.size());
            if (out.status == CHUNKS_AGAIN) {
                EXPECT_LT(used, pending.size()); /* the span goes on */
            }
        } while (out.status == CHUNKS_AGAIN);
        pending.erase(0, used);
        if (out.status != CHUNKS_MORE)
            break;
        EXPECT_LT(pending.size(), static_cast<size_t>(CHUNK_LINE_MAX));
    }
    out.rest = pending;
    out.decoded = decoder.decoded;
    out.completeAtClose = ChunksCompleteAtClose(&decoder);
    return out;
}

struct Runner {
    const char* name;
    std::vector<size_t> (*cut)(size_t length);
};

std::vector<size_t> Whole(size_t length)
{
    return {length};
}

std::vector<size_t> ByteByByte(size_t length)
{
    return std::vector<size_t>(length, 1);
}

std::vector<size_t> RandomPieces(size_t length)
{
    std::mt19937 random(static_cast<uint32_t>(length));
    std::vector<size_t> pieces;
    for (size_t left = length; left > 0;) {
        const size_t piece = std::min<size_t>(left, 1 + random() % 9);
        pieces.push_back(piece);
        left -= piece;
    }
    return pieces;
}

const Runner RUNNERS[] = {{"whole", Whole}, {"byte by byte", ByteByByte}, {"pieces", RandomPieces}};

const int64_t ANY = int64_t(1) << 40;

struct Case {
    const char* name;
    std::string body;
    int64_t decodedMax;
    int32_t keepTrailer;
    int status;
    std::string kept;
    std::string rest;     /* checked on CHUNKS_MORE */
    bool completeAtClose; /* checked on CHUNKS_MORE */
};

const std::string LONG_LINE = "5;" + std::string(CHUNK_LINE_MAX, 'x');

const Case CASES[] = {
    {"trailer kept behind the data", "5;a=b\r\nhello\r\n6\r\n world\r\n0\r\nX: 1\r\nY: 2\r\n\r\n",
     ANY, 1, CHUNKS_DONE, "hello worldX: 1\r\nY: 2\r\n", "", false},
    {"trailer dropped", "5;a=b\r\nhello\r\n6\r\n world\r\n0\r\nX: 1\r\nY: 2\r\n\r\n", ANY, 0,
     CHUNKS_DONE, "hello world", "", false},
    {"what follows the body is let go", "3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200", ANY, 1, CHUNKS_DONE,
     "abc", "", false},
    {"a trailer line ends at its first CR LF", "0\r\nA\rB\nC\r\n\r\n", ANY, 1, CHUNKS_DONE,
     "A\rB\nC\r\n", "", false},
    {"cut in a size line", "5\r\nhello\r\n1a;x", ANY, 1, CHUNKS_MORE, "hello", "1a;x", false},
    {"cut at the CR behind data", "5\r\nhello\r", ANY, 1, CHUNKS_MORE, "hello", "\r", false},
    {"cut in data", "5\r\nhel", ANY, 1, CHUNKS_MORE, "hel", "", false},
    {"cut at a trailer line's CR", "0\r\nX: 1\r", ANY, 1, CHUNKS_MORE, "X: 1", "\r", true},
    {"cut at the final CR", "2\r\nab\r\n0\r\n\r", ANY, 0, CHUNKS_MORE, "ab", "\r", true},
    {"a chunk up to the limit", "a\r\n0123456789\r\n0\r\n\r\n", 10, 1, CHUNKS_DONE, "0123456789",
     "", false},
    {"a chunk past the limit", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 10, 1, CHUNKS_BAD_SIZE,
     "hello", "", false},
    {"trailer past the limit", "3\r\nabc\r\n0\r\nX: 12\r\n\r\n", 8, 1, CHUNKS_TOO_LONG, "abc", "",
     false},
    {"dropped trailer past the limit too", "3\r\nabc\r\n0\r\nX: 12\r\n\r\n", 8, 0, CHUNKS_TOO_LONG,
     "abc", "", false},
    {"trailer up to the limit", "3\r\nabc\r\n0\r\nX: 1\r\n\r\n", 9, 1, CHUNKS_DONE, "abcX: 1\r\n",
     "", false},
    {"a size line past its limit", LONG_LINE, ANY, 1, CHUNKS_BAD_SIZE, "", "", false},
    {"no CR LF behind data", "3\r\nabcd\r\n", ANY, 1, CHUNKS_BAD_SIZE, "abc", "", false},
};

} // namespace

TEST(ChunkDecoder, GivesTheSameHoweverTheBodyIsCut)
{
    for (const Runner& runner : RUNNERS) {
        for (const Case& c : CASES) {
            const std::string where = std::string(runner.name) + ", " + c.name;
            const Decoded got =
                Decode(c.body, runner.cut(c.body.size()), c.decodedMax, c.keepTrailer);
            EXPECT_EQ(c.status, got.status) << where;
            if (c.status == CHUNKS_TOO_LONG) {
                /* The data is kept; how much of a refused trailer went with
                 * it depends on where the limit was noticed. */
                EXPECT_EQ(c.kept, got.kept.substr(0, c.kept.size())) << where;
                continue;
            }
            EXPECT_EQ(c.kept, got.kept) << where;
            if (c.status != CHUNKS_MORE)
                continue;
            EXPECT_EQ(c.rest, got.rest) << where;
            EXPECT_EQ(c.completeAtClose, got.completeAtClose) << where;
        }
    }
}

TEST(ChunkDecoder, ALongTrailerLineIsTakenAsItComes)
{
    /* Longer than any rest may be: the decoder never asks for it again, and
     * counts only the data as decoded. */
    const std::string trailer = "Long-Trailer: " + std::string(9000, 't') + "\r\n";
    const std::string body = "5\r\nhello\r\n0\r\n" + trailer + "\r\n";
    for (const Runner& runner : RUNNERS) {
        const Decoded got = Decode(body, runner.cut(body.size()), ANY, 1);
        EXPECT_EQ(CHUNKS_DONE, got.status) << runner.name;
        EXPECT_EQ(5, got.decoded) << runner.name;
        EXPECT_TRUE("hello" + trailer == got.kept) << runner.name;
    }
}
