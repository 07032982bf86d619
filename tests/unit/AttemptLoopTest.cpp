// The attempt loop against a scripted proxy and scripted SSPI packages: the
// order of the schemes, the lines each request carries, which connection it
// goes on, what is released when a scheme is given up, and the round cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "ScriptedExchange.h"
#include "TestText.h"
#include "http/ExchangeState.h"
#include "proxy/AttemptLoop.h"

namespace {

// The head stops behind its last header line, without the blank line that ends a head, so the
// lines of each attempt can still follow it.
const std::string HEAD = "GET http://origin.lan/ HTTP/1.1\r\nHost: origin.lan\r\n";
const std::string BODY = "x=1";

/* base64 of "bob:secret", "neg1", "neg2", "type1" and "type3" */
const std::string BASIC = "Proxy-Authorization: Basic Ym9iOnNlY3JldA==\r\n";
const std::string NEGOTIATE_1 = "Proxy-Authorization: Negotiate bmVnMQ==\r\n";
const std::string NEGOTIATE_2 = "Proxy-Authorization: Negotiate bmVnMg==\r\n";
// Only the NTLM lines carry this one, as the second NTLM token has to travel on the connection of
// the first. It must be defined above them: strings of one file are built in the order of their
// definitions.
const std::string KEEP = "Proxy-Connection: Keep-Alive\r\n";
const std::string NTLM_1 = KEEP + "Proxy-Authorization: NTLM dHlwZTE=\r\n";
const std::string NTLM_3 = KEEP + "Proxy-Authorization: NTLM dHlwZTM=\r\n";

/* As long as the record takes: with its password too long for Basic. */
const std::string LONG_USER(256, 'u');

/* The Proxy-Authenticate lines of a 407, one per offer. */
std::string Offer(const std::vector<std::string>& offers)
{
    std::string lines;
    for (const std::string& offer : offers)
        lines += "Proxy-Authenticate: " + offer + "\r\n";
    return lines;
}

ScriptedAnswer Demand(const std::vector<std::string>& offers, bool keep = true)
{
    // With keep false the proxy closes the connection behind this answer. The next token then goes
    // out on a new connection, logged as "send #3" where a kept one would give "send #2 kept".
    return {RESULT_AUTH_FAILED, Offer(offers), keep};
}

const ScriptedAnswer OK = {RESULT_OK, "", true};
// A step with no token: the package gives up and the loop goes to the next scheme. Refused at its
// first step, a scheme has only credentials to free; refused later, it has a context to delete
// before them.
const ScriptedStep REFUSED = {false, ""};
/* "dHlwZTI=" and "a3Ji" are the peer's tokens "type2" and "krb". */
const char* const TYPE_2 = "NTLM dHlwZTI=";

// One conversation and what must come of it. The script holds the proxy's answers in order, then
// the steps of the Negotiate package, then those of NTLM; a final true makes both packages refuse
// to hand out credentials. The error "answer N" is the text of the Nth answer, while "#N" in the
// log numbers connections, so the two differ once a connection is kept.
struct LoopCase {
    const char* name;
    bool proxy;
    const char* user; /* null: no Basic credentials */
    std::string password;
    ExchangeScript script;
    int result;
    std::string error;
    std::vector<std::string> log; /* up to "release", then what the release frees */
};

std::vector<LoopCase> LoopCases()
{
    // In the case of the round cap, the bare request goes on connection 1, then type1 on
    // connection 2 and three type3 lines on the same connection, kept. That makes four NTLM
    // requests and five answers, hence "answer 5", and no step follows the fifth. A scheme given
    // up is cleaned away inside the loop, so its close, delete and free lines stand before
    // "release"; after a success they stand behind it.
    return {
        {"direct: one request without lines",
         false,
         nullptr,
         "",
         {{OK}, {}, {}},
         RESULT_OK,
         "",
         {"send #1: ", "release"}},
        {"Basic goes on the first request",
         true,
         "bob",
         "secret",
         {{OK}, {}, {}},
         RESULT_OK,
         "",
         {"send #1: " + BASIC, "release"}},
        {"refused Basic is not sent again, and nothing else is offered",
         true,
         "bob",
         "secret",
         {{Demand({"Basic realm=\"test\""})}, {}, {}},
         RESULT_AUTH_FAILED,
         "answer 1",
         {"send #1: " + BASIC, "release"}},
        {"Basic refused, then Negotiate from the same answer",
         true,
         "bob",
         "secret",
         {{Demand({"Negotiate", "Basic realm=\"test\""}), OK}, {{true, "neg1"}}, {}},
         RESULT_OK,
         "",
         {"send #1: " + BASIC, "acquire Negotiate", "step Negotiate", "send #2: " + NEGOTIATE_1,
          "release", "delete context", "free credentials"}},
        {"none first, then a Kerberos handshake of two tokens on fresh connections",
         true,
         nullptr,
         "",
         {{Demand({"Negotiate", "NTLM"}), Demand({"Negotiate a3Ji"}), OK},
          {{true, "neg1"}, {true, "neg2"}},
          {}},
         RESULT_OK,
         "",
         {"send #1: ", "acquire Negotiate", "step Negotiate", "send #2: " + NEGOTIATE_1,
          "step Negotiate <- krb", "send #3: " + NEGOTIATE_2, "release", "delete context",
          "free credentials"}},
        {"Negotiate refused by its package: NTLM, its second token on the kept connection",
         true,
         nullptr,
         "",
         {{Demand({"Negotiate", "NTLM"}), Demand({TYPE_2}), OK},
          {REFUSED},
          {{true, "type1"}, {true, "type3"}}},
         RESULT_OK,
         "",
         {"send #1: ", "acquire Negotiate", "step Negotiate refused", "free credentials",
          "acquire NTLM", "step NTLM", "send #2: " + NTLM_1, "step NTLM <- type2",
          "send #2 kept: " + NTLM_3, "release", "close #2", "delete context", "free credentials"}},
        {"Negotiate given up mid-handshake: NTLM answers the first 407, not the latest",
         true,
         nullptr,
         "",
         {{Demand({"Negotiate", "NTLM"}), Demand({"Negotiate a3Ji"}), Demand({TYPE_2}), OK},
          {{true, "neg1"}, REFUSED},
          {{true, "type1"}, {true, "type3"}}},
         RESULT_OK,
         "",
         {"send #1: ", "acquire Negotiate", "step Negotiate", "send #2: " + NEGOTIATE_1,
          "step Negotiate <- krb refused", "delete context", "free credentials", "acquire NTLM",
          "step NTLM", "send #3: " + NTLM_1, "step NTLM <- type2", "send #3 kept: " + NTLM_3,
          "release", "close #3", "delete context", "free credentials"}},
        {"an NTLM connection the proxy closed is not taken again",
         true,
         nullptr,
         "",
         {{Demand({"NTLM"}), Demand({TYPE_2}, false), OK}, {}, {{true, "type1"}, {true, "type3"}}},
         RESULT_OK,
         "",
         {"send #1: ", "acquire NTLM", "step NTLM", "send #2: " + NTLM_1, "step NTLM <- type2",
          "send #3: " + NTLM_3, "release", "close #3", "delete context", "free credentials"}},
        {"a package that always continues is given up after SCHEME_ROUNDS_MAX attempts",
         true,
         nullptr,
         "",
         {{Demand({"NTLM"}), Demand({TYPE_2}), Demand({TYPE_2}), Demand({TYPE_2}),
           Demand({TYPE_2})},
          {},
          {{true, "type1"}, {true, "type3"}, {true, "type3"}, {true, "type3"}}},
         RESULT_AUTH_FAILED,
         "answer 5",
         {"send #1: ", "acquire NTLM", "step NTLM", "send #2: " + NTLM_1, "step NTLM <- type2",
          "send #2 kept: " + NTLM_3, "step NTLM <- type2", "send #2 kept: " + NTLM_3,
          "step NTLM <- type2", "send #2 kept: " + NTLM_3, "close #2", "delete context",
          "free credentials", "release"}},
        {"no known scheme offered: one request, the proxy's refusal stands",
         true,
         nullptr,
         "",
         {{Demand({"Digest realm=\"x\", nonce=\"1\""})}, {}, {}},
         RESULT_AUTH_FAILED,
         "answer 1",
         {"send #1: ", "release"}},
        {"credentials refused by both packages: no handshake request",
         true,
         "bob",
         "secret",
         {{Demand({"Negotiate", "NTLM"})}, {}, {}, true},
         RESULT_AUTH_FAILED,
         "answer 1",
         {"send #1: " + BASIC, "acquire Negotiate refused", "acquire NTLM refused", "release"}},
        {"a connection failure ends the loop with its own result",
         true,
         "bob",
         "secret",
         {{{RESULT_CONNECT_FAILED, "", true}}, {}, {}},
         RESULT_CONNECT_FAILED,
         "answer 1",
         {"send #1: " + BASIC, "release"}},
        {"Basic credentials too long for their text are never sent, nor is anything else",
         true,
         LONG_USER.c_str(),
         std::string(256, 'p'),
         {{}, {}, {}},
         RESULT_FAILED,
         MSG_PROXY_INTERACTION,
         {"release"}},
    };
}

TEST(AttemptLoop, ScriptedConversations)
{
    for (const LoopCase& c : LoopCases()) {
        SCOPED_TRACE(c.name);
        const OrvistoBase& connector = ScriptConnector();
        ExchangeState* state = nullptr;
        // Creation must succeed for the overlong credentials too: that case expects its failure
        // from the exchange, as RESULT_FAILED with a message and without any request. An assertion
        // is needed here because the state is used right below.
        ASSERT_EQ(1, CreateExchangeState(connector, c.proxy, "proxy.lan:3128", c.user != nullptr,
                                         c.user, c.password.c_str(), &state));
        StartScript(c.script, HEAD, BODY);

        // The buffer only borrows the bytes of BODY, and the cast is there because its pointer is
        // not const. It must not be given to FreeByteBuffer.
        ByteBuffer body = {static_cast<uint32_t>(BODY.size()),
                           reinterpret_cast<unsigned char*>(const_cast<char*>(BODY.data()))};
        const EntryRequest request = {"proxy.lan", 3128, HEAD.c_str(), &body, {nullptr, nullptr}};
        // The buffer starts with old text, so the cases that expect an empty error also prove that
        // the exchange clears it.
        char text[256] = "left from before";
        const int result = RunAuthenticatedExchange(connector, state, request, {text, sizeof text});

        // Taking the log empties it, so the second call below returns only what the release itself
        // adds. The marker pushed between the two parts lets a case tell what the loop frees from
        // what lives until the state is released.
        std::vector<std::string> log = TakeScriptLog();
        log.push_back("release");
        ReleaseExchangeState(connector, state);
        for (const std::string& line : TakeScriptLog())
            log.push_back(line);

        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.error, text);
        EXPECT_EQ(c.log, log);
        EXPECT_EQ(0, OutstandingTokens()) << "every package token is given back";
    }
}

/* The loop's own endings, before any exchange: nothing allowed at or after
 * the index, or nothing it allows usable without a challenge. */
TEST(AttemptLoop, WithoutUsableScheme)
{
    const char head[] = "GET http://127.0.0.1:23210/ HTTP/1.1\r\nHost: 127.0.0.1:23210\r\n";
    struct Case {
        const char* name;
        uint32_t allowed;
        int32_t schemeIndex;
        int result;
        const char* message; /* the error text's, up to its first conversion */
    };
    const Case cases[] = {
        {"index at end", 15, SCHEME_INDEX_END, RESULT_FAILED, MSG_PROXY_INTERACTION},
        {"only ntlm", SCHEME_NTLM, 0, RESULT_FAILED, MSG_PROXY_INTERACTION},
        {"past basic", SCHEME_NONE | SCHEME_BASIC, 2, RESULT_FAILED, MSG_PROXY_INTERACTION},
    };
    StartScript({}, head, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeState* state = nullptr;
        ASSERT_EQ(1, CreateExchangeState(ScriptConnector(), 1, "localhost", 0, "", "", &state));
        state->allowedSchemes = c.allowed;
        state->schemeIndex = c.schemeIndex;
        char errorText[ERROR_TEXT_CAPACITY] = "stale";
        const EntryRequest request = {"127.0.0.1", 23209, head, nullptr, {nullptr, nullptr}};
        EXPECT_EQ(c.result, RunAuthenticatedExchange(ScriptConnector(), state, request,
                                                     {errorText, sizeof errorText}));
        EXPECT_EQ(0u, std::string(errorText).find(Lead(c.message))) << errorText;
        ReleaseExchangeState(ScriptConnector(), state);
    }
    EXPECT_TRUE(TakeScriptLog().empty()) << "no attempt, no package asked";
}

/* No ErrorText, or one too small for any message, is left alone. */
TEST(AttemptLoop, WithoutErrorRoom)
{
    const char head[] = "GET / HTTP/1.1\r\n";
    StartScript({}, head, "");
    for (uint32_t capacity : {0u, 4u}) {
        ExchangeState* state = nullptr;
        ASSERT_EQ(1, CreateExchangeState(ScriptConnector(), 1, "localhost", 0, "", "", &state));
        state->allowedSchemes = SCHEME_NTLM;
        char errorText[8] = "xxxxxxx";
        const EntryRequest request = {"127.0.0.1", 23209, head, nullptr, {nullptr, nullptr}};
        EXPECT_EQ(RESULT_FAILED,
                  RunAuthenticatedExchange(ScriptConnector(), state, request,
                                           {capacity ? errorText : nullptr, capacity}));
        EXPECT_STREQ("xxxxxxx", errorText);
        ReleaseExchangeState(ScriptConnector(), state);
    }
    EXPECT_TRUE(TakeScriptLog().empty());
}

} // namespace
