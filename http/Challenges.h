/* The Proxy-Authenticate challenges of one 401 or 407 answer. Platform-free. */
#ifndef ORVISTO_CHALLENGES_H
#define ORVISTO_CHALLENGES_H

#include <stdint.h>

#include "Orvisto.h"

enum { CHALLENGE_SLOTS = 8 };

struct ChallengeList {
    char* schemeName[CHALLENGE_SLOTS]; /* heap copies; null for an empty slot */
    ByteBuffer token[CHALLENGE_SLOTS]; /* decoded data; empty when none */
};

/*
 * Collects the challenges of the "Proxy-Authenticate" header fields of the
 * response's head. *list is null on entry and is set when the first challenge
 * is stored. Never fails: what cannot be read is left out.
 */
void ParseProxyChallenges(const char* response, int32_t length, ChallengeList** list);

/* Frees the names, the tokens and the list; null is allowed. */
void FreeChallengeList(ChallengeList* list);

#endif
