/* The calling thread's request identifier, kept in a thread-local slot of
 * the system (RequestIdWin.cpp). */
#ifndef ORVISTO_REQUESTID_H
#define ORVISTO_REQUESTID_H

/* The loader notifications: the process attach takes the thread-local slot,
 * the process detach frees the calling thread's text and the slot, a thread
 * detach frees that thread's text. */
void AttachRequestIdSlot();
void DetachRequestIdSlot();
void DetachRequestIdThread();

/* The calling thread's identifier, or null when the thread never set one (or
 * there is no slot). The text lives until the thread ends. */
const char* CurrentRequestId();

/* Stores up to 127 bytes of messageId (null: empty). 1 stored; 0 when
 * nothing was stored: no slot, no memory, or a CR or LF in those bytes (the
 * thread keeps its earlier identifier). */
int SetThreadRequestId(const char* messageId);

#endif
