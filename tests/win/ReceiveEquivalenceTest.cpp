// peers: transport
// What a caller sees of a set of answers, each taken to memory, to a file,
// to both and to a file that cannot be created: the result, the body bytes,
// the error event and the file left behind. The table was recorded from the
// library as it stood before its receive path was rebuilt; any change in it
// is a change a host can see (the one made on purpose is marked in it). Run
// with ORVISTO_EQUIVALENCE_PRINT=1 to print
// the rows as they are now.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/Messages.h"
#include "DLL/Connector.h"
#include "EventCapture.h"
#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "http/HttpExchange.h"

namespace {

// The same port as in BASE_URL, for the test that passes host and port apart; the two have to
// change together.
const int SCRIPTED_PORT = 23200;
const char BASE_URL[] = "http://127.0.0.1:23200";

/* What the target holds before a file download that is to replace it. */
const char OLD_CONTENTS[] = "the previous contents of the target";

/* 64-bit FNV-1a: enough to tell bodies and texts apart in a table. */
uint64_t Hash(const std::string& bytes)
{
    // The recorded hashes rest on this start value and on the multiplier below, so changing either
    // invalidates the table. Text without a byte hashes to the start value itself,
    // 14650fb0739d0383, which is what rows without an error event show.
    uint64_t h = 1469598103934665603ull;
    // Unsigned, so that bytes from 0x80 up are not sign-extended into the upper bits of h.
    for (unsigned char c : bytes) {
        h ^= c;
        // Meant to overflow: unsigned arithmetic wraps modulo 2^64.
        h *= 1099511628211ull;
    }
    return h;
}

/* ---- the answers ---- */

std::string Raw(const std::string& answer)
{
    // The scripted peer gets the answer it is to send inside the query. Encoding keeps the line
    // ends and spaces of that answer from breaking the request line that carries it.
    return std::string("/raw?data=") + PercentEncode(answer);
}

// A complete head with its blank line, so what a row appends begins with the first chunk's size
// line.
const std::string CHUNKED = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Shorter than the 9000 bytes that its answer announces, which makes that answer end cut.
const std::string LONG_PAGE(3000, 'e');

struct Answer {
    // Together with the mode this is the key into EXPECTED. It has to equal the first column of
    // its rows to the letter and be unique among the answers.
    const char* name;
    std::string target; /* path and query on the scripted peer */
};

// The answers run from bodies that are taken, through statuses that count as failures, to answers
// cut short and to broken framing. A new one needs a recorded row for each mode, or the test
// reports "no recorded row".
std::vector<Answer> Answers()
{
    // Some rows choose their numbers to tell two behaviours apart. Chunks of 5, 1 and 6 bytes give
    // "hello world!", 12 bytes, without extensions or trailer. Chunk size a means 10 bytes
    // although Content-Length says 3. Chunk size 100000005 would become 5 if cut to 32 bits and
    // then fit "hello", so accepting it would show. Content-Length 000000000005 is still 5, while
    // 99999999999 is beyond what 32 bits hold.
    return {
        {"length small", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
        {"length large", "/big?size=3145728&piece=65536"},
        {"length with extra bytes", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA")},
        {"206", Raw("HTTP/1.1 206 Partial\r\nContent-Length: 2\r\n\r\nab")},
        {"close small", Raw("HTTP/1.0 200 OK\r\n\r\nuntil the close")},
        {"close large", "/stream?size=2500000"},
        {"chunked small, extensions and trailer",
         Raw(CHUNKED + "5;a=b\r\nhello\r\n1;x=\"y\"\r\n \r\n6\r\nworld!\r\n0\r\nX-T: 1\r\n\r\n")},
        {"chunked large", "/big?size=3000000&chunked=1&piece=50000"},
        {"chunked wins over length",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
             "a\r\n0123456789\r\n0\r\n\r\n")},
        {"chunked, trailer cut by the close", Raw(CHUNKED + "3\r\nabc\r\n0\r\nX-T: 1")},
        {"204", Raw("HTTP/1.1 204 No Content\r\n\r\n")},
        {"length 0", Raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
        {"302", Raw("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:23200/x\r\n"
                    "Content-Length: 0\r\n\r\n")},
        {"401 with challenges",
         Raw("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\n"
             "WWW-Authenticate: NTLM\r\nContent-Length: 6\r\n\r\ndenied")},
        {"407 with challenges",
         Raw("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
             "Proxy-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n")},
        {"500 with a long page", "/big?size=200000&status=500&piece=30000"},
        {"500 small", Raw("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail")},
        {"500 chunked", Raw("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "4\r\nfail\r\n0\r\n\r\n")},
        {"no status line", Raw("hello there\r\n\r\nbody")},
        {"closed without a byte", "/close"},
        {"200 without a blank line", Raw("HTTP/1.0 200 OK\r\nServer: x\r\n")},
        {"length cut small", Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..")},
        {"length cut large", "/cut?size=2000000&announce=4000000"},
        {"500 length cut", Raw("HTTP/1.1 500 Oops\r\nContent-Length: 9000\r\n\r\n" + LONG_PAGE)},
        {"chunked cut small", Raw(CHUNKED + "5\r\nhello\r\n")},
        {"chunked cut large", "/cut?size=2500000&chunked=1"},
        {"chunked cut in a size line", Raw(CHUNKED + "5\r\nhello\r\n1")},
        {"chunk size no digit", Raw(CHUNKED + "zz\r\nhello\r\n0\r\n\r\n")},
        {"chunk size nine digits", Raw(CHUNKED + "100000005\r\nhello\r\n0\r\n\r\n")},
        {"chunk data longer than its size", Raw(CHUNKED + "3\r\nhello\r\n0\r\n\r\n")},
        {"bad chunk size after a large body", "/cut?size=1500000&chunked=1&bad=1"},
        {"negative length", Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello")},
        {"unreadable length", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello")},
        {"differing lengths", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello")},
        {"length no buffer holds",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n0123456789")},
        {"length with leading zeros",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 000000000005\r\n\r\nhello")},
    };
}

/* ---- the ways of taking an answer ---- */

enum Mode {
    // The table stores these values as plain numbers and MODE_NAMES is indexed by them, so the
    // order must not change and a new mode belongs at the end.
    TO_MEMORY,
    // Old contents make a failed download visible: the rows for failures expect the 35 bytes of
    // OLD_CONTENTS to be still there.
    TO_FILE,         /* the target exists before and is to be replaced */
    // Without an earlier file, a failure has to leave no file at all; its rows expect length -1.
    TO_BOTH,         /* the target does not exist before */
    // An answer that is otherwise good must then fail with one error event: "length small" goes
    // from result 0 to 1.
    TO_BAD_FILE,     /* a file in a folder that does not exist */
    // The memory side is still served when the file side fails: "length small" expects result 1
    // and, all the same, its 5 bytes in the buffer.
    TO_BOTH_BAD_FILE /* memory and that file */
};
// In the order of the Mode values, for the trace of a failed check.
const char* const MODE_NAMES[] = {"memory", "file", "both", "bad file", "both, bad file"};
// Has to match both the enum and the names, since the test counts from 0 up to it and indexes the
// names with it.
const int MODE_COUNT = 5;

// For the modes not named here Take passes a null buffer pointer, so their rows expect body length
// -1.
bool WantsMemory(int mode)
{
    return mode == TO_MEMORY || mode == TO_BOTH || mode == TO_BOTH_BAD_FILE;
}

/* ---- what a caller sees ---- */

struct Seen {
    // In the table 0 stands for an answer that was taken, 2 for the 401 and 407 answers and 1 for
    // the other failures.
    int result;
    int64_t bodyLength; /* -1: no buffer handed over */
    // Stays 0 when no buffer was handed over, because Take starts from a zeroed Seen; Hash does
    // not run in that case.
    uint64_t bodyHash;
    int errorEvents;
    int64_t eventLength; /* of the error events' texts, ids taken out */
    // Taken over the joined texts of all error events, also when there are none; then it is the
    // hash of an empty string and not 0.
    uint64_t eventHash;
    int64_t fileLength; /* -1: no file */
    // Stays 0 without a file. After a failed download over an existing target it is the hash of
    // OLD_CONTENTS, 8fece6f742636178 in the table.
    uint64_t fileHash;
    int leftovers; /* other files beside the target named after it */
};

// The path that GetTempPathA gives ends with a backslash, so callers append a file name directly.
std::string Folder()
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return dir;
}

// The process id keeps test runs that go on side by side from touching each other's files.
std::string TargetName()
{
    return "orvisto-eq-" + std::to_string(GetCurrentProcessId()) + ".bin";
}

/* What a download to target may leave in folder: names that start with
 * target's, and the library's temporary files of this process. */
std::vector<std::string> Leftovers(const std::string& folder, const std::string& target)
{
    std::vector<std::string> names;
    const std::string temporary = "~orvisto." + std::to_string(GetCurrentProcessId()) + ".*";
    // Two searches, because a temporary file does not begin with the target's name and the first
    // pattern would miss it.
    for (const std::string& pattern : {target + "*", temporary}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
        // No match is the usual case for a pattern; the other pattern must still be searched,
        // hence no return.
        if (search == INVALID_HANDLE_VALUE)
            continue;
        // FindFirstFileA has already filled in the first match, so it is handled before the next
        // one is asked for.
        do {
            // The first pattern also matches the target itself, which is the expected result of a
            // download and no leftover.
            if (target != found.cFileName)
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        // A search handle is closed with FindClose, not with CloseHandle.
        FindClose(search);
    }
    return names;
}

int CountLeftovers(const std::string& folder, const std::string& target)
{
    return static_cast<int>(Leftovers(folder, target).size());
}

/* The leftovers and target itself. */
void RemoveLeftovers(const std::string& folder, const std::string& target)
{
    // The names come without their folder, so it has to be put in front again.
    for (const std::string& name : Leftovers(folder, target))
        DeleteFileA((folder + name).c_str());
    // Leftovers leaves the target out, so it is deleted on its own. A target that does not exist
    // makes the call fail, which does not matter here.
    DeleteFileA((folder + target).c_str());
}

/* A report longer than this may have been cut at its size limit, where the
 * digits of the ids decide how much of the answer still fitted: the report's
 * size less its cut mark and the longest ids piece. */
const size_t STEADY_REPORT_MAX = 1984;

/* The text of an event without what differs from run to run: the process
 * and thread ids, the time a slow call took, and what a cut at the report's
 * size limit left, which depends on the ids' digits. */
std::string Steady(std::string text)
{
    // Builds the piece from the library's own format text, so the two cannot drift apart. The ids
    // are those of the calling thread, which fits because Take sends the request and reads its
    // events on one thread.
    const std::string ids =
        Format(REPORT_IDS, (int)GetCurrentProcessId(), (int)GetCurrentThreadId());
    size_t at = text.find(ids);
    // The first occurrence is taken out; a text without the piece passes through unchanged.
    if (at != std::string::npos)
        text.erase(at, ids.size());
    // The time itself is not known, so the piece is found by the fixed text before the number and
    // the fixed text after it.
    const std::string slowLead = Lead(REPORT_SLOW);
    at = text.find(slowLead);
    if (at != std::string::npos) {
        // Skips the two characters of "%d" and keeps what follows. REPORT_SLOW must contain "%d",
        // for strstr would otherwise give a null pointer.
        const std::string tail = std::string(strstr(REPORT_SLOW, "%d") + 2);
        // Searches from the lead onwards, so that the same characters earlier in the text are not
        // taken for the end of the piece.
        const size_t end = text.find(tail, at);
        if (end != std::string::npos)
            text.erase(at, end + tail.size() - at);
    }
    // Must come last, after the pieces that vary in length are gone, or the cut would fall at a
    // different place from run to run. Shorter texts are left whole.
    return text.substr(0, STEADY_REPORT_MAX);
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode, so that the bytes reach the file unchanged and its length is the one the table
    // holds.
    FILE* f = fopen(path.c_str(), "wb");
    // A fatal check returns from this function only; Take goes on after it.
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Makes one request in one mode and gathers what the caller can observe. The order is fixed: clear
// the folder, prepare the target, drop old events, send, copy and free the body, read the events,
// look at the file, count the leftovers and clear the folder again. Each call therefore starts
// from the same state, and rows do not depend on those before them.
Seen Take(const Answer& answer, int mode)
{
    const std::string folder = Folder();
    const std::string target = TargetName();
    const std::string good = folder + target;
    // Nothing here creates that folder, so the file cannot be opened. The process id makes it
    // unlikely that another run has a folder of that name.
    const std::string bad =
        folder + "orvisto-eq-missing-" + std::to_string(GetCurrentProcessId()) + "\\" + target;
    // An earlier run that was broken off may have left files under the same process id.
    RemoveLeftovers(folder, target);
    // The other modes start without a target, so a file found after them was made by the request.
    if (mode == TO_FILE)
        WriteFileBytes(good, OLD_CONTENTS);
    // A null name means that no file is wanted; the pointer otherwise refers to the local strings
    // above, which outlive the request.
    const char* fileName = mode == TO_MEMORY                                 ? nullptr
                           : mode == TO_BAD_FILE || mode == TO_BOTH_BAD_FILE ? bad.c_str()
                                                                             : good.c_str();

    IOrvisto* connector = SharedConnector();
    const std::string url = BASE_URL + answer.target;
    // Throws away what was captured earlier, so that the events read after the request belong to
    // this request alone.
    TakeCapturedEvents();
    ByteBuffer response = {0, nullptr};
    // Zeroes the hashes and counts, which then keep 0 for a body or file that does not exist.
    Seen seen = {};
    seen.result = connector->SendGetRequest(url.c_str(), 0, "", "", 0, "", "",
                                            WantsMemory(mode) ? &response : nullptr, fileName);
    // Set apart from 0, so that a buffer that was not handed over differs from an empty body.
    seen.bodyLength = -1;
    if (response.data) {
        // Copied with its length and not as a C string, since a body may contain zero bytes.
        const std::string body((const char*)response.data, response.length);
        seen.bodyLength = (int64_t)body.size();
        seen.bodyHash = Hash(body);
    }
    // Called in every mode, also when the buffer stayed empty, and only after the body was copied.
    connector->FreeBuffer(&response);

    std::string texts;
    // Other events of the same request are filtered out, so they do not affect the table.
    for (const CapturedEvent& e : ErrorEvents(TakeCapturedEvents())) {
        seen.errorEvents++;
        // The line end keeps two events apart and counts in the length: a report cut to 1984
        // characters is recorded as 1985, as in the "500 length cut" rows.
        texts += Steady(e.text) + "\n";
    }
    seen.eventLength = (int64_t)texts.size();
    seen.eventHash = Hash(texts);

    seen.fileLength = -1;
    // With the missing folder a name was given but no file exists, so the length stays -1.
    if (fileName && GetFileAttributesA(fileName) != INVALID_FILE_ATTRIBUTES) {
        const std::string bytes = ReadWholeFile(fileName);
        seen.fileLength = (int64_t)bytes.size();
        seen.fileHash = Hash(bytes);
    }
    // Counted before the removal below, which would hide what the download left. For the missing
    // folder this still looks in the temporary folder itself.
    seen.leftovers = CountLeftovers(folder, target);
    RemoveLeftovers(folder, target);
    return seen;
}

/* ---- the recorded table ----
 * answer, mode, {result, body length (-1: none), body hash, error events,
 * their text's length and hash, file length (-1: none), file hash, other
 * files beside the target}. */

struct Row {
    const char* answer;
    // A Mode written as its number, in the form that PrintRow prints.
    int mode;
    Seen seen;
};

// Joins the digits to a hexadecimal 64-bit literal: H(005a0d15131ec7a1) becomes
// 0x005a0d15131ec7a1ull. The table can so show hashes exactly as PrintRow writes them.
#define H(x) 0x##x##ull
// clang-format off
const Row EXPECTED[] = {
    {"length small", 0, {0, 5, H(005a0d15131ec7a1), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"length small", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 5, H(005a0d15131ec7a1), 0}},
    {"length small", 2, {0, 5, H(005a0d15131ec7a1), 0, 0, H(14650fb0739d0383), 5, H(005a0d15131ec7a1), 0}},
    {"length small", 3, {1, -1, H(0000000000000000), 1, 292, H(bc209e5a5db097a4), -1, H(0000000000000000), 0}},
    {"length small", 4, {1, 5, H(005a0d15131ec7a1), 1, 292, H(bc209e5a5db097a4), -1, H(0000000000000000), 0}},
    {"length large", 0, {0, 3145728, H(a7b584c1f2228651), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"length large", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 3145728, H(a7b584c1f2228651), 0}},
    {"length large", 2, {0, 3145728, H(a7b584c1f2228651), 0, 0, H(14650fb0739d0383), 3145728, H(a7b584c1f2228651), 0}},
    {"length large", 3, {1, -1, H(0000000000000000), 1, 246, H(940f0f097a903ec2), -1, H(0000000000000000), 0}},
    {"length large", 4, {1, 3145728, H(a7b584c1f2228651), 1, 246, H(940f0f097a903ec2), -1, H(0000000000000000), 0}},
    {"length with extra bytes", 0, {0, 10, H(e590ddbeafb7b1cd), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"length with extra bytes", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 10, H(e590ddbeafb7b1cd), 0}},
    {"length with extra bytes", 2, {0, 10, H(e590ddbeafb7b1cd), 0, 0, H(14650fb0739d0383), 10, H(e590ddbeafb7b1cd), 0}},
    {"length with extra bytes", 3, {1, -1, H(0000000000000000), 1, 297, H(57f2a2df3ebd6966), -1, H(0000000000000000), 0}},
    {"length with extra bytes", 4, {1, 10, H(e590ddbeafb7b1cd), 1, 297, H(57f2a2df3ebd6966), -1, H(0000000000000000), 0}},
    {"206", 0, {0, 2, H(9bac4b00c65ba4ec), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"206", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 2, H(9bac4b00c65ba4ec), 0}},
    {"206", 2, {0, 2, H(9bac4b00c65ba4ec), 0, 0, H(14650fb0739d0383), 2, H(9bac4b00c65ba4ec), 0}},
    {"206", 3, {1, -1, H(0000000000000000), 1, 294, H(051bd928980e91bd), -1, H(0000000000000000), 0}},
    {"206", 4, {1, 2, H(9bac4b00c65ba4ec), 1, 294, H(051bd928980e91bd), -1, H(0000000000000000), 0}},
    {"close small", 0, {0, 15, H(2671f5540cce4bca), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"close small", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 15, H(2671f5540cce4bca), 0}},
    {"close small", 2, {0, 15, H(2671f5540cce4bca), 0, 0, H(14650fb0739d0383), 15, H(2671f5540cce4bca), 0}},
    {"close small", 3, {1, -1, H(0000000000000000), 1, 279, H(112933e34c466ae0), -1, H(0000000000000000), 0}},
    {"close small", 4, {1, 15, H(2671f5540cce4bca), 1, 279, H(112933e34c466ae0), -1, H(0000000000000000), 0}},
    {"close large", 0, {0, 2500000, H(5620dd17f3429898), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"close large", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 2500000, H(5620dd17f3429898), 0}},
    {"close large", 2, {0, 2500000, H(5620dd17f3429898), 0, 0, H(14650fb0739d0383), 2500000, H(5620dd17f3429898), 0}},
    {"close large", 3, {1, -1, H(0000000000000000), 1, 237, H(7f614f20a14a0557), -1, H(0000000000000000), 0}},
    {"close large", 4, {1, 2500000, H(5620dd17f3429898), 1, 237, H(7f614f20a14a0557), -1, H(0000000000000000), 0}},
    {"chunked small, extensions and trailer", 0, {0, 12, H(40e99f25b19a5708), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"chunked small, extensions and trailer", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 12, H(40e99f25b19a5708), 0}},
    {"chunked small, extensions and trailer", 2, {0, 12, H(40e99f25b19a5708), 0, 0, H(14650fb0739d0383), 12, H(40e99f25b19a5708), 0}},
    {"chunked small, extensions and trailer", 3, {1, -1, H(0000000000000000), 1, 402, H(68c9f0d05fe508f4), -1, H(0000000000000000), 0}},
    {"chunked small, extensions and trailer", 4, {1, 12, H(40e99f25b19a5708), 1, 402, H(68c9f0d05fe508f4), -1, H(0000000000000000), 0}},
    {"chunked large", 0, {0, 3000000, H(bd92b20759ff9cc9), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"chunked large", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 3000000, H(bd92b20759ff9cc9), 0}},
    {"chunked large", 2, {0, 3000000, H(bd92b20759ff9cc9), 0, 0, H(14650fb0739d0383), 3000000, H(bd92b20759ff9cc9), 0}},
    {"chunked large", 3, {1, -1, H(0000000000000000), 1, 256, H(384fe6ea1edce19b), -1, H(0000000000000000), 0}},
    {"chunked large", 4, {1, 3000000, H(bd92b20759ff9cc9), 1, 256, H(384fe6ea1edce19b), -1, H(0000000000000000), 0}},
    {"chunked wins over length", 0, {0, 10, H(0513e787ffda81c8), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"chunked wins over length", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 10, H(0513e787ffda81c8), 0}},
    {"chunked wins over length", 2, {0, 10, H(0513e787ffda81c8), 0, 0, H(14650fb0739d0383), 10, H(0513e787ffda81c8), 0}},
    {"chunked wins over length", 3, {1, -1, H(0000000000000000), 1, 359, H(c846a0b91f113cf6), -1, H(0000000000000000), 0}},
    {"chunked wins over length", 4, {1, 10, H(0513e787ffda81c8), 1, 359, H(c846a0b91f113cf6), -1, H(0000000000000000), 0}},
    {"chunked, trailer cut by the close", 0, {0, 3, H(e16801510db89efd), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"chunked, trailer cut by the close", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 3, H(e16801510db89efd), 0}},
    {"chunked, trailer cut by the close", 2, {0, 3, H(e16801510db89efd), 0, 0, H(14650fb0739d0383), 3, H(e16801510db89efd), 0}},
    {"chunked, trailer cut by the close", 3, {1, -1, H(0000000000000000), 1, 329, H(94fd5bc94b4b3712), -1, H(0000000000000000), 0}},
    {"chunked, trailer cut by the close", 4, {1, 3, H(e16801510db89efd), 1, 329, H(94fd5bc94b4b3712), -1, H(0000000000000000), 0}},
    {"204", 0, {1, -1, H(0000000000000000), 1, 305, H(5fe1d3291cec60fa), -1, H(0000000000000000), 0}},
    {"204", 1, {1, -1, H(0000000000000000), 1, 305, H(5fe1d3291cec60fa), 35, H(8fece6f742636178), 0}},
    {"204", 2, {1, -1, H(0000000000000000), 1, 305, H(5fe1d3291cec60fa), -1, H(0000000000000000), 0}},
    {"204", 3, {1, -1, H(0000000000000000), 1, 305, H(5fe1d3291cec60fa), -1, H(0000000000000000), 0}},
    {"204", 4, {1, -1, H(0000000000000000), 1, 305, H(5fe1d3291cec60fa), -1, H(0000000000000000), 0}},
    {"length 0", 0, {1, -1, H(0000000000000000), 1, 322, H(e65f56b3ea5fd7aa), -1, H(0000000000000000), 0}},
    {"length 0", 1, {1, -1, H(0000000000000000), 1, 322, H(e65f56b3ea5fd7aa), 35, H(8fece6f742636178), 0}},
    {"length 0", 2, {1, -1, H(0000000000000000), 1, 322, H(e65f56b3ea5fd7aa), -1, H(0000000000000000), 0}},
    {"length 0", 3, {1, -1, H(0000000000000000), 1, 322, H(e65f56b3ea5fd7aa), -1, H(0000000000000000), 0}},
    {"length 0", 4, {1, -1, H(0000000000000000), 1, 322, H(e65f56b3ea5fd7aa), -1, H(0000000000000000), 0}},
    {"302", 0, {1, -1, H(0000000000000000), 1, 511, H(e447d182e34f4b90), -1, H(0000000000000000), 0}},
    {"302", 1, {1, -1, H(0000000000000000), 1, 511, H(e447d182e34f4b90), 35, H(8fece6f742636178), 0}},
    {"302", 2, {1, -1, H(0000000000000000), 1, 511, H(e447d182e34f4b90), -1, H(0000000000000000), 0}},
    {"302", 3, {1, -1, H(0000000000000000), 1, 511, H(e447d182e34f4b90), -1, H(0000000000000000), 0}},
    {"302", 4, {1, -1, H(0000000000000000), 1, 511, H(e447d182e34f4b90), -1, H(0000000000000000), 0}},
    {"401 with challenges", 0, {2, -1, H(0000000000000000), 1, 650, H(8e2f43c69b8dabcc), -1, H(0000000000000000), 0}},
    {"401 with challenges", 1, {2, -1, H(0000000000000000), 1, 650, H(8e2f43c69b8dabcc), 35, H(8fece6f742636178), 0}},
    {"401 with challenges", 2, {2, -1, H(0000000000000000), 1, 650, H(8e2f43c69b8dabcc), -1, H(0000000000000000), 0}},
    {"401 with challenges", 3, {2, -1, H(0000000000000000), 1, 650, H(8e2f43c69b8dabcc), -1, H(0000000000000000), 0}},
    {"401 with challenges", 4, {2, -1, H(0000000000000000), 1, 650, H(8e2f43c69b8dabcc), -1, H(0000000000000000), 0}},
    {"407 with challenges", 0, {2, -1, H(0000000000000000), 1, 667, H(a668719a0fdb4f43), -1, H(0000000000000000), 0}},
    {"407 with challenges", 1, {2, -1, H(0000000000000000), 1, 667, H(a668719a0fdb4f43), 35, H(8fece6f742636178), 0}},
    {"407 with challenges", 2, {2, -1, H(0000000000000000), 1, 667, H(a668719a0fdb4f43), -1, H(0000000000000000), 0}},
    {"407 with challenges", 3, {2, -1, H(0000000000000000), 1, 667, H(a668719a0fdb4f43), -1, H(0000000000000000), 0}},
    {"407 with challenges", 4, {2, -1, H(0000000000000000), 1, 667, H(a668719a0fdb4f43), -1, H(0000000000000000), 0}},
    {"500 with a long page", 0, {1, -1, H(0000000000000000), 1, 1248, H(da31dbca1077da02), -1, H(0000000000000000), 0}},
    {"500 with a long page", 1, {1, -1, H(0000000000000000), 1, 1248, H(da31dbca1077da02), 35, H(8fece6f742636178), 0}},
    {"500 with a long page", 2, {1, -1, H(0000000000000000), 1, 1248, H(da31dbca1077da02), -1, H(0000000000000000), 0}},
    {"500 with a long page", 3, {1, -1, H(0000000000000000), 1, 1248, H(da31dbca1077da02), -1, H(0000000000000000), 0}},
    {"500 with a long page", 4, {1, -1, H(0000000000000000), 1, 1248, H(da31dbca1077da02), -1, H(0000000000000000), 0}},
    {"500 small", 0, {1, -1, H(0000000000000000), 1, 416, H(547605d28fda8ea3), -1, H(0000000000000000), 0}},
    {"500 small", 1, {1, -1, H(0000000000000000), 1, 416, H(547605d28fda8ea3), 35, H(8fece6f742636178), 0}},
    {"500 small", 2, {1, -1, H(0000000000000000), 1, 416, H(547605d28fda8ea3), -1, H(0000000000000000), 0}},
    {"500 small", 3, {1, -1, H(0000000000000000), 1, 416, H(547605d28fda8ea3), -1, H(0000000000000000), 0}},
    {"500 small", 4, {1, -1, H(0000000000000000), 1, 416, H(547605d28fda8ea3), -1, H(0000000000000000), 0}},
    {"500 chunked", 0, {1, -1, H(0000000000000000), 1, 463, H(65cceb828a75bc27), -1, H(0000000000000000), 0}},
    {"500 chunked", 1, {1, -1, H(0000000000000000), 1, 463, H(65cceb828a75bc27), 35, H(8fece6f742636178), 0}},
    {"500 chunked", 2, {1, -1, H(0000000000000000), 1, 463, H(65cceb828a75bc27), -1, H(0000000000000000), 0}},
    {"500 chunked", 3, {1, -1, H(0000000000000000), 1, 463, H(65cceb828a75bc27), -1, H(0000000000000000), 0}},
    {"500 chunked", 4, {1, -1, H(0000000000000000), 1, 463, H(65cceb828a75bc27), -1, H(0000000000000000), 0}},
    {"no status line", 0, {1, -1, H(0000000000000000), 1, 351, H(770285ffb2380fbd), -1, H(0000000000000000), 0}},
    {"no status line", 1, {1, -1, H(0000000000000000), 1, 351, H(770285ffb2380fbd), 35, H(8fece6f742636178), 0}},
    {"no status line", 2, {1, -1, H(0000000000000000), 1, 351, H(770285ffb2380fbd), -1, H(0000000000000000), 0}},
    {"no status line", 3, {1, -1, H(0000000000000000), 1, 351, H(770285ffb2380fbd), -1, H(0000000000000000), 0}},
    {"no status line", 4, {1, -1, H(0000000000000000), 1, 351, H(770285ffb2380fbd), -1, H(0000000000000000), 0}},
    {"closed without a byte", 0, {1, -1, H(0000000000000000), 1, 289, H(3050cb6a090fb62c), -1, H(0000000000000000), 0}},
    {"closed without a byte", 1, {1, -1, H(0000000000000000), 1, 289, H(3050cb6a090fb62c), 35, H(8fece6f742636178), 0}},
    {"closed without a byte", 2, {1, -1, H(0000000000000000), 1, 289, H(3050cb6a090fb62c), -1, H(0000000000000000), 0}},
    {"closed without a byte", 3, {1, -1, H(0000000000000000), 1, 289, H(3050cb6a090fb62c), -1, H(0000000000000000), 0}},
    {"closed without a byte", 4, {1, -1, H(0000000000000000), 1, 289, H(3050cb6a090fb62c), -1, H(0000000000000000), 0}},
    {"200 without a blank line", 0, {1, -1, H(0000000000000000), 1, 308, H(6383acb8b6fdecaf), -1, H(0000000000000000), 0}},
    {"200 without a blank line", 1, {1, -1, H(0000000000000000), 1, 308, H(6383acb8b6fdecaf), 35, H(8fece6f742636178), 0}},
    {"200 without a blank line", 2, {1, -1, H(0000000000000000), 1, 308, H(6383acb8b6fdecaf), -1, H(0000000000000000), 0}},
    {"200 without a blank line", 3, {1, -1, H(0000000000000000), 1, 308, H(6383acb8b6fdecaf), -1, H(0000000000000000), 0}},
    {"200 without a blank line", 4, {1, -1, H(0000000000000000), 1, 308, H(6383acb8b6fdecaf), -1, H(0000000000000000), 0}},
    {"length cut small", 0, {1, -1, H(0000000000000000), 1, 434, H(670d1315107d1a4d), -1, H(0000000000000000), 0}},
    {"length cut small", 1, {1, -1, H(0000000000000000), 1, 434, H(670d1315107d1a4d), 35, H(8fece6f742636178), 0}},
    {"length cut small", 2, {1, -1, H(0000000000000000), 1, 434, H(670d1315107d1a4d), -1, H(0000000000000000), 0}},
    {"length cut small", 3, {1, -1, H(0000000000000000), 1, 434, H(670d1315107d1a4d), -1, H(0000000000000000), 0}},
    {"length cut small", 4, {1, -1, H(0000000000000000), 1, 434, H(670d1315107d1a4d), -1, H(0000000000000000), 0}},
    {"length cut large", 0, {1, -1, H(0000000000000000), 1, 1243, H(61713f8273e88707), -1, H(0000000000000000), 0}},
    {"length cut large", 1, {1, -1, H(0000000000000000), 1, 1243, H(61713f8273e88707), 35, H(8fece6f742636178), 0}},
    {"length cut large", 2, {1, -1, H(0000000000000000), 1, 1243, H(61713f8273e88707), -1, H(0000000000000000), 0}},
    {"length cut large", 3, {1, -1, H(0000000000000000), 1, 1243, H(61713f8273e88707), -1, H(0000000000000000), 0}},
    {"length cut large", 4, {1, -1, H(0000000000000000), 1, 1243, H(61713f8273e88707), -1, H(0000000000000000), 0}},
    {"500 length cut", 0, {1, -1, H(0000000000000000), 1, 1985, H(9f2ea8113d51b872), -1, H(0000000000000000), 0}},
    {"500 length cut", 1, {1, -1, H(0000000000000000), 1, 1985, H(9f2ea8113d51b872), 35, H(8fece6f742636178), 0}},
    {"500 length cut", 2, {1, -1, H(0000000000000000), 1, 1985, H(9f2ea8113d51b872), -1, H(0000000000000000), 0}},
    {"500 length cut", 3, {1, -1, H(0000000000000000), 1, 1985, H(9f2ea8113d51b872), -1, H(0000000000000000), 0}},
    {"500 length cut", 4, {1, -1, H(0000000000000000), 1, 1985, H(9f2ea8113d51b872), -1, H(0000000000000000), 0}},
    {"chunked cut small", 0, {1, -1, H(0000000000000000), 1, 451, H(4075174b9a932886), -1, H(0000000000000000), 0}},
    {"chunked cut small", 1, {1, -1, H(0000000000000000), 1, 451, H(4075174b9a932886), 35, H(8fece6f742636178), 0}},
    {"chunked cut small", 2, {1, -1, H(0000000000000000), 1, 451, H(4075174b9a932886), -1, H(0000000000000000), 0}},
    {"chunked cut small", 3, {1, -1, H(0000000000000000), 1, 451, H(4075174b9a932886), -1, H(0000000000000000), 0}},
    {"chunked cut small", 4, {1, -1, H(0000000000000000), 1, 451, H(4075174b9a932886), -1, H(0000000000000000), 0}},
    {"chunked cut large", 0, {1, -1, H(0000000000000000), 1, 1236, H(8bed30572c6fb508), -1, H(0000000000000000), 0}},
    {"chunked cut large", 1, {1, -1, H(0000000000000000), 1, 1236, H(8bed30572c6fb508), 35, H(8fece6f742636178), 0}},
    {"chunked cut large", 2, {1, -1, H(0000000000000000), 1, 1236, H(8bed30572c6fb508), -1, H(0000000000000000), 0}},
    {"chunked cut large", 3, {1, -1, H(0000000000000000), 1, 1236, H(8bed30572c6fb508), -1, H(0000000000000000), 0}},
    {"chunked cut large", 4, {1, -1, H(0000000000000000), 1, 1236, H(8bed30572c6fb508), -1, H(0000000000000000), 0}},
    /* The start of the size line that the answer was cut in is framing: it
     * is neither held nor shown ("5\r\nhello\r\n1" shows "hello"). */
    {"chunked cut in a size line", 0, {1, -1, H(0000000000000000), 1, 452, H(46135959cf152499), -1, H(0000000000000000), 0}},
    {"chunked cut in a size line", 1, {1, -1, H(0000000000000000), 1, 452, H(46135959cf152499), 35, H(8fece6f742636178), 0}},
    {"chunked cut in a size line", 2, {1, -1, H(0000000000000000), 1, 452, H(46135959cf152499), -1, H(0000000000000000), 0}},
    {"chunked cut in a size line", 3, {1, -1, H(0000000000000000), 1, 452, H(46135959cf152499), -1, H(0000000000000000), 0}},
    {"chunked cut in a size line", 4, {1, -1, H(0000000000000000), 1, 452, H(46135959cf152499), -1, H(0000000000000000), 0}},
    {"chunk size no digit", 0, {1, -1, H(0000000000000000), 1, 375, H(df2a730ad8e49130), -1, H(0000000000000000), 0}},
    {"chunk size no digit", 1, {1, -1, H(0000000000000000), 1, 375, H(df2a730ad8e49130), 35, H(8fece6f742636178), 0}},
    {"chunk size no digit", 2, {1, -1, H(0000000000000000), 1, 375, H(df2a730ad8e49130), -1, H(0000000000000000), 0}},
    {"chunk size no digit", 3, {1, -1, H(0000000000000000), 1, 375, H(df2a730ad8e49130), -1, H(0000000000000000), 0}},
    {"chunk size no digit", 4, {1, -1, H(0000000000000000), 1, 375, H(df2a730ad8e49130), -1, H(0000000000000000), 0}},
    {"chunk size nine digits", 0, {1, -1, H(0000000000000000), 1, 382, H(f99cbfd81ec2c440), -1, H(0000000000000000), 0}},
    {"chunk size nine digits", 1, {1, -1, H(0000000000000000), 1, 382, H(f99cbfd81ec2c440), 35, H(8fece6f742636178), 0}},
    {"chunk size nine digits", 2, {1, -1, H(0000000000000000), 1, 382, H(f99cbfd81ec2c440), -1, H(0000000000000000), 0}},
    {"chunk size nine digits", 3, {1, -1, H(0000000000000000), 1, 382, H(f99cbfd81ec2c440), -1, H(0000000000000000), 0}},
    {"chunk size nine digits", 4, {1, -1, H(0000000000000000), 1, 382, H(f99cbfd81ec2c440), -1, H(0000000000000000), 0}},
    {"chunk data longer than its size", 0, {1, -1, H(0000000000000000), 1, 374, H(57647aaba62e7abb), -1, H(0000000000000000), 0}},
    {"chunk data longer than its size", 1, {1, -1, H(0000000000000000), 1, 374, H(57647aaba62e7abb), 35, H(8fece6f742636178), 0}},
    {"chunk data longer than its size", 2, {1, -1, H(0000000000000000), 1, 374, H(57647aaba62e7abb), -1, H(0000000000000000), 0}},
    {"chunk data longer than its size", 3, {1, -1, H(0000000000000000), 1, 374, H(57647aaba62e7abb), -1, H(0000000000000000), 0}},
    {"chunk data longer than its size", 4, {1, -1, H(0000000000000000), 1, 374, H(57647aaba62e7abb), -1, H(0000000000000000), 0}},
    {"bad chunk size after a large body", 0, {1, -1, H(0000000000000000), 1, 297, H(a91e75a1b748995b), -1, H(0000000000000000), 0}},
    {"bad chunk size after a large body", 1, {1, -1, H(0000000000000000), 1, 297, H(a91e75a1b748995b), 35, H(8fece6f742636178), 0}},
    {"bad chunk size after a large body", 2, {1, -1, H(0000000000000000), 1, 297, H(a91e75a1b748995b), -1, H(0000000000000000), 0}},
    {"bad chunk size after a large body", 3, {1, -1, H(0000000000000000), 1, 297, H(a91e75a1b748995b), -1, H(0000000000000000), 0}},
    {"bad chunk size after a large body", 4, {1, -1, H(0000000000000000), 1, 297, H(a91e75a1b748995b), -1, H(0000000000000000), 0}},
    {"negative length", 0, {1, -1, H(0000000000000000), 1, 334, H(f7ffc4b4215071bc), -1, H(0000000000000000), 0}},
    {"negative length", 1, {1, -1, H(0000000000000000), 1, 334, H(f7ffc4b4215071bc), 35, H(8fece6f742636178), 0}},
    {"negative length", 2, {1, -1, H(0000000000000000), 1, 334, H(f7ffc4b4215071bc), -1, H(0000000000000000), 0}},
    {"negative length", 3, {1, -1, H(0000000000000000), 1, 334, H(f7ffc4b4215071bc), -1, H(0000000000000000), 0}},
    {"negative length", 4, {1, -1, H(0000000000000000), 1, 334, H(f7ffc4b4215071bc), -1, H(0000000000000000), 0}},
    {"unreadable length", 0, {1, -1, H(0000000000000000), 1, 334, H(26698455f20d31ab), -1, H(0000000000000000), 0}},
    {"unreadable length", 1, {1, -1, H(0000000000000000), 1, 334, H(26698455f20d31ab), 35, H(8fece6f742636178), 0}},
    {"unreadable length", 2, {1, -1, H(0000000000000000), 1, 334, H(26698455f20d31ab), -1, H(0000000000000000), 0}},
    {"unreadable length", 3, {1, -1, H(0000000000000000), 1, 334, H(26698455f20d31ab), -1, H(0000000000000000), 0}},
    {"unreadable length", 4, {1, -1, H(0000000000000000), 1, 334, H(26698455f20d31ab), -1, H(0000000000000000), 0}},
    {"differing lengths", 0, {1, -1, H(0000000000000000), 1, 340, H(2627401504bd8b9e), -1, H(0000000000000000), 0}},
    {"differing lengths", 1, {1, -1, H(0000000000000000), 1, 340, H(2627401504bd8b9e), 35, H(8fece6f742636178), 0}},
    {"differing lengths", 2, {1, -1, H(0000000000000000), 1, 340, H(2627401504bd8b9e), -1, H(0000000000000000), 0}},
    {"differing lengths", 3, {1, -1, H(0000000000000000), 1, 340, H(2627401504bd8b9e), -1, H(0000000000000000), 0}},
    {"differing lengths", 4, {1, -1, H(0000000000000000), 1, 340, H(2627401504bd8b9e), -1, H(0000000000000000), 0}},
    {"length no buffer holds", 0, {1, -1, H(0000000000000000), 1, 348, H(1408d6121c4e98fc), -1, H(0000000000000000), 0}},
    /* A body for a file alone may be announced beyond what memory holds:
     * this one is taken, and ends cut ("неповна відповідь" with the answer)
     * where memory refuses the length at once. */
    {"length no buffer holds", 1, {1, -1, H(0000000000000000), 1, 452, H(6e5e24898f9ba458), 35, H(8fece6f742636178), 0}},
    {"length no buffer holds", 2, {1, -1, H(0000000000000000), 1, 348, H(1408d6121c4e98fc), -1, H(0000000000000000), 0}},
    {"length no buffer holds", 3, {1, -1, H(0000000000000000), 1, 452, H(6e5e24898f9ba458), -1, H(0000000000000000), 0}},
    {"length no buffer holds", 4, {1, -1, H(0000000000000000), 1, 348, H(1408d6121c4e98fc), -1, H(0000000000000000), 0}},
    {"length with leading zeros", 0, {0, 5, H(005a0d15131ec7a1), 0, 0, H(14650fb0739d0383), -1, H(0000000000000000), 0}},
    {"length with leading zeros", 1, {0, -1, H(0000000000000000), 0, 0, H(14650fb0739d0383), 5, H(005a0d15131ec7a1), 0}},
    {"length with leading zeros", 2, {0, 5, H(005a0d15131ec7a1), 0, 0, H(14650fb0739d0383), 5, H(005a0d15131ec7a1), 0}},
    {"length with leading zeros", 3, {1, -1, H(0000000000000000), 1, 303, H(4394d0e32bbf5556), -1, H(0000000000000000), 0}},
    {"length with leading zeros", 4, {1, 5, H(005a0d15131ec7a1), 1, 303, H(4394d0e32bbf5556), -1, H(0000000000000000), 0}},
};
// clang-format on

void PrintRow(const char* name, int mode, const Seen& s)
{
    // Writes a row in the syntax of EXPECTED, with 16 digits for each hash, ready to be pasted
    // into the table. The casts are needed because printf takes its arguments as the format says,
    // and the 64-bit types need not be long long.
    printf(
        "    {\"%s\", %d, {%d, %lld, H(%016llx), %d, %lld, H(%016llx), %lld, H(%016llx), %d}},\n",
        name, mode, s.result, static_cast<long long>(s.bodyLength),
        static_cast<unsigned long long>(s.bodyHash), s.errorEvents,
        static_cast<long long>(s.eventLength), static_cast<unsigned long long>(s.eventHash),
        static_cast<long long>(s.fileLength), static_cast<unsigned long long>(s.fileHash),
        s.leftovers);
}

// The text is compared by its characters because name is a std::string. The first match wins, so a
// second row with the same answer and mode would go unnoticed; no match gives a null pointer.
const Row* FindRow(const std::string& name, int mode)
{
    for (const Row& row : EXPECTED)
        if (name == row.answer && row.mode == mode)
            return &row;
    return nullptr;
}

} // namespace

TEST(ReceiveEquivalence, EveryAnswerEveryWayAsRecorded)
{
    // Take uses the connector without checking it, so the test must stop here when there is none.
    ASSERT_NE(nullptr, SharedConnector());
    // The presence of the variable counts, whatever its value is.
    const bool print = getenv("ORVISTO_EQUIVALENCE_PRINT") != nullptr;
    for (const Answer& answer : Answers()) {
        for (int mode = 0; mode < MODE_COUNT; mode++) {
            SCOPED_TRACE(std::string(answer.name) + ", " + MODE_NAMES[mode]);
            const Seen seen = Take(answer, mode);
            /* Printing rows for a new table still compares them: a run with
             * the variable left set is no run that checks nothing. */
            if (print)
                PrintRow(answer.name, mode, seen);
            const Row* row = FindRow(answer.name, mode);
            if (!row) {
                ADD_FAILURE() << "no recorded row";
                // Goes on with the next mode, so one run reports all rows that are absent.
                continue;
            }
            const Seen& want = row->seen;
            // None of these checks ends the loop, so a changed row shows all its differences at
            // once and the rows after it are still compared.
            EXPECT_EQ(want.result, seen.result);
            EXPECT_EQ(want.bodyLength, seen.bodyLength);
            EXPECT_EQ(want.bodyHash, seen.bodyHash);
            EXPECT_EQ(want.errorEvents, seen.errorEvents);
            EXPECT_EQ(want.eventLength, seen.eventLength);
            EXPECT_EQ(want.eventHash, seen.eventHash);
            EXPECT_EQ(want.fileLength, seen.fileLength);
            EXPECT_EQ(want.fileHash, seen.fileHash);
            EXPECT_EQ(want.leftovers, seen.leftovers);
        }
    }
}

/* Downloads to one target at once each write a temporary file of their own
 * and replace the target whole: it ends as one of the bodies, never a mix,
 * and nothing is left beside it. */
TEST(ReceiveEquivalence, DownloadsToOneTargetAtOnce)
{
    IOrvisto* connector = SharedConnector();
    ASSERT_NE(nullptr, connector);
    const std::string folder = Folder();
    // Unlike TargetName's name, so the search for leftovers of one test does not pick up the
    // other's target.
    const std::string target = "orvisto-eq-shared-" + std::to_string(GetCurrentProcessId());
    const std::string path = folder + target;
    RemoveLeftovers(folder, target);
    // WaitForMultipleObjects takes at most 64 handles, which bounds this number.
    const int THREADS = 6;
    // The same answer as "length large", so the expected length and hash can come from its
    // recorded row.
    const std::string url = std::string(BASE_URL) + "/big?size=3145728&piece=65536";
    // What one thread needs. The pointers refer to locals of the test, which stay valid because
    // the test waits for the threads before it ends.
    struct Job {
        IOrvisto* connector;
        const std::string* url;
        const std::string* path;
        // Written by one thread and read after the wait below, so it needs no lock.
        int result;
    } jobs[THREADS];
    HANDLE threads[THREADS];
    for (int i = 0; i < THREADS; i++) {
        // Filled in before the thread starts. The -1 is not the expected result, so a job that
        // stored nothing would be noticed.
        jobs[i] = {connector, &url, &path, -1};
        threads[i] = CreateThread(
            nullptr, 0,
            [](void* context) -> DWORD {
                Job* job = static_cast<Job*>(context);
                // The result is only stored here and is checked later on the test's own thread.
                job->result = job->connector->SendGetRequest(job->url->c_str(), 0, "", "", 0, "",
                                                             "", nullptr, job->path->c_str());
                return 0;
            },
            &jobs[i], 0, nullptr);
        ASSERT_NE(nullptr, threads[i]);
    }
    // TRUE waits for all the threads and not just the first to end; the jobs and the target are
    // looked at only after that.
    WaitForMultipleObjects(THREADS, threads, TRUE, INFINITE);
    for (int i = 0; i < THREADS; i++) {
        CloseHandle(threads[i]);
        EXPECT_EQ(RESULT_OK, jobs[i].result) << "thread " << i;
    }
    // The row that was recorded for one download alone also holds for several at once.
    const Row* row = FindRow("length large", TO_FILE);
    ASSERT_NE(nullptr, row);
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(row->seen.fileLength, (int64_t)bytes.size());
    // The length could be right even if two downloads had written into one file; the hash would
    // show pieces out of place.
    EXPECT_EQ(row->seen.fileHash, Hash(bytes));
    // Covers the temporary files of all the threads, since their names carry the id of this
    // process.
    EXPECT_EQ(0, CountLeftovers(folder, target));
    RemoveLeftovers(folder, target);
}

/* An NTLM round keeps its connection whatever the answer was, and the next
 * round's request and answer travel over it in step: the socket is handed
 * back as it was lent. */
TEST(ReceiveEquivalence, KeptConnectionCarriesTheNextRound)
{
    // The test calls HttpExchange directly, below SendGetRequest, because it has to carry one
    // state through several rounds and look at its socket.
    Orvisto connector;
    ExchangeState state;
    // Zeroes every field, so only those set below differ from zero.
    memset(&state, 0, sizeof state);
    // The scheme under which the connection is to be kept between the rounds.
    state.currentScheme = SCHEME_NTLM;
    ExchangeHandles handles = {};
    // Zero is not the mark for "no socket", so the zeroed structure needs this value before the
    // first round, which then has to open a connection of its own.
    handles.keptSocket = INVALID_SOCKET;
    // The state only points to the handles, so both must live through all rounds.
    state.handles = &handles;

    struct Round {
        std::string target;
        int result;
    };
    // The 407 comes first and has a body of 3 bytes. If those were left unread, they would stand
    // before the next answer and the rounds would fall out of step.
    const Round rounds[] = {
        {"/raw?data=" +
             PercentEncode("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM abc\r\n"
                           "Content-Length: 3\r\n\r\nno!") +
             "&keep=1",
         RESULT_AUTH_FAILED},
        {"/conn", RESULT_OK},
        {"/big?size=3000000&piece=65536", RESULT_OK}, /* read without a select */
        {"/conn", RESULT_OK},
    };
    std::vector<std::string> bodies;
    for (const Round& round : rounds) {
        // HTTP/1.1 keeps a connection open by default, so no header has to ask for it.
        const std::string request = "GET " + round.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // Borrows the memory of request, which must outlive the call. It is not to be given to
        // FreeBuffer, unlike the response.
        ByteBuffer bytes = {(uint32_t)request.size(), (unsigned char*)request.data()};
        ByteBuffer response = {0, nullptr};
        ChallengeList* challenges = nullptr;
        char text[1025] = {0};
        const ExchangeCall call = {"127.0.0.1", SCRIPTED_PORT, &bytes, {&response, nullptr}};
        const int result = HttpExchange(connector, call, &state, &challenges, {text, sizeof text});
        EXPECT_EQ(round.result, result) << round.target << ": " << text;
        // One entry is added for each round, also when no body came, so the indexes below match
        // those of rounds.
        bodies.push_back(response.data ? std::string((char*)response.data, response.length) : "");
        connector.FreeBuffer(&response);
        // The list belongs to the round that received it and is released before the next round
        // sets a new pointer.
        FreeChallengeList(challenges);
        // Checked after the 407 as well as after the good answers: a failed round must not give up
        // the connection.
        EXPECT_NE(INVALID_SOCKET, handles.keptSocket);
    }
    /* One connection: the /conn answers count its requests 2 and 4. */
    ASSERT_EQ(4u, bodies.size());
    const std::string second = bodies[1], fourth = bodies[3];
    // The answer has the form of a connection mark, a '/' and a count; without the '/' the substr
    // calls below would throw.
    ASSERT_NE(std::string::npos, second.find('/'));
    // The 407 was request 1 on this connection. A newly opened connection would start its count
    // again and show "/1".
    EXPECT_EQ("/2", second.substr(second.find('/')));
    EXPECT_EQ(3000000u, bodies[2].size());
    // The same mark before the '/' means the same connection, and the large answer in between was
    // its request 3.
    EXPECT_EQ(second.substr(0, second.find('/')) + "/4", fourth);

    /* Kept blocking, as it was lent: a receive with nothing to read waits
     * for its time-out instead of failing at once. */
    DWORD timeout = 300;
    ASSERT_EQ(0, setsockopt(handles.keptSocket, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout,
                            sizeof timeout));
    char byte = 0;
    // Fails only if nothing is left to read: a byte remaining from the last answer would give 1,
    // and a connection closed by the peer 0.
    EXPECT_EQ(SOCKET_ERROR, recv(handles.keptSocket, &byte, 1, 0));
    // A non-blocking socket would report WSAEWOULDBLOCK here. The error must be read before
    // another socket call can replace it.
    EXPECT_EQ(WSAETIMEDOUT, WSAGetLastError());
    // The last round left the socket in handles, which has nothing here that closes it, so the
    // test does.
    closesocket(handles.keptSocket);
}
