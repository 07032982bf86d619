/*
 * Looks for a CR or LF in a text, stopping at its first zero byte even when length reaches
 * further.
 */
#include "Common/LineBreaks.h"

#include <string.h>

int HoldsLineBreak(const char* text, size_t length)
{
    if (!text)
        return 0;
    for (size_t i = 0; i < length && text[i] != '\0'; i++)
        if (text[i] == '\r' || text[i] == '\n')
            return 1;
    return 0;
}

int TextHoldsLineBreak(const char* text)
{
    return text && text[strcspn(text, "\r\n")] != '\0';
}
