/* The challenges of one 401 or 407 answer: read from the fields of its head,
 * and the Proxy-Authenticate ones kept for the attempt loop. Platform-free. */
#ifndef ORVISTO_CHALLENGES_H
#define ORVISTO_CHALLENGES_H

#include <stdint.h>

#include "Orvisto.h"

enum { CHALLENGE_SLOTS = 8 };

struct ChallengeList {
    char* schemeName[CHALLENGE_SLOTS]; /* heap copies; null for an empty slot */
    ByteBuffer token[CHALLENGE_SLOTS]; /* decoded data; empty when none */
};

/* One challenge where it stands in a head: its scheme's name (never empty)
 * and the token after it (dataLength 0: none); parameters such as realm=
 * are not read. */
struct ChallengeText {
    const char* scheme;
    int32_t schemeLength;
    const char* data;
    int32_t dataLength;
};

/* Takes one challenge of a walk; 0 ends the walk. */
typedef int (*TakeChallenge)(const ChallengeText* challenge, void* context);

/*
 * Hands every challenge of the header fields named field (such as
 * "Proxy-Authenticate") in head[0..length), a head or its start, to take
 * with context, in the order they stand: a field holds items separated by
 * ',', and folded continuation lines are white space to them. A field whose
 * line end has not come is not read.
 */
void WalkChallenges(const char* head, int32_t length, const char* field, TakeChallenge take,
                    void* context);

/*
 * Collects the challenges of the "Proxy-Authenticate" header fields of the
 * response's head. *list is null on entry and is set when the first challenge
 * is stored. Never fails: what cannot be read is left out.
 */
void ParseProxyChallenges(const char* response, int32_t length, ChallengeList** list);

/* Frees the names, the tokens and the list; null is allowed. */
void FreeChallengeList(ChallengeList* list);

#endif
