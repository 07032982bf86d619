/* The one rule by which a text is cut to the room it is given: whole when it
 * fits with room to spare for the mark, else its start and "...". The error
 * texts and the request reports both follow it. Platform-free. */
#ifndef ORVISTO_TEXTCUT_H
#define ORVISTO_TEXTCUT_H

#include <stddef.h>
#include <stdint.h>

/* Room a text keeps at its end for "..." and the zero, whole or cut: a text
 * put whole still leaves room for a later one to mark its own cut. */
enum { TEXT_CUT_MARK_ROOM = 4 };

/*
 * Puts the length bytes of text and a zero into the room bytes at dest.
 * Whole when room is at least length + TEXT_CUT_MARK_ROOM: returns 1.
 * Otherwise returns 0: with room of TEXT_CUT_MARK_ROOM or more, dest holds
 * the first room - TEXT_CUT_MARK_ROOM bytes of text, then "..." and the zero
 * in the last four bytes; with less, nothing is written. The caller owns
 * both buffers; text need not be zero-terminated.
 */
int PutCutText(char* dest, uint32_t room, const char* text, size_t length);

#endif
