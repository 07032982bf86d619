/*
 * The two points where Wine's security packages differ from Windows, bridged
 * in the calls the library makes (through its import table: the library
 * itself stays exact), so that Negotiate and NTLM can be tried under Wine:
 *  - the NTLM and Kerberos packages (and so Negotiate) refuse
 *    SECPKG_CRED_BOTH; SECPKG_CRED_OUTBOUND is what they support;
 *  - Kerberos ignores ISC_REQ_ALLOCATE_MEMORY and then finds the empty output
 *    buffer too small; it is handed a block of the process heap instead.
 * On Windows nobody needs either, and the callers pass the calls unchanged.
 */
#ifndef ORVISTO_TOOL_HOOKS_WINESSPIWIN_H
#define ORVISTO_TOOL_HOOKS_WINESSPIWIN_H

#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <sspi.h>

/* The credential use to ask a Wine package for: outbound for both. */
unsigned long WineCredentialUse(unsigned long use);

/* The room an InitializeSecurityContextA call gives the package for its
 * output token in place of the allocation it was asked for. */
struct WineTokenRoom {
    unsigned long requirements; /* to pass on: without ISC_REQ_ALLOCATE_MEMORY
                                   when the room was given */
    SecBuffer* buffer;          /* the output buffer holding the room, or null */
    void* block;                /* the room, a block of the process heap, or null */
};

/* Before the call: when requirements ask for ISC_REQ_ALLOCATE_MEMORY and
 * output is one empty buffer, puts a block of the process heap into it.
 * Without that, or when the heap has no room, the call goes as asked. */
WineTokenRoom GiveTokenRoom(unsigned long requirements, PSecBufferDesc output);

/* After the call: a room the package failed in or left empty is freed and
 * its buffer emptied again. Returns the block when it holds the token, else
 * null. Wine's FreeContextBuffer frees such a block as any of its own; a
 * caller that watches FreeContextBuffer may free it itself with HeapFree. */
void* SettleTokenRoom(const WineTokenRoom& room, SECURITY_STATUS status);

#endif
