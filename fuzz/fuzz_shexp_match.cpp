/*
 * shExpMatch against the regular expression browsers make of a shell
 * expression, built here in the script from the pattern: '.' escaped, '*'
 * as '.*', '?' as '.', anchored at both ends, and run by the engine's own
 * RegExp. The two must give the same answer, or throw the same error, for
 * every pattern: where the helper takes its native matcher that checks the
 * matcher, and elsewhere the conversion. A run that reaches the deadline
 * (a catastrophic pattern) says nothing and is passed over.
 *
 * The first byte of the input says how many of the rest form the pattern;
 * each byte after it is one character of a small alphabet that holds what
 * matters to either side: wildcards, the characters a regular expression
 * treats apart, line ends, a zero, a character of two bytes.
 */
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "FuzzCheck.h"

namespace {

/* Characters as script escapes, so that the zero and the line ends stand
 * in a string literal as they are. */
const char* const ALPHABET[] = {"a",   "b",   ".",   "*", "?", "(",       ")",       "[",
                                "]",   "|",   "+",   "{", "}", "^",       "$",       "\\\\",
                                "\\n", "\\r", "\\0", "-", "1", "\\u00e9", "\\u2028", ","};
const size_t ALPHABET_SIZE = sizeof ALPHABET / sizeof ALPHABET[0];

/* Short texts are enough: longer ones only make catastrophic patterns more
 * common, which are passed over. */
const size_t MOST_CHARACTERS = 64;

const PacLimits LIMITS = {50, 4 * 1024 * 1024};

/* The compared script: DIRECT when both sides agree or one ran out of time. */
const char COMPARE[] =
    "function ours(t, p) { try { return shExpMatch(t, p); } catch (e) { return e.name; } }\n"
    "function theirs(t, p) { try {\n"
    "  var source = p.split('').map(function (c) {\n"
    "    return c == '.' ? '\\\\.' : c == '*' ? '.*' : c == '?' ? '.' : c; }).join('');\n"
    "  return new RegExp('^' + source + '$').test(t);\n"
    "} catch (e) { return e.name; } }\n"
    "function FindProxyForURL(url, host) {\n"
    "  var a = ours(TEXT, PATTERN), b = theirs(TEXT, PATTERN);\n"
    "  return a === b || a == 'RangeError' || b == 'RangeError' ? 'DIRECT' : 'PROXY differ:1';\n"
    "}\n";

std::string Literal(const uint8_t* bytes, size_t count)
{
    std::string text = "'";
    for (size_t i = 0; i < count; i++)
        text += ALPHABET[bytes[i] % ALPHABET_SIZE];
    return text + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 1 + 2 * MOST_CHARACTERS)
        return 0;
    const size_t rest = size - 1;
    const size_t patternLength = input[0] % (rest + 1);
    const std::string script =
        "var PATTERN = " + Literal(input + 1, patternLength) +
        ", TEXT = " + Literal(input + 1 + patternLength, rest - patternLength) + ";\n" + COMPARE;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    if (!EvaluatePacScriptWithin(LIMITS, script.data(), static_cast<uint32_t>(script.size()),
                                 "http://a/", "a", &list))
        return 0; /* the deadline before the answer */
    const bool agreed = list.count == 1 && list.hosts[0] == nullptr;
    if (!agreed)
        fprintf(stderr, "%s\n", script.c_str());
    FUZZ_CHECK(agreed);
    FreeProxyList(&list);
    return 0;
}
