/*
 * Both functions have empty bodies, so the caller's list pointer stays as it was.
 */
#include "Challenges.h"

void ParseProxyChallenges(const char*, int32_t, ChallengeList**) {}
void FreeChallengeList(ChallengeList*) {}
