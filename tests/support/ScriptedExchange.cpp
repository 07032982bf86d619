/*
 * The stand-ins behind tests/support/ScriptedExchange.h. The exchange parses
 * the scripted challenges with the library's own parser, so the loop sees
 * them as it would behind a real 407. An NTLM round takes the connection the
 * record keeps, as the real exchange does, and leaves its own connection to
 * the record when the answer says keep.
 */
#include "ScriptedExchange.h"

#include <stdlib.h>
#include <string.h>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "http/Challenges.h"
#include "http/ExchangeState.h"
#include "http/Schemes.h"
#include "http/Transport.h"

/* The half of the record a real build keeps SSPI handles and a socket in. */
struct ExchangeHandles {
    bool credentials;
    bool context;
    int keptConnection; /* 0: none */
};

namespace {

struct ScriptRun {
    ExchangeScript script;
    std::string head;
    std::string body;
    size_t nextAnswer = 0;
    size_t nextNegotiate = 0;
    size_t nextNtlm = 0;
    int connections = 0;
    int outstandingTokens = 0;
    std::vector<std::string> log;
};

ScriptRun g_run;

class ScriptBase : public OrvistoBase {};

const char* PackageOf(const ExchangeState* state)
{
    return state->currentScheme == SCHEME_NTLM ? "NTLM" : "Negotiate";
}

/* The authorization lines of a request: what lies between the head and the
 * blank line before the body. Logs a request of another shape as such. */
std::string AuthorizationLines(const ByteBuffer* request)
{
    const std::string bytes(reinterpret_cast<const char*>(request->data), request->length);
    const std::string tail = "\r\n" + g_run.body;
    if (bytes.size() < g_run.head.size() + tail.size() ||
        bytes.compare(0, g_run.head.size(), g_run.head) != 0 ||
        bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0)
        return "malformed request: " + bytes;
    return bytes.substr(g_run.head.size(), bytes.size() - g_run.head.size() - tail.size());
}
} // namespace

OrvistoBase::OrvistoBase() : codePage(0) {}

OrvistoBase::~OrvistoBase() = default;

void StartScript(const ExchangeScript& script, const std::string& head, const std::string& body)
{
    g_run = ScriptRun();
    g_run.script = script;
    g_run.head = head;
    g_run.body = body;
}

std::vector<std::string> TakeScriptLog()
{
    std::vector<std::string> log;
    log.swap(g_run.log);
    return log;
}

int OutstandingTokens()
{
    return g_run.outstandingTokens;
}

const OrvistoBase& ScriptConnector()
{
    static const ScriptBase connector;
    return connector;
}

int HttpExchange(const OrvistoBase&, const ExchangeCall& call, ExchangeState* state,
                 ChallengeList** challenges, const ErrorText& error)
{
    ExchangeHandles* handles = state ? state->handles : nullptr;
    const bool ntlmRound = state && state->currentScheme == SCHEME_NTLM;
    int connection = 0;
    bool kept = false;
    if (ntlmRound && handles->keptConnection) {
        connection = handles->keptConnection;
        handles->keptConnection = 0;
        kept = true;
    } else {
        connection = ++g_run.connections;
    }
    g_run.log.push_back("send #" + std::to_string(connection) + (kept ? " kept: " : ": ") +
                        AuthorizationLines(call.request));

    if (g_run.nextAnswer == g_run.script.answers.size()) {
        g_run.log.push_back("unscripted answer");
        SetErrorText(error, "no answer scripted");
        return RESULT_FAILED;
    }
    const ScriptedAnswer& answer = g_run.script.answers[g_run.nextAnswer++];
    if (ntlmRound && answer.keep)
        handles->keptConnection = connection;
    if (answer.result == RESULT_OK)
        return RESULT_OK;
    SetErrorText(error, ("answer " + std::to_string(g_run.nextAnswer)).c_str());
    if (answer.result == RESULT_AUTH_FAILED && challenges) {
        const std::string head = "HTTP/1.1 407 Proxy Authentication Required\r\n" +
                                 answer.challenges + "Content-Length: 0\r\n\r\n";
        ParseProxyChallenges(head.data(), static_cast<int32_t>(head.size()), challenges);
    }
    return answer.result;
}

ExchangeHandles* CreateExchangeHandles()
{
    return static_cast<ExchangeHandles*>(calloc(1, sizeof(ExchangeHandles)));
}

void CloseKeptConnection(ExchangeHandles* handles)
{
    if (handles && handles->keptConnection) {
        g_run.log.push_back("close #" + std::to_string(handles->keptConnection));
        handles->keptConnection = 0;
    }
}

void ReleaseExchangeHandles(ExchangeHandles* handles)
{
    free(handles);
}

int AcquireSchemeCredentials(const OrvistoBase&, const char* package, ExchangeState* state)
{
    if (state->handles->credentials)
        return 1;
    if (state->triedSchemes & state->currentScheme)
        return 0;
    const bool refused = g_run.script.refuseCredentials;
    g_run.log.push_back(std::string("acquire ") + package + (refused ? " refused" : ""));
    state->handles->credentials = !refused;
    return !refused;
}

int StepSecurityContext(const OrvistoBase&, ExchangeState* state, const ByteBuffer* input,
                        ByteBuffer* output)
{
    output->length = 0;
    output->data = nullptr;
    const bool ntlm = state->currentScheme == SCHEME_NTLM;
    const std::vector<ScriptedStep>& steps = ntlm ? g_run.script.ntlm : g_run.script.negotiate;
    size_t& next = ntlm ? g_run.nextNtlm : g_run.nextNegotiate;

    std::string line = std::string("step ") + PackageOf(state);
    if (state->handles->context && input && input->data)
        line += " <- " + std::string(reinterpret_cast<const char*>(input->data), input->length);
    else if (state->handles->context)
        line += " <- ";
    if (next == steps.size()) {
        g_run.log.push_back("unscripted " + line);
        return 0;
    }
    const ScriptedStep& step = steps[next++];
    g_run.log.push_back(line + (step.ok ? "" : " refused"));
    if (!step.ok)
        return 0;
    state->handles->context = true;
    if (!AllocateByteBuffer(output, static_cast<uint32_t>(step.token.size())))
        return 0;
    memcpy(output->data, step.token.data(), step.token.size());
    g_run.outstandingTokens++;
    return 1;
}

void FreeSecurityToken(ByteBuffer* token)
{
    if (token->data)
        g_run.outstandingTokens--;
    FreeByteBuffer(token);
}

void ResetSecurityState(ExchangeState* state)
{
    if (!state)
        return;
    if (state->handles->context) {
        g_run.log.push_back("delete context");
        state->handles->context = false;
    }
    if (state->handles->credentials) {
        g_run.log.push_back("free credentials");
        state->handles->credentials = false;
    }
}
