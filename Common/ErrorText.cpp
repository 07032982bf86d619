#include "Common/ErrorText.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Room kept for "..." and the zero when a text is cut. */
const uint32_t CUT_MARK_ROOM = 4;

/* Copies text into room bytes at dest by the rule; 1 when whole. */
int PutByRule(char* dest, uint32_t room, const char* text, size_t length)
{
    if (room >= length + CUT_MARK_ROOM) {
        memcpy(dest, text, length + 1);
        return 1;
    }
    if (room <= CUT_MARK_ROOM)
        return 0;
    memcpy(dest, text, room - CUT_MARK_ROOM);
    memcpy(dest + room - CUT_MARK_ROOM, "...", 4);
    return 0;
}
} // namespace

int SetErrorText(char* errorText, uint32_t capacity, const char* message)
{
    if (!errorText || !message)
        return 0;
    return PutByRule(errorText, capacity, message, strlen(message));
}

int SetErrorTextF(char* errorText, uint32_t capacity, const char* format, ...)
{
    if (!errorText || capacity <= CUT_MARK_ROOM)
        return 0;
    char stackText[1024];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(stackText, sizeof stackText, format, args);
    va_end(args);
    if (length < 0)
        return 0;
    if (static_cast<size_t>(length) < sizeof stackText)
        return SetErrorText(errorText, capacity, stackText);

    char* heapText = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!heapText)
        return 0;
    va_start(args, format);
    vsnprintf(heapText, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    int whole = SetErrorText(errorText, capacity, heapText);
    free(heapText);
    return whole;
}

void AppendErrorText(char* errorText, uint32_t capacity, const char* text)
{
    if (!errorText || !text)
        return;
    size_t used = strnlen(errorText, capacity);
    if (used >= capacity)
        return;
    uint32_t room = capacity - static_cast<uint32_t>(used);
    PutByRule(errorText + used, room, text, strlen(text));
}
