/*
 * ASCII letters and spaces, the way protocol texts use them: only A-Z fold,
 * whatever the process's locale says, and each kind of space is named for
 * where it counts. Platform-free.
 */
#ifndef ORVISTO_ASCIITEXT_H
#define ORVISTO_ASCIITEXT_H

#include <stddef.h>

/* A-Z to a-z; every other byte unchanged. */
inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/* The same for the bytes of a response. */
inline unsigned char AsciiLower(unsigned char c)
{
    return static_cast<unsigned char>(AsciiLower(static_cast<char>(c)));
}

/* Space and tab: what may surround a header field's value. */
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool IsBlank(unsigned char c)
{
    return IsBlank(static_cast<char>(c));
}

/* Blank, CR or LF: the white space of HTTP heads and their tokens. */
inline bool IsHttpSpace(char c)
{
    return IsBlank(c) || c == '\r' || c == '\n';
}

/* HTTP space, vertical tab or form feed: the C library's space, which is
 * what a PAC answer is split at. */
inline bool IsCSpace(char c)
{
    return IsHttpSpace(c) || c == '\v' || c == '\f';
}

/* The value of a hex digit (0-9, a-f, A-F), or -1 for any other byte. */
inline int AsciiHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The first length bytes of a and b are equal with A-Z folded. */
inline bool AsciiEqualNoCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

/* Two zero-terminated texts are equal with A-Z folded. */
inline bool AsciiTextsEqualNoCase(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

/* text starts with prefix, A-Z folded in both. */
inline bool AsciiStartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; text++, prefix++) {
        if (AsciiLower(*text) != AsciiLower(*prefix))
            return false;
    }
    return true;
}

#endif
