/*
 * The judging of a received answer. The rules, in the order they are asked:
 * a response without a readable status line is refused; a 2xx status
 * delivers its body, and an empty body is no answer; 401 and 407 demand
 * authentication and bring challenges; every other status is refused with
 * its number. A message that quotes the answer quotes it only when the
 * message itself fitted whole, so a cut message never ends in half a code.
 */
#include "http/ResponseJudge.h"

#include <stdint.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/Messages.h"
#include "Common/ShownBase64.h"
#include "Common/Wipe.h"
#include "Orvisto.h"
#include "http/Challenges.h"
#include "http/ResponseScan.h"

namespace {

/* Statuses that carry the answer the caller asked for. */
const int STATUS_SUCCESS_FIRST = RESPONSE_SUCCESS_FIRST;
const int STATUS_SUCCESS_LAST = RESPONSE_SUCCESS_LAST;
const int STATUS_UNAUTHORIZED = 401;
const int STATUS_PROXY_AUTH_REQUIRED = 407;

/* Appends the answer, masked and in base64, behind a message that went in
 * whole: a peer may quote the request (an error page, a proxy's 407 or 502),
 * and once in base64 nothing could find the credentials in it. */
void AppendAnswer(const ErrorText& error, const char* data, int32_t held,
                  const MaskSecrets* secrets)
{
    const uint32_t used = static_cast<uint32_t>(strnlen(error.text, error.capacity));
    if (used >= error.capacity)
        return;
    char* text = nullptr;
    if (!EncodeShownBase64(reinterpret_cast<const unsigned char*>(data),
                           static_cast<uint32_t>(held), secrets, error.capacity - used, &text))
        return; /* no memory: the answer text is empty */
    AppendErrorText(error, text);
    FreeShownBase64(text);
}

/* Behind a message that ends in "Відповідь сервера (%d): " and went in
 * whole (whole == 1), the answer follows. */
void AppendAnswerIfWhole(int whole, const ResponseAssembly& assembly, const AnswerJudging& judging)
{
    if (whole)
        AppendAnswer(judging.error, assembly.data, assembly.held, judging.secrets);
}

/* The message of an answer cut before its framing was met: count bytes were
 * held, of which the first length are quoted (none when held is null). */
int RefuseCutAnswer(int64_t count, const char* held, int32_t length, const AnswerJudging& judging)
{
    const int shown = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    const int whole = SetErrorTextF(judging.error, MSG_INCOMPLETE, shown);
    if (whole && held)
        AppendAnswer(judging.error, held, length, judging.secrets);
    return RESULT_FAILED;
}

/* The message of a file that could not be written. */
int RefuseFileWrite(int noMemory, const ErrorText& error)
{
    return FailWithText(error, noMemory ? MSG_NO_MEMORY : MSG_FILE_WRITE);
}

/* Hands a 2xx body held in the assembly to the response buffer and/or the
 * file. */
int DeliverBody(ResponseAssembly* assembly, const AnswerJudging& judging)
{
    ByteBuffer* response = judging.target.response;
    const char* fileName = judging.target.fileName;
    int32_t offset = 0;
    int32_t length = 0;
    if (!LocateResponseBody(assembly, &offset, &length) || length <= 0)
        return FailWithText(judging.error, MSG_NO_DATA);

    const unsigned char* body = reinterpret_cast<const unsigned char*>(assembly->data) + offset;
    if (response) {
        if (!TakeResponseBody(assembly, response))
            return FailWithText(judging.error, MSG_NO_MEMORY);
        body = response->data; /* the assembly gave its block away */
    }
    int noMemory = 0;
    if (fileName && fileName[0] &&
        !WriteBufferToFile(fileName, body, static_cast<uint32_t>(length), &noMemory))
        return RefuseFileWrite(noMemory, judging.error); /* the buffer stays the caller's */
    return RESULT_OK;
}

/* Hands a complete streamed body over: to the response buffer (and from
 * there to the file, when both are asked), or puts the file streamed so far
 * in the target's place. */
int DeliverStreamBody(BodyDelivery* delivery, const AnswerJudging& judging)
{
    ByteBuffer* response = judging.target.response;
    const char* fileName = judging.target.fileName;
    if (delivery->stream.decoded <= 0)
        return FailWithText(judging.error, MSG_NO_DATA);
    int noMemory = 0;
    if (response) {
        if (!TakeStreamBody(&delivery->stream, response))
            return FailWithText(judging.error, MSG_NO_MEMORY);
        if (fileName && fileName[0] &&
            !WriteBufferToFile(fileName, response->data, response->length, &noMemory))
            return RefuseFileWrite(noMemory, judging.error); /* the buffer stays the caller's */
        return RESULT_OK;
    }
    if (BodyFileFailed(&delivery->file, &noMemory) || !FinishBodyFile(&delivery->file))
        return RefuseFileWrite(noMemory, judging.error);
    return RESULT_OK;
}

/* The message and result of a streamed body that did not end well. */
int RefuseStreamBody(AssemblyStatus status, const BodyStream* stream,
                     const ResponseAssembly& assembly, const AnswerJudging& judging)
{
    if (status == ASSEMBLY_NO_MEMORY)
        return FailWithText(judging.error, MSG_NO_MEMORY);
    if (status != ASSEMBLY_TRUNCATED)
        return RefuseFraming(status, assembly, judging);
    int64_t count = 0;
    ByteBuffer start = {0, nullptr};
    const int built = BodyStreamHeld(stream, assembly.data, assembly.headLength, &count, &start);
    RefuseCutAnswer(count, built ? reinterpret_cast<const char*>(start.data) : nullptr,
                    static_cast<int32_t>(start.length), judging);
    if (start.data) {
        WipeBytes(start.data, start.length);
        FreeByteBuffer(&start);
    }
    return RESULT_FAILED;
}

} // namespace

int JudgeResponse(ResponseAssembly* assembly, const AnswerJudging& judging)
{
    int status = 0;
    if (!ParseStatusCode(assembly->data, assembly->held, &status)) {
        AppendAnswerIfWhole(SetErrorTextF(judging.error, MSG_NO_STATUS, assembly->held), *assembly,
                            judging);
        return RESULT_FAILED;
    }
    if (status >= STATUS_SUCCESS_FIRST && status <= STATUS_SUCCESS_LAST)
        return DeliverBody(assembly, judging);
    if (status == STATUS_UNAUTHORIZED || status == STATUS_PROXY_AUTH_REQUIRED) {
        AppendAnswerIfWhole(SetErrorTextF(judging.error, MSG_AUTH_DEMANDED, assembly->held),
                            *assembly, judging);
        if (judging.challenges)
            ParseProxyChallenges(assembly->data, assembly->held, judging.challenges);
        return RESULT_AUTH_FAILED;
    }
    AppendAnswerIfWhole(SetErrorTextF(judging.error, MSG_BAD_STATUS, status, assembly->held),
                        *assembly, judging);
    return RESULT_FAILED;
}

int RefuseFraming(AssemblyStatus status, const ResponseAssembly& assembly,
                  const AnswerJudging& judging)
{
    switch (status) {
    case ASSEMBLY_TRUNCATED:
        return RefuseCutAnswer(assembly.held, assembly.data, assembly.held, judging);
    case ASSEMBLY_BAD_CHUNK_SIZE:
        SetErrorText(judging.error, MSG_BAD_CHUNK_SIZE);
        break;
    default:
        SetErrorText(judging.error, MSG_BAD_CONTENT_LENGTH);
        break;
    }
    return RESULT_FAILED;
}

void StartBodyDelivery(BodyDelivery* delivery, const ResponseAssembly* assembly,
                       const BodyTarget& target)
{
    int32_t framing = 0;
    int64_t announced = 0;
    const char* first = nullptr;
    int32_t count = 0;
    DivertedBody(assembly, &framing, &announced, &first, &count);
    (void)framing; /* the setup reads it */

    delivery->wipe = assembly->wipeOnMove != 0;
    StartBodyFile(&delivery->file, target.fileName);
    BodySetup setup;
    SetUpDivertedBody(assembly, target.response != nullptr, &setup);
    if (!target.response) {
        setup.sink = WriteBodyFile;
        setup.sinkContext = &delivery->file;
    }
    StartBodyStream(&delivery->stream, &setup);
    FeedBodyStream(&delivery->stream, first, static_cast<size_t>(count));
}

int JudgeDeliveredBody(BodyDelivery* delivery, AssemblyStatus status,
                       const ResponseAssembly& assembly, const AnswerJudging& judging)
{
    if (status == ASSEMBLY_COMPLETE)
        return DeliverStreamBody(delivery, judging);
    return RefuseStreamBody(status, &delivery->stream, assembly, judging);
}

void EndBodyDelivery(BodyDelivery* delivery)
{
    AbandonBodyFile(&delivery->file); /* after a success there is nothing left to delete */
    EndBodyStream(&delivery->stream, delivery->wipe);
}
