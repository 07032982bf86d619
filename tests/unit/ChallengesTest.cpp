#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "http/Challenges.h"

namespace {

const char STATUS_407[] = "HTTP/1.1 407 Proxy Authentication Required\r\n";

/*
 * The filled slots as "k:name[token]" joined by " ", or "none" when no list
 * was made. The response is copied into a block of exactly its size so that
 * ASan sees any read beyond it.
 */
std::string Parse(const std::string& response)
{
    // An empty response still asks for one byte, because malloc(0) may return null and memcpy must
    // not be given a null pointer. The length passed to the parser stays 0.
    char* copy = static_cast<char*>(malloc(response.size() ? response.size() : 1));
    memcpy(copy, response.data(), response.size());
    // Starts as null so that a call which makes no list can be told apart and reported as "none".
    ChallengeList* list = nullptr;
    ParseProxyChallenges(copy, static_cast<int32_t>(response.size()), &list);
    // Freed before the list is looked at: names and tokens must be the list's own copies, since a
    // pointer into the response would now dangle and ASan would report its use.
    free(copy);
    if (!list)
        return "none";
    std::string text;
    // Goes through all slots instead of stopping at the first empty one, so a gap would show up in
    // the printed numbers.
    for (int k = 0; k < CHALLENGE_SLOTS; k++) {
        const ByteBuffer& token = list->token[k];
        if (!list->schemeName[k] && !token.data)
            continue;
        // A scheme without usable data must leave both token members empty, not a null pointer
        // with a stale length.
        if (token.data == nullptr) {
            EXPECT_EQ(0u, token.length);
        }
        if (!text.empty())
            text += " ";
        // A token in a slot without a name would print as "-", which makes such a mismatch visible
        // instead of hiding the slot.
        text += std::to_string(k) + ":" + (list->schemeName[k] ? list->schemeName[k] : "-");
        if (token.data)
            text +=
                "[" + std::string(reinterpret_cast<const char*>(token.data), token.length) + "]";
    }
    FreeChallengeList(list);
    return text;
}

/* A 407 answer with the given header lines (each ended by CR LF) and body. */
std::string Answer(const std::string& fields, const std::string& body = "")
{
    // Content-Length comes after the given fields, so a folded or empty field at the end of them
    // is still followed by another header line.
    return STATUS_407 + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

/* What a walk of the head for field hands over, as "name[data]" joined by
 * " ", taking at most `most` challenges. */
std::string Walk(const std::string& head, const char* field, int most = CHALLENGE_SLOTS * 2)
{
    struct Taken {
        std::string text;
        int left;
    } taken = {"", most};
    WalkChallenges(
        head.data(), static_cast<int32_t>(head.size()), field,
        [](const ChallengeText* c, void* context) {
            Taken* t = static_cast<Taken*>(context);
            t->text += (t->text.empty() ? "" : " ") + std::string(c->scheme, c->schemeLength);
            if (c->dataLength > 0)
                t->text += "[" + std::string(c->data, c->dataLength) + "]";
            return --t->left > 0 ? 1 : 0;
        },
        &taken);
    return taken.text;
}

} // namespace

/* The host tool reads the schemes of a head with the walk the attempt loop's
 * list is made by: any field name, every challenge (no slots), the head as
 * far as it came. */
TEST(Challenges, WalkHandsOverEveryChallengeOfTheNamedField)
{
    const std::string head = std::string("HTTP/1.1 401 Unauthorized\r\n") +
                             "WWW-Authenticate: Negotiate, NTLM YWJj\r\n" +
                             "Proxy-Authenticate: Basic realm=\"a, b\"\r\n" +
                             "www-authenticate: Basic realm=\"r\"\r\n";
    EXPECT_EQ("Negotiate NTLM[YWJj] Basic[realm=\"r\"]", Walk(head, "WWW-Authenticate"));
    EXPECT_EQ("Negotiate", Walk(head, "WWW-Authenticate", 1)) << "take ends the walk";
    EXPECT_EQ(Walk(head, "WWW-Authenticate"),
              Walk(head + "WWW-Authenticate: Kerberos", "WWW-Authenticate"))
        << "a field whose line end has not come";
    EXPECT_EQ("", Walk(head, "Authenticate"));

    std::string many = "HTTP/1.1 407 Proxy Authentication Required\r\n";
    std::string all;
    for (int i = 0; i < CHALLENGE_SLOTS * 3; i++) {
        many += "Proxy-Authenticate: S" + std::to_string(i) + "\r\n";
        all += (i ? " S" : "S") + std::to_string(i);
    }
    EXPECT_EQ(all, Walk(many, "Proxy-Authenticate", CHALLENGE_SLOTS * 3));
}

/* "YWJj" is the base64 of "abc", "eHl6" of "xyz", "MTIzNA==" of "1234". */
TEST(Challenges, ReadsTheFieldsOfTheHead)
{
    struct Case {
        const char* what;
        std::string fields;
        std::string slots;
    } cases[] = {
        {"no challenge", "Server: p1\r\n", "none"},
        {"two schemes in one field", "Proxy-Authenticate: Negotiate, NTLM\r\n",
         "0:Negotiate 1:NTLM"},
        {"scheme with data", "Proxy-Authenticate: NTLM YWJj\r\n", "0:NTLM[abc]"},
        {"two fields in order", "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n",
         "0:Negotiate 1:NTLM"},
        {"three fields with other fields between",
         "Proxy-Authenticate: Negotiate\r\nServer: p1\r\nProxy-Authenticate: NTLM\r\n"
         "Proxy-Authenticate: Basic realm=\"Squid proxy\"\r\n",
         "0:Negotiate 1:NTLM 2:Basic"},
        {"name in any case, blanks before the colon", "proxy-AUTHENTICATE \t: ntlm MTIzNA==\r\n",
         "0:ntlm[1234]"},
        {"white space before a comma is not part of the name",
         "Proxy-Authenticate: NTLM , Negotiate \r\n", "0:NTLM 1:Negotiate"},
        {"empty items are skipped", "Proxy-Authenticate: ,, NTLM,,\t,Basic\r\n", "0:NTLM 1:Basic"},
        {"data of each item stays with its scheme",
         "Proxy-Authenticate: Negotiate YWJj, NTLM eHl6\r\n", "0:Negotiate[abc] 1:NTLM[xyz]"},
        {"further tokens are ignored", "Proxy-Authenticate: NTLM YWJj eHl6\r\n", "0:NTLM[abc]"},
        {"data that is not base64 leaves the token empty",
         "Proxy-Authenticate: NTLM YWJ\r\nProxy-Authenticate: Negotiate Q=Q=\r\n",
         "0:NTLM 1:Negotiate"},
        {"quoted white space stays inside a token", "Proxy-Authenticate: Basic realm=\"a b\"\r\n",
         "0:Basic"},
        {"folded onto continuation lines",
         "Proxy-Authenticate: Negotiate,\r\n NTLM\r\n\tYWJj\r\nServer: p1\r\n",
         "0:Negotiate 1:NTLM[abc]"},
        {"an empty field does not end the parse",
         "Proxy-Authenticate:\r\nProxy-Authenticate:   \r\nProxy-Authenticate: NTLM\r\n", "0:NTLM"},
        {"a line without a colon is no field, later fields still count",
         "Proxy-Authenticate NTLM\r\nProxy-Authenticate: Basic\r\n", "0:Basic"},
        {"a name that is only the start of a longer name",
         "Proxy-Authenticate-Info: NTLM\r\nX-Proxy-Authenticate: NTLM\r\n", "none"},
        {"a name inside another field",
         "Warning: 199 Proxy-Authenticate: NTLM\r\nX-Note: a\r\n Proxy-Authenticate: NTLM\r\n",
         "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slots, Parse(Answer(c.fields))) << c.what;
}

TEST(Challenges, OnlyTheHeadIsRead)
{
    // Here the challenge stands in the body, after the blank line that Answer writes.
    EXPECT_EQ("none", Parse(Answer("", "\r\nProxy-Authenticate: NTLM\r\n\r\n")));
    EXPECT_EQ("none", Parse("HTTP/1.1 407 Proxy-Authenticate: NTLM\r\n\r\n"));
    // The first line is passed over even when it has the form of a challenge field.
    EXPECT_EQ("none", Parse("Proxy-Authenticate: NTLM\r\n\r\n")) << "the first line is status";
    /* A head whose blank line has not arrived is not trusted. */
    EXPECT_EQ("none", Parse(std::string(STATUS_407) + "Proxy-Authenticate: NTLM\r\n"));
    EXPECT_EQ("none", Parse(""));
    // Head and body each hold a challenge; only NTLM from the head may fill a slot.
    EXPECT_EQ("0:NTLM",
              Parse(Answer("Proxy-Authenticate: NTLM\r\n", "Proxy-Authenticate: Basic\r\n")));
}

TEST(Challenges, SlotsCarryOverAndStopAtEight)
{
    /* A second challenge of a scheme already named takes the next slot; the
     * lookup finds the first. */
    EXPECT_EQ("0:NTLM 1:NTLM[abc]",
              Parse(Answer("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: NTLM YWJj\r\n")));

    // Ten challenges are offered, but the expected text stops at CHALLENGE_SLOTS: with eight slots
    // it ends in "7:S7[abc]", and S8 and S9 are dropped without disturbing the earlier ones.
    std::string fields;
    std::string expected;
    for (int i = 0; i < 10; i++) {
        fields += "Proxy-Authenticate: S" + std::to_string(i) + " YWJj\r\n";
        if (i < CHALLENGE_SLOTS)
            expected += (i ? " " : "") + std::to_string(i) + ":S" + std::to_string(i) + "[abc]";
    }
    EXPECT_EQ(expected, Parse(Answer(fields)));
    // The same limit must hold when the surplus item sits in a single comma-separated field.
    EXPECT_EQ(expected, Parse(Answer("Proxy-Authenticate: S0 YWJj, S1 YWJj, S2 YWJj, S3 YWJj, "
                                     "S4 YWJj, S5 YWJj, S6 YWJj, S7 YWJj, S8 YWJj\r\n")));
}

TEST(Challenges, EveryPrefixOfAnAnswerIsReadSafely)
{
    /* Cut anywhere, a response must neither be read beyond its end nor give
     * challenges from a head that has not ended. */
    const std::string full = Answer("Proxy-Authenticate: Negotiate YWJj,\r\n NTLM\r\n"
                                    "Proxy-Authenticate: Basic realm=\"a \\\" b\"\r\n",
                                    "body");
    // The 4 counts the closing CR LF CR LF, so a prefix of headLength - 1 bytes lacks just the
    // last LF and must still give "none".
    const size_t headLength = full.find("\r\n\r\n") + 4;
    for (size_t n = 0; n <= full.size(); n++) {
        const std::string slots = Parse(full.substr(0, n));
        // From headLength on the result stays the same while the body grows from 0 to 4 bytes, so
        // a body shorter than Content-Length does not hold back the challenges.
        EXPECT_EQ(n < headLength ? "none" : "0:Negotiate[abc] 1:NTLM 2:Basic", slots) << n;
    }
}

TEST(Challenges, FreeTakesNull)
{
    FreeChallengeList(nullptr);
}
