/*
 * One PAC evaluation: a fresh engine heap with the helper functions, the
 * script's top-level code, FindProxyForURL(url, host), its answer as text,
 * the heap destroyed, and then the text read into the proxy list.
 *
 * Everything that touches the engine after the heap exists runs inside one
 * duk_safe_call. An error thrown anywhere in there, by the script, by a
 * native, by the conversion of an odd answer or by an allocation refused at
 * the heap's cap, comes back to one place, and the step that was running
 * says which diagnostic to print. What the engine cannot catch itself goes
 * to the sandbox's fatal handler, never to the engine's own (which would
 * abort the host process).
 */
#include "Common/JSInterpreter/PacEvaluator.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/JSInterpreter/FloatControl.h"
#include "Common/JSInterpreter/PacAddressFunctions.h"
#include "Common/JSInterpreter/PacAnswer.h"
#include "Common/JSInterpreter/PacDiagnostic.h"
#include "Common/JSInterpreter/PacFunctions.h"
#include "Common/JSInterpreter/PacSandbox.h"
#include "Common/JSInterpreter/PacTimeFunctions.h"
#include "Common/StackBounds.h"
#include "Common/TextOrEmpty.h"
#include "duktape.h"

namespace {

const char ENTRY_POINT[] = "FindProxyForURL";

enum PacStep { STEP_SCRIPT, STEP_LOOKUP, STEP_CALL, STEP_DONE };

struct PacRun {
    const char* script;
    uint32_t length;
    const char* url;
    const char* host;
    const PacProbe* probe;
    PacStep step; /* the step running when an error came back */
};

/* Runs inside duk_safe_call; leaves the answer text, or for a missing entry
 * point the value found, as its one result. */
duk_ret_t RunSteps(duk_context* ctx, void* udata)
{
    PacRun* run = static_cast<PacRun*>(udata);
    run->step = STEP_SCRIPT;
    /* Before the script's own code: real scripts call the helpers at top level. */
    InstallPacFunctions(ctx);
    InstallPacTimeFunctions(ctx);
    InstallPacAddressFunctions(ctx);
    if (run->probe->prelude)
        duk_eval_lstring_noresult(ctx, run->probe->prelude, run->probe->preludeLength);
    duk_eval_lstring_noresult(ctx, run->script, run->length); /* -> [ ] */

    run->step = STEP_LOOKUP;
    if (!duk_get_global_string(ctx, ENTRY_POINT)) /* -> [ undefined ] */
        return 1;

    run->step = STEP_CALL;
    duk_push_string(ctx, run->url);  /* -> [ FindProxyForURL url ] */
    duk_push_string(ctx, run->host); /* -> [ FindProxyForURL url host ] */
    duk_call(ctx, 2);                /* -> [ answer ] */
    duk_to_string(ctx, -1);          /* -> [ "answer" ] */
    run->step = STEP_DONE;
    return 1;
}

/* What a diagnostic adds when the heap was refused memory at its cap, so
 * that "alloc failed" says which bound ended the script. */
struct CapNote {
    char text[64];
};

CapNote NoteCap(const PacSandbox& sandbox)
{
    CapNote note = {""};
    const size_t MiB = 1024 * 1024;
    if (sandbox.capReached && sandbox.limit % MiB == 0)
        snprintf(note.text, sizeof note.text, " (the PAC heap cap of %lu MiB was reached)",
                 static_cast<unsigned long>(sandbox.limit / MiB));
    else if (sandbox.capReached)
        snprintf(note.text, sizeof note.text, " (the PAC heap cap of %lu bytes was reached)",
                 static_cast<unsigned long>(sandbox.limit));
    return note;
}

/* The diagnostic of the step that failed, with the string form of the value
 * on top of the stack (the error, or what stood in for the entry point),
 * then note. Texts the script, the caller or the peer made are shown in
 * part. */
void PrintFailure(duk_context* ctx, const PacRun* run, const CapNote& note)
{
    duk_size_t reasonLength = 0;
    duk_safe_to_string(ctx, -1);
    const char* reason = duk_get_lstring(ctx, -1, &reasonLength);
    const PacShown why = ShowPacText(reasonLength);
    switch (run->step) {
    case STEP_SCRIPT: {
        const PacShown script = ShowPacText(run->length);
        printf("duk_peval_lstring(\"%.*s%s\") failed: %.*s%s%s\n", script.length, run->script,
               script.more, why.length, reason, why.more, note.text);
        break;
    }
    case STEP_LOOKUP:
        printf("duk_get_prop_string(%s) failed: %.*s%s%s\n", ENTRY_POINT, why.length, reason,
               why.more, note.text);
        break;
    case STEP_CALL:
    case STEP_DONE: {
        const PacShown url = ShowPacString(run->url);
        const PacShown host = ShowPacString(run->host);
        printf("FindProxyForURL(%.*s%s, %.*s%s) failed: %.*s%s%s\n", url.length, run->url, url.more,
               host.length, run->host, host.more, why.length, reason, why.more, note.text);
        break;
    }
    }
    fflush(stdout);
}

/* Copies the text on top of the stack to a new heap block with room for a
 * terminating zero. Null when memory runs out. */
char* CopyAnswer(duk_context* ctx, size_t* length)
{
    duk_size_t size = 0;
    const char* text = duk_get_lstring(ctx, -1, &size);
    char* copy = static_cast<char*>(malloc(size + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, text, size);
    copy[size] = 0;
    *length = size;
    return copy;
}

/* The line for an engine that gave up (see SandboxFatal). */
void PrintAbandoned(const char* message, const CapNote& note)
{
    message = TextOrEmpty(message);
    const PacShown why = ShowPacString(message);
    printf("PAC engine gave up: %.*s%s%s\n", why.length, message, why.more, note.text);
    fflush(stdout);
}

/* Where the engine's stack check is to throw on this thread: the margin
 * above the stack's low end. 0 after the diagnostic when the stack has less
 * room left than an evaluation needs, or its end is not known. */
uintptr_t FindStackLimit(const PacLimits& limits)
{
    const uintptr_t here = ORVISTO_STACK_HERE();
    uintptr_t lowEnd = 0;
    if (!FindStackLowEnd(&lowEnd) || lowEnd >= here) {
        fputs("PAC evaluation refused: the end of the thread's stack is not known\n", stdout);
        fflush(stdout);
        return 0;
    }
    const uintptr_t needed = uintptr_t(limits.stackMargin) + PAC_STACK_WORK_BYTES;
    if (here - lowEnd < needed) {
        printf("PAC evaluation refused: %lu KiB of stack left, it needs %lu KiB\n",
               static_cast<unsigned long>((here - lowEnd) / 1024),
               static_cast<unsigned long>(needed / 1024));
        fflush(stdout);
        return 0;
    }
    return lowEnd + limits.stackMargin;
}

/*
 * Runs the script under the limits and gives a copy of the answer text, or
 * null after the diagnostic.
 *
 * The engine jumps back to the setjmp below when it cannot go on, for
 * example when memory is gone for good and it cannot even build its error.
 * The heap is then released without the engine's help. Only answer is
 * changed between the setjmp and such a jump and read after it, hence
 * volatile; the sandbox is reached through its address by the engine, so it
 * is in memory, not in a register.
 */
char* RunScript(const PacLimits& limits, PacRun* run, size_t* answerLength)
{
    PacSandbox sandbox;
    jmp_buf escape;
    char* volatile answer = nullptr;
    const uintptr_t stackLimit = FindStackLimit(limits);
    if (!stackLimit)
        return nullptr;
    if (setjmp(escape)) {
        PrintAbandoned(sandbox.fatalMessage, NoteCap(sandbox));
        ReleaseAbandonedHeap(&sandbox);
        return answer; /* a copy made before the engine gave up is still good */
    }
    duk_context* ctx = CreateSandboxHeap(&sandbox, limits.timeMs, limits.heapBytes, &escape);
    if (!ctx)
        return nullptr;
    /* Building the heap goes no deeper than a small script's run, which the
     * work room above the margin is measured for. */
    sandbox.stackLimit = stackLimit;
    /* -> [ answer ] or [ error ] */
    if (duk_safe_call(ctx, RunSteps, run, 0, 1) != DUK_EXEC_SUCCESS || run->step != STEP_DONE) {
        PrintFailure(ctx, run, NoteCap(sandbox));
    } else {
        answer = CopyAnswer(ctx, answerLength);
        if (!answer) {
            fputs("Failed to allocate memory\n", stdout);
            fflush(stdout);
        }
    }
    /* The deadline still holds here: it bounds the finalizers too. */
    DestroySandboxHeap(&sandbox, ctx);
    return answer;
}

} // namespace

int EvaluatePacScriptProbed(const PacLimits& limits, const PacProbe& probe, const char* script,
                            uint32_t length, const char* url, const char* host, ProxyList* list)
{
    PacRun run = {
        TextOrEmpty(script), script ? length : 0, TextOrEmpty(url), TextOrEmpty(host), &probe,
        STEP_SCRIPT};
    SavedFloatControl saved;
    MaskFloatExceptions(&saved);
    size_t answerLength = 0;
    char* answer = RunScript(limits, &run, &answerLength);
    if (answer && probe.returned)
        probe.returned(probe.context, answer, answerLength);
    int result = answer && ReadPacAnswer(answer, answerLength, list);
    free(answer);
    RestoreFloatControl(&saved);
    return result;
}

int EvaluatePacScriptWithin(const PacLimits& limits, const char* script, uint32_t length,
                            const char* url, const char* host, ProxyList* list)
{
    const PacProbe none = {nullptr, 0, nullptr, nullptr};
    return EvaluatePacScriptProbed(limits, none, script, length, url, host, list);
}

int EvaluatePacScript(const char* script, uint32_t length, const char* url, const char* host,
                      ProxyList* list)
{
    const PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    return EvaluatePacScriptWithin(limits, script, length, url, host, list);
}
