/* Matching a text against a PAC shell expression. Platform-free. */
#ifndef ORVISTO_SHELLMATCH_H
#define ORVISTO_SHELLMATCH_H

#include <stddef.h>

/* A way for a long match to give up: expired is asked every
 * SHELL_STEPS_PER_CHECK steps and answers nonzero when the caller's time is
 * up. */
struct ShellMatchBudget {
    int (*expired)(void* context);
    void* context;
};

/* Steps between two questions: a step is a few nanoseconds, so this is well
 * under a millisecond, and the question (a clock read) costs nothing beside it. */
enum { SHELL_STEPS_PER_CHECK = 64 * 1024 };

enum ShellMatchResult { SHELL_NO_MATCH = 0, SHELL_MATCH = 1, SHELL_GAVE_UP = -1 };

/*
 * Whether the whole of text matches pattern. In the pattern '*' stands for
 * any run of bytes (the empty one too), '?' for exactly one byte, and every
 * other byte for itself, case included. Lengths are given, so either text
 * may hold zero bytes. Time is at most proportional to textLength *
 * patternLength, whatever the pattern; budget (may be null: no limit) ends a
 * match that takes too long with SHELL_GAVE_UP.
 */
ShellMatchResult ShellMatch(const char* text, size_t textLength, const char* pattern,
                            size_t patternLength, const ShellMatchBudget* budget);

/*
 * Whether ShellMatch answers for this text and pattern as the regular
 * expression browsers make of a shell expression does ('.' for itself, '*'
 * as '.*', '?' as '.', anchored at both ends, every other character left to
 * the regular expression): the pattern holds no character that means more
 * than itself to a regular expression, and the text only one-byte
 * characters, none of them a line end, which '.' does not take. Patterns
 * with groups, classes or repetitions, and texts with other characters, go
 * to the engine's own regular expressions instead.
 */
int ShellMatchIsExact(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);

#endif
