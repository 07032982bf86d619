#include <gtest/gtest.h>

#include <string>

#include "ShellMatch.h"

namespace {

int Match(const std::string& text, const std::string& pattern)
{
    return ShellMatch(text.data(), text.size(), pattern.data(), pattern.size());
}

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
        // Regular-expression characters stand for themselves.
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

} // namespace
