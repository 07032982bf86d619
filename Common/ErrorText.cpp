#include "Common/ErrorText.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/TextCut.h"

namespace {

/* Most formatted messages are a line or two; one this long is formatted on
 * the stack, and only a longer one (a quoted answer) costs a heap block. */
const size_t STACK_MESSAGE_SIZE = 1024;

/* Copies text into room bytes at dest by the cutting rule; 1 when whole. A
 * buffer with no room beyond the mark's is left untouched: "..." alone would
 * say nothing. */
int PutByRule(char* dest, uint32_t room, const char* text, size_t length)
{
    if (room <= TEXT_CUT_MARK_ROOM && room < length + TEXT_CUT_MARK_ROOM)
        return 0;
    return PutCutText(dest, room, text, length);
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
    if (!errorText || capacity <= TEXT_CUT_MARK_ROOM)
        return 0;
    char stackText[STACK_MESSAGE_SIZE];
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
