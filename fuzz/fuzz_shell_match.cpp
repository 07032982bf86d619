/*
 * The shell matcher against a plain table-filling matcher that is right by
 * construction. The first two bytes say how many of the rest form the
 * pattern, the third how many budget questions are answered "not yet"; the
 * remainder is the text. Both may hold any byte, zero included. Without a
 * budget the answer must be right; with one it must be right or a give-up,
 * and a give-up only once the budget said so.
 */
#include <stdint.h>
#include <string.h>

#include <vector>

#include "Common/JSInterpreter/ShellMatch.h"
#include "FuzzCheck.h"

namespace {

/* can[i][j]: text[i..] matches pattern[j..]. */
bool Reference(const uint8_t* text, size_t n, const uint8_t* pattern, size_t m)
{
    std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
    can[n][m] = 1;
    for (size_t j = m; j-- > 0;)
        can[n][j] = pattern[j] == '*' && can[n][j + 1];
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            if (pattern[j] == '*')
                can[i][j] = can[i][j + 1] || can[i + 1][j];
            else
                can[i][j] = (pattern[j] == '?' || pattern[j] == text[i]) && can[i + 1][j + 1];
        }
    }
    return can[0][0];
}

struct Countdown {
    unsigned left;
    unsigned asked;
};

int Expired(void* context)
{
    Countdown* countdown = static_cast<Countdown*>(context);
    countdown->asked++;
    if (countdown->left == 0)
        return 1;
    countdown->left--;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 3 || size > 2048)
        return 0;
    const size_t rest = size - 3;
    const size_t patternLength = rest ? (size_t(input[0]) << 8 | input[1]) % (rest + 1) : 0;
    const size_t textLength = rest - patternLength;
    /* Exact copies, so that a read beyond either is seen. */
    char* pattern = static_cast<char*>(malloc(patternLength ? patternLength : 1));
    char* text = static_cast<char*>(malloc(textLength ? textLength : 1));
    FUZZ_CHECK(pattern && text);
    memcpy(pattern, input + 3, patternLength);
    memcpy(text, input + 3 + patternLength, textLength);

    const bool expected = Reference(reinterpret_cast<const uint8_t*>(text), textLength,
                                    reinterpret_cast<const uint8_t*>(pattern), patternLength);
    const ShellMatchResult unbounded =
        ShellMatch(text, textLength, pattern, patternLength, nullptr);
    FUZZ_CHECK(unbounded == (expected ? SHELL_MATCH : SHELL_NO_MATCH));

    Countdown countdown = {input[2] % 4u, 0};
    const ShellMatchBudget budget = {Expired, &countdown};
    const ShellMatchResult bounded = ShellMatch(text, textLength, pattern, patternLength, &budget);
    if (bounded == SHELL_GAVE_UP)
        FUZZ_CHECK(countdown.asked == input[2] % 4 + 1u);
    else
        FUZZ_CHECK(bounded == unbounded && countdown.asked <= input[2] % 4u);
    free(pattern);
    free(text);
    return 0;
}
