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

/* The text of length bytes that did not fit the stack, formatted again into
 * a heap block of its own. */
int SetFromHeap(const ErrorText& error, const char* format, va_list args, int length)
{
    char* heapText = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!heapText)
        return 0;
    vsnprintf(heapText, static_cast<size_t>(length) + 1, format, args);
    const int whole = SetErrorText(error, heapText);
    free(heapText);
    return whole;
}

/* SetErrorTextF's work, on its arguments; they are read a second time only
 * for a text too long for the stack. */
int SetFormatted(const ErrorText& error, const char* format, va_list args)
{
    if (!error.text || error.capacity <= TEXT_CUT_MARK_ROOM)
        return 0;
    va_list again;
    va_copy(again, args);
    char stackText[STACK_MESSAGE_SIZE];
    const int length = vsnprintf(stackText, sizeof stackText, format, args);
    int whole = 0;
    if (length >= 0 && static_cast<size_t>(length) < sizeof stackText)
        whole = SetErrorText(error, stackText);
    else if (length >= 0)
        whole = SetFromHeap(error, format, again, length);
    va_end(again);
    return whole;
}

} // namespace

int SetErrorText(char* errorText, uint32_t capacity, const char* message)
{
    if (!errorText || !message)
        return 0;
    return PutByRule(errorText, capacity, message, strlen(message));
}

int SetErrorTextF(const ErrorText& error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int whole = SetFormatted(error, format, args);
    va_end(args);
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
