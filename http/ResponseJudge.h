/*
 * What an HTTP answer comes to once the exchange has received it: the status
 * turned into a result, a framing failure into its message, the body of a
 * 2xx answer handed to the response buffer and/or the file, and every
 * failure described with the answer quoted behind its message (in base64,
 * credentials hidden). No socket: the exchange receives, this part judges.
 * Platform-free; the file is written through http/FileWriter.h.
 *
 * Use, after the exchange's receive loop:
 *   the assembly is complete:   JudgeResponse(&assembly, judging)
 *   its framing failed:         RefuseFraming(status, assembly, judging)
 *   ASSEMBLY_BODY_AHEAD:        StartBodyDelivery(&d, &assembly, judging.target);
 *                               receive into d.stream (FeedBodyStream, and
 *                               CloseBodyStream when the peer closes);
 *                               JudgeDeliveredBody(&d, status, assembly, judging)
 *                               unless the receive itself failed;
 *                               EndBodyDelivery(&d).
 * Every routine returns a RESULT_ code and describes a failure in
 * judging.error.
 */
#ifndef ORVISTO_RESPONSEJUDGE_H
#define ORVISTO_RESPONSEJUDGE_H

#include "Common/CredentialMask.h"
#include "Common/ErrorText.h"
#include "http/BodyStream.h"
#include "http/BodyTarget.h"
#include "http/FileWriter.h"
#include "http/ResponseAssembly.h"

struct ChallengeList;

/* Everything judging one answer needs besides the answer. The caller owns
 * what the pointers point to. */
struct AnswerJudging {
    BodyTarget target;          /* where the body of a 2xx answer goes */
    ChallengeList** challenges; /* receives a 401/407's challenges, or null */
    const MaskSecrets* secrets; /* hidden in a quoted answer; null: field values only */
    ErrorText error;            /* the message of a failure */
};

/*
 * Judges a complete answer held whole in the assembly. 2xx (from
 * RESPONSE_SUCCESS_FIRST to RESPONSE_SUCCESS_LAST): the body goes to
 * target.response (which then owns the block the assembly gave away) and/or
 * to the file target.fileName; an empty or missing body is a failure.
 * 401/407: RESULT_AUTH_FAILED, the challenges parsed into *challenges (the
 * caller frees them). Anything else, or no status line: RESULT_FAILED. A
 * failure's message quotes the answer when the message itself went in whole.
 */
int JudgeResponse(ResponseAssembly* assembly, const AnswerJudging& judging);

/* The result of an answer whose framing failed (status is the assembly's
 * final status, neither ASSEMBLY_COMPLETE nor ASSEMBLY_BODY_AHEAD): always
 * RESULT_FAILED, with the message of that failure; a cut answer is quoted. */
int RefuseFraming(AssemblyStatus status, const ResponseAssembly& assembly,
                  const AnswerJudging& judging);

/* The body of a 2xx answer on its way past the assembly (ASSEMBLY_BODY_AHEAD):
 * the stream the exchange feeds and the file it may write to. The stream's
 * sink points into the record, so it must not move once started. */
struct BodyDelivery {
    BodyStream stream;
    BodyFile file;
    bool wipe; /* the answer may quote credentials: wipe what is freed */
};

/* Starts the delivery of the body whose head the assembly holds: in memory
 * when target.response is given, else straight to the file. The body's
 * first bytes (those the assembly received behind the head) are fed at
 * once; delivery->stream.status tells whether more are wanted. The
 * assembly keeps its block and must outlive the delivery. */
void StartBodyDelivery(BodyDelivery* delivery, const ResponseAssembly* assembly,
                       const BodyTarget& target);

/* Judges a body whose stream ended with status (anything but ASSEMBLY_MORE).
 * ASSEMBLY_COMPLETE: the body goes to the response buffer (and from there to
 * the file, when both were asked) or the file streamed so far takes the
 * target's place; otherwise RESULT_FAILED with the message of the failure,
 * a cut answer quoted as the assembly would have held it. */
int JudgeDeliveredBody(BodyDelivery* delivery, AssemblyStatus status,
                       const ResponseAssembly& assembly, const AnswerJudging& judging);

/* Deletes a file left unfinished and frees the stream, wiped first when the
 * delivery says so. Once per StartBodyDelivery, judged or not. */
void EndBodyDelivery(BodyDelivery* delivery);

#endif
