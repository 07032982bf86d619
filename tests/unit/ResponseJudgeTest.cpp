/*
 * The judging of received answers, with no socket: each answer is fed to a
 * response assembly in the pieces a peer would send, the body of a 2xx
 * answer on through a body delivery, as the exchange does, and the result,
 * the message and the delivered body are compared with what the exchange
 * under Wine is expected to give for the same answer. Files go to a
 * stand-in of the file writer that keeps them in memory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Base64.h"
#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "ErrorTextRule.h"
#include "TestText.h"
#include "http/Challenges.h"
#include "http/FileWriter.h"
#include "http/ResponseJudge.h"

/* ---- the stand-in of the file writer ---- */

namespace {

/* What the stand-in "disk" holds after a run, by target name. */
std::map<std::string, std::string> g_files;

/* Targets by these names fail as a full disk and as exhausted memory do. */
const char FILE_UNWRITABLE[] = "unwritable";
const char FILE_NO_MEMORY[] = "no-memory";

/* 1 when writing to target fails; *noMemory tells why. */
bool RefusedTarget(const char* target, int* noMemory)
{
    *noMemory = target && strcmp(target, FILE_NO_MEMORY) == 0;
    return target && (*noMemory || strcmp(target, FILE_UNWRITABLE) == 0);
}

} // namespace

void StartBodyFile(BodyFile* file, const char* target)
{
    memset(file, 0, sizeof *file);
    file->target = target;
}

int WriteBodyFile(void* context, const char* data, size_t count)
{
    BodyFile* file = static_cast<BodyFile*>(context);
    if (!file->handle)
        file->handle = new std::string;
    static_cast<std::string*>(file->handle)->append(data, count);
    return 1;
}

int BodyFileFailed(const BodyFile* file, int* noMemory)
{
    return RefusedTarget(file->target, noMemory);
}

int FinishBodyFile(BodyFile* file)
{
    std::string* staged = static_cast<std::string*>(file->handle);
    g_files[file->target] = staged ? *staged : "";
    return 1;
}

void AbandonBodyFile(BodyFile* file)
{
    delete static_cast<std::string*>(file->handle);
    file->handle = nullptr;
}

int WriteBufferToFile(const char* path, const unsigned char* data, uint32_t length, int* noMemory)
{
    if (RefusedTarget(path, noMemory))
        return 0;
    g_files[path].assign(reinterpret_cast<const char*>(data), length);
    return 1;
}

namespace {

/* ---- running one answer through the judge ---- */

/* The pieces a peer sends: the answer cut at the given offsets. A receive
 * takes at most the rest of the current piece, as from a socket. */
struct ScriptedPeer {
    std::string answer;
    std::vector<size_t> cuts;
    size_t at = 0;

    int Receive(char* space, size_t room)
    {
        size_t end = answer.size();
        for (size_t cut : cuts)
            if (cut > at && cut < end)
                end = cut;
        const size_t count = end - at < room ? end - at : room;
        memcpy(space, answer.data() + at, count);
        at += count;
        return static_cast<int>(count);
    }
};

enum Target { TO_NOTHING, TO_MEMORY, TO_FILE, TO_BOTH };

struct Verdict {
    int result = -1;
    std::string message;
    ByteBuffer response = {0, nullptr};
    ChallengeList* challenges = nullptr;

    std::string Body() const
    {
        return response.data
                   ? std::string(reinterpret_cast<const char*>(response.data), response.length)
                   : "";
    }
    ~Verdict()
    {
        FreeByteBuffer(&response);
        FreeChallengeList(challenges);
    }
};

/* Receives the rest of a delivered body as the exchange does; the final
 * status of the stream. */
AssemblyStatus ReceiveBody(ScriptedPeer* peer, BodyStream* stream)
{
    char piece[4096];
    AssemblyStatus status = stream->status;
    while (status == ASSEMBLY_MORE) {
        const int got = peer->Receive(piece, BodyStreamRoom(stream, sizeof piece));
        if (got == 0)
            return CloseBodyStream(stream);
        status = FeedBodyStream(stream, piece, static_cast<size_t>(got));
    }
    return status;
}

/* One answer through the assembly and the judge, the way the exchange runs
 * them. */
void Judge(ScriptedPeer peer, Target target, const char* fileName, const MaskSecrets* secrets,
           uint32_t capacity, Verdict* run)
{
    std::vector<char> text(capacity + 1, '\0');
    text[capacity] = '\x5A'; /* a guard: nothing may be written here */
    const BodyTarget body = {target == TO_MEMORY || target == TO_BOTH ? &run->response : nullptr,
                             target == TO_FILE || target == TO_BOTH ? fileName : nullptr};
    const AnswerJudging judging = {body, &run->challenges, secrets, {text.data(), capacity}};

    ResponseAssembly assembly;
    ASSERT_EQ(1, StartResponseAssembly(&assembly));
    if (body.response)
        assembly.divertBody = DIVERT_MEMORY;
    else if (body.fileName)
        assembly.divertBody = DIVERT_FILE;
    assembly.wipeOnMove = secrets != nullptr;

    AssemblyStatus status = ASSEMBLY_MORE;
    while (status == ASSEMBLY_MORE) {
        char* space = nullptr;
        int32_t room = 0;
        ASSERT_EQ(1, ReserveResponseSpace(&assembly, &space, &room));
        const int got = peer.Receive(space, static_cast<size_t>(room));
        status = AddReceivedBytes(&assembly, got);
        if (status == ASSEMBLY_MORE && got == 0)
            status = ASSEMBLY_COMPLETE;
    }
    if (status == ASSEMBLY_BODY_AHEAD) {
        BodyDelivery delivery;
        StartBodyDelivery(&delivery, &assembly, body);
        const AssemblyStatus ended = ReceiveBody(&peer, &delivery.stream);
        run->result = JudgeDeliveredBody(&delivery, ended, assembly, judging);
        EndBodyDelivery(&delivery);
    } else if (status != ASSEMBLY_COMPLETE) {
        run->result = RefuseFraming(status, assembly, judging);
    } else {
        run->result = JudgeResponse(&assembly, judging);
    }
    EndResponseAssembly(&assembly);
    run->message.assign(text.data(), strnlen(text.data(), capacity));
    EXPECT_EQ('\x5A', text[capacity]) << "written past the capacity";
}

/* ---- the table ---- */

enum Judged {
    AS_OK,         /* RESULT_OK, the body handed over */
    AS_NO_DATA,    /* RESULT_FAILED, "(відсутні дані)" */
    AS_BAD_STATUS, /* RESULT_FAILED, the status and the answer */
    AS_AUTH,       /* RESULT_AUTH_FAILED, the answer, the challenges */
    AS_NO_STATUS,  /* RESULT_FAILED, the answer */
    AS_INCOMPLETE, /* RESULT_FAILED, the answer as held */
    AS_BAD_CHUNK,  /* RESULT_FAILED, no answer */
    AS_BAD_LENGTH  /* RESULT_FAILED, no answer */
};

struct AnswerCase {
    const char* name;
    std::string answer;
    std::vector<size_t> cuts;
    Judged judged;
    std::string body;   /* AS_OK: the body handed over */
    int status;         /* AS_BAD_STATUS: the status in the message */
    std::string held;   /* the response as held, when it is not the answer itself */
    bool fileTakesMore; /* a body for a file only may be longer: judged as cut */
};

const std::string CHUNKED_HEAD = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::vector<AnswerCase> AnswerCases()
{
    return {
        {"200 with Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         {},
         AS_OK,
         "hello",
         0,
         "",
         false},
        {"200 with the head in pieces",
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
         {3, 20, 37, 38, 41},
         AS_OK,
         "hello world",
         0,
         "",
         false},
        {"206 is a success",
         "HTTP/1.1 206 Partial\r\nContent-Length: 2\r\n\r\nab",
         {},
         AS_OK,
         "ab",
         0,
         "",
         false},
        {"bytes beyond Content-Length in the same piece stay in the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA",
         {},
         AS_OK,
         "helloEXTRA",
         0,
         "",
         false},
        {"close-delimited body",
         "HTTP/1.0 200 OK\r\n\r\nuntil the close",
         {10, 25},
         AS_OK,
         "until the close",
         0,
         "",
         false},
        {"chunked, cut inside size lines, data and line ends",
         CHUNKED_HEAD + "5\r\nhello\r\n1;ext=1\r\n \r\n6\r\nworld!\r\n0\r\n\r\n",
         {47, 50, 53, 55, 62, 64, 66, 72, 77},
         AS_OK,
         "hello world!",
         0,
         "",
         false},
        {"chunked with a trailer field",
         CHUNKED_HEAD + "3\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n",
         {},
         AS_OK,
         "abc",
         0,
         "",
         false},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", {}, AS_NO_DATA, "", 0, "", false},
        {"200 with Content-Length 0",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         {},
         AS_NO_DATA,
         "",
         0,
         "",
         false},
        {"200 without a blank line",
         "HTTP/1.0 200 OK\r\nServer: x\r\n",
         {},
         AS_NO_DATA,
         "",
         0,
         "",
         false},
        {"302 is not followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:23200/conn\r\nContent-Length: 0\r\n\r\n",
         {},
         AS_BAD_STATUS,
         "",
         302,
         "",
         false},
        {"207 is no success",
         "HTTP/1.1 207 Multi\r\nContent-Length: 1\r\n\r\nx",
         {},
         AS_BAD_STATUS,
         "",
         207,
         "",
         false},
        {"199 is no success",
         "HTTP/1.1 199 Odd\r\nContent-Length: 1\r\n\r\nx",
         {},
         AS_BAD_STATUS,
         "",
         199,
         "",
         false},
        {"404 in pieces",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone",
         {5, 30},
         AS_BAD_STATUS,
         "",
         404,
         "",
         false},
        {"500 with a body",
         "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail",
         {},
         AS_BAD_STATUS,
         "",
         500,
         "",
         false},
        {"401 from a server",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\n"
         "Content-Length: 0\r\n\r\n",
         {},
         AS_AUTH,
         "",
         0,
         "",
         false},
        {"no status line", "hello there\r\n\r\nbody", {}, AS_NO_STATUS, "", 0, "", false},
        {"nothing at all", "", {}, AS_NO_STATUS, "", 0, "", false},
        {"Content-Length body cut by the close",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..",
         {},
         AS_INCOMPLETE,
         "",
         0,
         "",
         false},
        {"Content-Length error body cut by the close",
         "HTTP/1.1 500 Oops\r\nContent-Length: 9\r\n\r\nfai",
         {},
         AS_INCOMPLETE,
         "",
         0,
         "",
         false},
        {"chunked body cut before its last chunk",
         CHUNKED_HEAD + "5\r\nhello\r\n",
         {},
         AS_INCOMPLETE,
         "",
         0,
         CHUNKED_HEAD + "hello",
         false},
        {"chunk size without a digit",
         CHUNKED_HEAD + "zz\r\nhello\r\n0\r\n\r\n",
         {},
         AS_BAD_CHUNK,
         "",
         0,
         "",
         false},
        {"chunk size followed by junk",
         CHUNKED_HEAD + "5 junk\r\nhello\r\n0\r\n\r\n",
         {},
         AS_BAD_CHUNK,
         "",
         0,
         "",
         false},
        {"negative Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello",
         {},
         AS_BAD_LENGTH,
         "",
         0,
         "",
         false},
        {"unreadable Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello",
         {},
         AS_BAD_LENGTH,
         "",
         0,
         "",
         false},
        {"Content-Length no buffer holds",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n0123456789",
         {},
         AS_BAD_LENGTH,
         "",
         0,
         "",
         true},
    };
}

std::string ExpectedMessage(Judged judged, const std::string& held, int status)
{
    switch (judged) {
    case AS_OK:
        return "";
    case AS_NO_DATA:
        return MSG_NO_DATA;
    case AS_BAD_STATUS:
        return Format(MSG_BAD_STATUS, status, static_cast<int>(held.size())) + Base64(held);
    case AS_AUTH:
        return Format(MSG_AUTH_DEMANDED, static_cast<int>(held.size())) + Base64(held);
    case AS_NO_STATUS:
        return Format(MSG_NO_STATUS, static_cast<int>(held.size())) + Base64(held);
    case AS_INCOMPLETE:
        return Format(MSG_INCOMPLETE, static_cast<int>(held.size())) + Base64(held);
    case AS_BAD_CHUNK:
        return MSG_BAD_CHUNK_SIZE;
    case AS_BAD_LENGTH:
        return MSG_BAD_CONTENT_LENGTH;
    }
    return "?";
}

int ExpectedResult(Judged judged)
{
    return judged == AS_OK ? RESULT_OK : judged == AS_AUTH ? RESULT_AUTH_FAILED : RESULT_FAILED;
}

const char FILE_NAME[] = "body.bin";

/* Every answer judged alike whether its body is wanted in memory, in a
 * file, in both or not at all; the body lands where it was asked. */
TEST(ResponseJudge, AnswersToEveryTarget)
{
    const Target targets[] = {TO_NOTHING, TO_MEMORY, TO_FILE, TO_BOTH};
    for (const AnswerCase& c : AnswerCases()) {
        for (Target target : targets) {
            SCOPED_TRACE(std::string(c.name) + ", target " + std::to_string(target));
            g_files.clear();
            Verdict run;
            Judge({c.answer, c.cuts}, target, FILE_NAME, nullptr, ERROR_TEXT_CAPACITY, &run);
            Judged judged = c.judged;
            std::string held = c.held.empty() ? c.answer : c.held;
            if (c.fileTakesMore && target == TO_FILE)
                judged = AS_INCOMPLETE;
            EXPECT_EQ(ExpectedResult(judged), run.result);
            EXPECT_EQ(ExpectedMessage(judged, held, c.status), run.message);
            const bool inMemory = judged == AS_OK && (target == TO_MEMORY || target == TO_BOTH);
            EXPECT_EQ(inMemory ? c.body : "", run.Body());
            if (!inMemory) {
                EXPECT_EQ(nullptr, run.response.data) << "no partly filled response";
            }
            const bool inFile = judged == AS_OK && (target == TO_FILE || target == TO_BOTH);
            EXPECT_EQ(inFile ? 1u : 0u, g_files.count(FILE_NAME));
            if (inFile) {
                EXPECT_EQ(c.body, g_files[FILE_NAME]);
            }
        }
    }
}

TEST(ResponseJudge, AuthenticationDemandsBringTheirChallenges)
{
    const std::string answer = "HTTP/1.1 407 \r\n"
                               "Proxy-Authenticate: Basic realm=\"t\"\r\n"
                               "Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n"
                               "X-Note: Proxy-Authenticate: Negotiate\r\n"
                               "Content-Length: 0\r\n\r\n";
    Verdict run;
    Judge({answer, {}}, TO_MEMORY, nullptr, nullptr, ERROR_TEXT_CAPACITY, &run);
    EXPECT_EQ(RESULT_AUTH_FAILED, run.result);
    EXPECT_EQ(ExpectedMessage(AS_AUTH, answer, 0), run.message);
    ASSERT_NE(nullptr, run.challenges);
    std::vector<std::string> names;
    for (int i = 0; i < CHALLENGE_SLOTS; i++)
        if (run.challenges->schemeName[i])
            names.push_back(run.challenges->schemeName[i]);
    EXPECT_EQ((std::vector<std::string>{"Basic", "NTLM"}), names);
}

/* A file that cannot be written fails the request with the reason; a body
 * also asked in memory stays there, the caller's to free. */
TEST(ResponseJudge, FileFailuresAndTheirMessages)
{
    struct FileCase {
        const char* name;
        std::vector<size_t> cuts;
        Target target;
        const char* fileName;
        const char* message;
    };
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
    const FileCase cases[] = {
        {"file only, disk refuses", {}, TO_FILE, FILE_UNWRITABLE, MSG_FILE_WRITE},
        {"file only, no memory", {40}, TO_FILE, FILE_NO_MEMORY, MSG_NO_MEMORY},
        {"memory and file, disk refuses", {40}, TO_BOTH, FILE_UNWRITABLE, MSG_FILE_WRITE},
        {"memory and file, no memory", {}, TO_BOTH, FILE_NO_MEMORY, MSG_NO_MEMORY},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_files.clear();
        Verdict run;
        Judge({answer, c.cuts}, c.target, c.fileName, nullptr, ERROR_TEXT_CAPACITY, &run);
        EXPECT_EQ(RESULT_FAILED, run.result);
        EXPECT_EQ(c.message, run.message);
        EXPECT_EQ(c.target == TO_BOTH ? "hello world" : "", run.Body());
        EXPECT_TRUE(g_files.empty());
    }
}

/* The message goes in whole or cut with "...", and the answer behind it
 * only behind a whole message. */
TEST(ResponseJudge, MessagesFollowTheErrorTextRule)
{
    const std::string answer = "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail";
    const std::string message = Format(MSG_BAD_STATUS, 500, static_cast<int>(answer.size()));
    const uint32_t length = static_cast<uint32_t>(message.size());
    const uint32_t encoded = static_cast<uint32_t>(Base64(answer).size());
    const uint32_t capacities[] = {0,
                                   3,
                                   4,
                                   5,
                                   20,
                                   length + 3,
                                   length + 4,
                                   length + 8,
                                   length + 9,
                                   length + encoded + 3,
                                   length + encoded + 4};
    for (uint32_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        Verdict run;
        Judge({answer, {}}, TO_MEMORY, nullptr, nullptr, capacity, &run);
        EXPECT_EQ(RESULT_FAILED, run.result);
        EXPECT_EQ(ByRule(message, Base64(answer), capacity), run.message);
    }
}

/* A long answer is quoted up to the end of the buffer, cut there like the
 * whole of its base64 would be, from the assembly and from a cut stream. */
TEST(ResponseJudge, LongAnswerIsQuotedToTheEndOfTheBuffer)
{
    const std::string body(300000, 'q');
    const std::string failed = "HTTP/1.1 503 Busy\r\nContent-Length: 300000\r\n\r\n" + body;
    const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n" + body;
    struct LongCase {
        const char* name;
        const std::string& answer;
        std::string message;
    };
    const LongCase cases[] = {
        {"503 held whole", failed, Format(MSG_BAD_STATUS, 503, static_cast<int>(failed.size()))},
        {"200 cut by the close", cut, Format(MSG_INCOMPLETE, static_cast<int>(cut.size()))},
    };
    for (const LongCase& c : cases) {
        for (uint32_t capacity : {static_cast<uint32_t>(ERROR_TEXT_CAPACITY), 301u, 302u, 303u}) {
            SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
            Verdict run;
            Judge({c.answer, {1000, 70000}}, TO_MEMORY, nullptr, nullptr, capacity, &run);
            EXPECT_EQ(RESULT_FAILED, run.result);
            EXPECT_EQ(ByRule(c.message, Base64(c.answer), capacity), run.message);
        }
    }
}

/* A quoted answer never shows the credentials the request carried. */
TEST(ResponseJudge, QuotedAnswerHidesTheCredentials)
{
    const std::string quoted = "you sent\r\nProxy-Authorization: Basic dTpzM2NyZXQ=\r\n"
                               "and the word s3cret";
    const std::string masked = "you sent\r\nProxy-Authorization: Basic " MASK_MARKER "\r\n"
                               "and the word " MASK_MARKER;
    const std::string head =
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: " + std::to_string(quoted.size()) + "\r\n\r\n";
    const MaskSecrets secrets = {"u", "s3cret", nullptr};
    Verdict run;
    Judge({head + quoted, {}}, TO_MEMORY, nullptr, &secrets, ERROR_TEXT_CAPACITY, &run);
    EXPECT_EQ(RESULT_FAILED, run.result);
    EXPECT_EQ(Format(MSG_BAD_STATUS, 502, static_cast<int>(head.size() + quoted.size())) +
                  Base64(head + masked),
              run.message);
}

} // namespace
