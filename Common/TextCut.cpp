/*
 * Copies a text whole or shortens it, with the room at the end deciding which.
 */
#include "Common/TextCut.h"

#include <string.h>

namespace {

const char CUT_MARK[] = "...";
static_assert(sizeof CUT_MARK == TEXT_CUT_MARK_ROOM, "the mark and its zero fill the room kept");
} // namespace

int PutCutText(char* dest, uint32_t room, const char* text, size_t length)
{
    // With room 10, 6 bytes go in whole; of 7, the first 6 stay before the mark.
    if (room >= length + TEXT_CUT_MARK_ROOM) {
        memcpy(dest, text, length);
        dest[length] = '\0';
        return 1;
    }
    if (room < TEXT_CUT_MARK_ROOM)
        return 0;
    memcpy(dest, text, room - TEXT_CUT_MARK_ROOM);
    memcpy(dest + room - TEXT_CUT_MARK_ROOM, CUT_MARK, sizeof CUT_MARK);
    return 0;
}
