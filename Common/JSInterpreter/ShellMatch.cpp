/*
 * A wildcard matcher that never backtracks further than the last '*' seen.
 *
 * When a later '*' has matched, any way of extending an earlier one is
 * covered by extending the later one instead, so only the most recent star
 * needs a restart point. Each restart moves that point one byte on, which
 * bounds the work by the product of the two lengths: a pattern such as
 * '*a*a*a*a*b' against a long host name answers at once, where a
 * backtracking regular expression would not. The product can still be large
 * (megabytes against tens of kilobytes is minutes), so the caller's budget
 * is asked at a fixed interval of steps.
 */
#include "Common/JSInterpreter/ShellMatch.h"

#include <string.h>

namespace {

/* The characters with a meaning of their own in a regular expression, but
 * for the three the conversion gives one ('.', '*' and '?'). */
const char REGEXP_SPECIALS[] = "\\^$|+()[]{}";

/* A one-byte character that stands for itself in the converted pattern. */
int IsPlainPatternByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (byte == 0 || !strchr(REGEXP_SPECIALS, c));
}

/* A one-byte character that '.' takes. */
int IsPlainTextByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x80 && c != '\n' && c != '\r';
}

} // namespace

ShellMatchResult ShellMatch(const char* text, size_t textLength, const char* pattern,
                            size_t patternLength, const ShellMatchBudget* budget)
{
    size_t t = 0;
    size_t p = 0;
    int haveStar = 0;
    size_t starPattern = 0; /* position just behind the last '*' */
    size_t starText = 0;    /* where the text stood when that '*' began */
    size_t stepsLeft = SHELL_STEPS_PER_CHECK;

    while (t < textLength) {
        if (--stepsLeft == 0) {
            if (budget && budget->expired(budget->context))
                return SHELL_GAVE_UP;
            stepsLeft = SHELL_STEPS_PER_CHECK;
        }
        if (p < patternLength && pattern[p] == '*') {
            haveStar = 1;
            starPattern = ++p;
            starText = t;
        } else if (p < patternLength && (pattern[p] == '?' || pattern[p] == text[t])) {
            p++;
            t++;
        } else if (haveStar) {
            /* Let the last '*' take one byte more and try again behind it. */
            p = starPattern;
            t = ++starText;
        } else {
            return SHELL_NO_MATCH;
        }
    }
    while (p < patternLength && pattern[p] == '*')
        p++;
    return p == patternLength ? SHELL_MATCH : SHELL_NO_MATCH;
}

int ShellMatchIsExact(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength)
{
    for (size_t i = 0; i < patternLength; i++)
        if (!IsPlainPatternByte(pattern[i]))
            return 0;
    for (size_t i = 0; i < textLength; i++)
        if (!IsPlainTextByte(text[i]))
            return 0;
    return 1;
}
