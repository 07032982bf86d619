#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Common/JSInterpreter/ShellMatch.h"

namespace {

int Match(const std::string& text, const std::string& pattern)
{
    return ShellMatch(text.data(), text.size(), pattern.data(), pattern.size(), nullptr);
}

// A budget that counts its questions and runs out after a given number.
struct CountedBudget {
    long asked = 0;
    long allowed = 0;
};

int CountedExpired(void* context)
{
    CountedBudget* budget = static_cast<CountedBudget*>(context);
    return ++budget->asked > budget->allowed;
}

// The worst case of this matcher: every start of the last star runs nearly
// the whole literal behind it before it fails.
const std::string SLOW_TEXT(400000, 'a');
const std::string SLOW_PATTERN = "*" + std::string(40000, 'a') + "b";

TEST(PacShellMatch, MatchesTheWholeText)
{
    struct Case {
        const char* text;
        const char* pattern;
        int matches;
    } cases[] = {
        {"file1.txt", "file?.txt", 1},
        {"file.txt", "file?.txt", 0},
        {"file12.txt", "file?.txt", 0},
        {"file1.txt", "file*.txt", 1},
        {"file.txt", "file*.txt", 1},
        {"host1.dept1.lan", "*.dept1.lan", 1},
        {"host1.dept1.lan.other", "*.dept1.lan", 0},
        {"dept1.lan", "*.dept1.lan", 0},
        {"HOST1.dept1.lan", "host1.*", 0},
        {"", "", 1},
        {"", "*", 1},
        {"", "?", 0},
        {"x", "", 0},
        {"abc", "***", 1},
        {"abc", "a*b*c*", 1},
        {"abcbc", "*bc", 1},
        {"abcbd", "*bc", 0},
        {"mississippi", "*sip*", 1},
        {"mississippi", "m*iss*ppi", 1},
        {"mississippi", "m*iss*ppx", 0},
        {"http://a.example/x.js", "*://*.example/*.js", 1},
        // To the matcher itself regular-expression characters stand for
        // themselves; the helper gives such patterns to the engine instead.
        {"axb", "a.b", 0},
        {"a.b", "a.b", 1},
        {"aab", "a+b", 0},
        {"a+b", "a+b", 1},
        {"x(1)", "x(1)", 1},
        {"[a]", "[a]", 1},
        {"a", "[a]", 0},
        {"^a$", "^a$", 1},
        {"a|b", "a|b", 1},
        {"a", "a|b", 0},
        // A backslash is a plain character too; the star after it is a wildcard.
        {"a\\bc", "a\\*", 1},
        {"a*", "a\\*", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, Match(c.text, c.pattern)) << c.text << " ~ " << c.pattern;
}

// The texts the matcher answers as the regular expression made of the
// pattern does; the helper leaves the others to the engine.
TEST(PacShellMatch, ExactWhereThePatternHasOnlyWildcardsAndTheTextOnlyOneByteCharacters)
{
    struct Case {
        std::string text;
        std::string pattern;
        int exact;
    } cases[] = {
        {"host1.dept1.lan", "*.dept1.lan", 1},
        {"http://a.example/x?y=1", "http://*.example/*?y=?", 1},
        {"", "", 1},
        {std::string("a\0b", 3), std::string("a\0?", 3), 1},
        {"a b-c,d/e", "a?b-c,*/e", 1},
        // Characters with a meaning of their own to a regular expression.
        {"a", "(a)", 0},
        {"a", "a|b", 0},
        {"a", "[a]", 0},
        {"a", "a+", 0},
        {"aa", "a{2}", 0},
        {"a", "^a", 0},
        {"a", "a$", 0},
        {"a.b", "a\\.b", 0},
        {"a", "a)", 0},
        {"a", "a]", 0},
        {"a", "a}", 0},
        // Characters '.' does not take, or takes as one where they are two bytes.
        {"a\nb", "a*b", 0},
        {"a\rb", "a?b", 0},
        {"\xc3\xa9", "?", 0},
        {"x", "\xc3\xa9", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.exact, ShellMatchIsExact(c.text.data(), c.text.size(), c.pattern.data(),
                                             c.pattern.size()))
            << c.text << " ~ " << c.pattern;
}

TEST(PacShellMatch, ZeroBytesAreOrdinary)
{
    EXPECT_EQ(1, Match(std::string("a\0b", 3), std::string("a?b")));
    EXPECT_EQ(0, Match(std::string("a\0b", 3), std::string("a")));
    EXPECT_EQ(1, Match(std::string("a\0b", 3), std::string("a\0*", 3)));
}

TEST(PacShellMatch, ManyStarsAgainstALongTextStillAnswer)
{
    // Exponential for a backtracking matcher; a product of lengths here.
    const std::string host(20000, 'a');
    EXPECT_EQ(0, Match(host, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_EQ(1, Match(host + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_EQ(0, Match(host, "*?*?*?*?*?*?*?*?*?*?*?*?*b"));
}

TEST(PacShellMatch, BudgetEndsTheWorstCase)
{
    // About 1.6e10 steps unbounded; the budget is asked every fixed number
    // of steps and the match gives up as soon as it says so.
    CountedBudget counted;
    counted.allowed = 3;
    const ShellMatchBudget budget = {CountedExpired, &counted};
    EXPECT_EQ(SHELL_GAVE_UP, ShellMatch(SLOW_TEXT.data(), SLOW_TEXT.size(), SLOW_PATTERN.data(),
                                        SLOW_PATTERN.size(), &budget));
    EXPECT_EQ(4, counted.asked);
}

TEST(PacShellMatch, BudgetIsNotAskedByShortMatchesAndDoesNotChangeAnswers)
{
    CountedBudget counted;
    counted.allowed = 1000000;
    const ShellMatchBudget budget = {CountedExpired, &counted};
    const std::string host = "host1.dept1.lan";
    EXPECT_EQ(SHELL_MATCH, ShellMatch(host.data(), host.size(), "*.dept1.lan", 11, &budget));
    EXPECT_EQ(0, counted.asked);
    // A long match that finishes in time answers as without a budget.
    const std::string text = std::string(300000, 'a') + "b";
    EXPECT_EQ(SHELL_MATCH, ShellMatch(text.data(), text.size(), "*a*b", 4, &budget));
    EXPECT_EQ(SHELL_NO_MATCH, ShellMatch(text.data(), text.size(), "*a*c", 4, &budget));
    EXPECT_GT(counted.asked, 0);
}

} // namespace
