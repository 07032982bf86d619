/*
 * The ErrorText rule: a message of length L goes into a buffer of capacity C
 * whole (with its zero) when C >= L + 4; when 4 < C < L + 4 its first C - 4
 * bytes are written, then "..." and a zero, filling the buffer exactly; when
 * C <= 4 or there is no buffer nothing is written. Platform-free.
 */
#ifndef ORVISTO_ERRORTEXT_H
#define ORVISTO_ERRORTEXT_H

#include <stdint.h>

#include "Orvisto.h"

/* The capacity every HTTP operation gives its ErrorText. */
enum { ERROR_TEXT_CAPACITY = 1025 };

/* Writes message by the rule. Returns 1 when it was written whole. */
int SetErrorText(char* errorText, uint32_t capacity, const char* message);

/* Appends text behind the message already in errorText, by the same rule
 * against the remaining room (the "..." lands at the end of the buffer).
 * Call it only after a SetErrorText that returned 1. */
void AppendErrorText(char* errorText, uint32_t capacity, const char* text);

/* The text buffer a routine on the request road describes its failure in,
 * and its capacity: they travel together. A null text takes nothing. */
struct ErrorText {
    char* text;
    uint32_t capacity;
};

/* The routines above on the record, which is how the request road calls
 * them. */
inline int SetErrorText(const ErrorText& error, const char* message)
{
    return SetErrorText(error.text, error.capacity, message);
}

/* printf-style SetErrorText; the formatted text is what is measured. */
int SetErrorTextF(const ErrorText& error, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

inline void AppendErrorText(const ErrorText& error, const char* text)
{
    AppendErrorText(error.text, error.capacity, text);
}

/* Sets message and returns RESULT_FAILED: how a routine that gives up with
 * one of the library's messages ends. */
inline int FailWithText(const ErrorText& error, const char* message)
{
    SetErrorText(error, message);
    return RESULT_FAILED;
}

/* Empties the text, so that an earlier attempt's message does not survive. */
inline void ClearErrorText(const ErrorText& error)
{
    if (error.text && error.capacity)
        error.text[0] = '\0';
}

#endif
