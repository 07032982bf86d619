/*
 * Connecting to a host by whichever of its addresses answers first, in the
 * way of RFC 8305 ("Happy Eyeballs"): the addresses are tried in order, the
 * next one is started when the attempts so far have not connected within
 * RACE_ATTEMPT_DELAY_MS, earlier attempts keep running, the first to
 * connect wins and the rest are closed. An attempt that fails makes way for
 * the next at once.
 *
 * The decisions live here, platform-free; the sockets and the clock belong
 * to a RaceConnector, one for each system (and a scripted one for tests).
 */
#ifndef ORVISTO_CONNECTRACE_H
#define ORVISTO_CONNECTRACE_H

#include <stdint.h>

#include "Common/HostField.h"
#include "Common/NameLookup.h"

/* RFC 8305's recommended connection attempt delay. */
enum { RACE_ATTEMPT_DELAY_MS = 250 };

/* Once every address has been started, one wait for any of them to answer
 * lasts at most this long, as every wait of an exchange does. There is no
 * bound on the whole race beyond that. */
enum { RACE_WAIT_MS = 60000 };

/* The most addresses of one host that are tried. Staggered by the attempt
 * delay, the last of them starts four seconds in; a name with more is rare,
 * and every pending attempt must fit in one wait's set of sockets. */
enum { RACE_ADDRESSES_MAX = 16 };

/* Puts addresses in the order they are tried: the first IPv4 address first,
 * as connections always went, then the families in turn (RFC 8305's
 * interleaving), each family in the order it had. */
void OrderForConnecting(IpAddress* addresses, uint32_t count);

/* The addresses a connection to field's host tries, in the order it tries
 * them: a bracketed literal gives itself, or nothing when it is no IPv6
 * address; any other host what the name look-up has for it (an empty one
 * as empty says). Returns how many went to out. */
uint32_t ResolveHostField(const HostField& field, EmptyHost empty,
                          IpAddress out[RACE_ADDRESSES_MAX]);

/* Where one attempt stands. */
enum AttemptState {
    ATTEMPT_PENDING,
    ATTEMPT_CONNECTED,
    ATTEMPT_FAILED,   /* its connect failed (refused, unreachable, timed out) */
    ATTEMPT_NO_SOCKET /* no socket could be made for its address */
};

/* How a wait ended. */
enum RaceWait { RACE_WAIT_ENDED, RACE_WAIT_TIMED_OUT, RACE_WAIT_FAILED };

/* One attempt that a wait saw end (ATTEMPT_CONNECTED or ATTEMPT_FAILED), or
 * the error of a wait that failed. */
struct AttemptEnd {
    uint32_t attempt;
    AttemptState state;
    int error;
};

/* What the race is driven through. Attempt i is the connect to address i
 * of the list the connector was made for. */
struct RaceConnector {
    void* context;
    /* Milliseconds on a clock that never goes back. */
    uint64_t (*now)(void* context);
    /* Starts attempt i: ATTEMPT_PENDING, ATTEMPT_CONNECTED at once, or
     * ATTEMPT_FAILED / ATTEMPT_NO_SOCKET with *error (nothing left open). */
    AttemptState (*start)(void* context, uint32_t attempt, int* error);
    /* Waits at most waitMs for one of the count attempts in pending to end;
     * RACE_WAIT_ENDED tells which in *ended. RACE_WAIT_FAILED gives the
     * wait's own error in ended->error. */
    RaceWait (*wait)(void* context, const uint32_t* pending, uint32_t count, uint32_t waitMs,
                     AttemptEnd* ended);
    /* Closes a pending, failed or beaten attempt. */
    void (*close)(void* context, uint32_t attempt);
    /* The error a final wait that passed without an answer gives the
     * attempts still pending. */
    int timedOutError;
};

/* The race's end: the attempt that won (it stays open: the caller takes
 * it), or else the failure that tells why none did. */
struct RaceOutcome {
    int32_t winner;         /* -1: none connected */
    AttemptState failure;   /* ATTEMPT_FAILED when any connect was tried, else ATTEMPT_NO_SOCKET */
    uint32_t failedAttempt; /* the last attempt that failed that way */
    int error;              /* its error */
};

/* Races the first count attempts (at most RACE_ADDRESSES_MAX) of connector;
 * count is at least 1. Every attempt but the winner is closed on return. */
RaceOutcome RaceConnect(const RaceConnector& connector, uint32_t count);

#endif
