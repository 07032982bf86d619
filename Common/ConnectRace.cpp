#include "Common/ConnectRace.h"

#include <string.h>

namespace {

/* The race in progress. */
struct Race {
    const RaceConnector& connector;
    uint32_t count;
    uint32_t next; /* the next attempt to start */
    uint32_t pending[RACE_ADDRESSES_MAX];
    uint32_t pendingCount;
    uint64_t lastStart;
    bool startNow; /* an attempt failed: the next one need not wait */
    bool connectTried;
    RaceOutcome outcome;
};

/* A failed connect tells the caller more than a missing socket (and sends
 * the proxy walk on), so it is reported whenever there was one. */
void NoteFailure(Race* race, uint32_t attempt, AttemptState state, int error)
{
    if (state == ATTEMPT_NO_SOCKET && race->connectTried)
        return;
    if (state == ATTEMPT_FAILED)
        race->connectTried = true;
    race->outcome.failure = state;
    race->outcome.failedAttempt = attempt;
    race->outcome.error = error;
}

void StartNext(Race* race)
{
    const uint32_t attempt = race->next++;
    int error = 0;
    const AttemptState state = race->connector.start(race->connector.context, attempt, &error);
    race->lastStart = race->connector.now(race->connector.context);
    race->startNow = false;
    if (state == ATTEMPT_PENDING) {
        race->pending[race->pendingCount++] = attempt;
    } else if (state == ATTEMPT_CONNECTED) {
        race->outcome.winner = static_cast<int32_t>(attempt);
    } else {
        NoteFailure(race, attempt, state, error);
        race->startNow = true;
    }
}

void RemovePending(Race* race, uint32_t attempt)
{
    for (uint32_t i = 0; i < race->pendingCount; i++) {
        if (race->pending[i] == attempt) {
            memmove(&race->pending[i], &race->pending[i + 1],
                    (race->pendingCount - i - 1) * sizeof race->pending[0]);
            race->pendingCount--;
            return;
        }
    }
}

/* Every pending attempt fails with error, the latest started last. */
void FailPending(Race* race, int error)
{
    for (uint32_t i = 0; i < race->pendingCount; i++) {
        race->connector.close(race->connector.context, race->pending[i]);
        NoteFailure(race, race->pending[i], ATTEMPT_FAILED, error);
    }
    race->pendingCount = 0;
}

bool NextIsDue(const Race& race)
{
    if (race.next >= race.count)
        return false;
    if (race.pendingCount == 0 || race.startNow)
        return true;
    return race.connector.now(race.connector.context) - race.lastStart >= RACE_ATTEMPT_DELAY_MS;
}

/* One wait: until the next start is due, or the whole bound once every
 * address has been started. */
void WaitForAnswer(Race* race)
{
    const RaceConnector& connector = race->connector;
    uint32_t waitMs = RACE_WAIT_MS;
    if (race->next < race->count) {
        /* The clock was read again since the start was judged not due: the
         * delay may have run out in between, and then the wait is none. */
        const uint64_t elapsed = connector.now(connector.context) - race->lastStart;
        waitMs = elapsed >= RACE_ATTEMPT_DELAY_MS
                     ? 0
                     : RACE_ATTEMPT_DELAY_MS - static_cast<uint32_t>(elapsed);
    }
    AttemptEnd ended = {0, ATTEMPT_FAILED, 0};
    const RaceWait wait =
        connector.wait(connector.context, race->pending, race->pendingCount, waitMs, &ended);
    if (wait == RACE_WAIT_ENDED && ended.state == ATTEMPT_CONNECTED) {
        RemovePending(race, ended.attempt);
        race->outcome.winner = static_cast<int32_t>(ended.attempt);
    } else if (wait == RACE_WAIT_ENDED) {
        RemovePending(race, ended.attempt);
        connector.close(connector.context, ended.attempt);
        NoteFailure(race, ended.attempt, ATTEMPT_FAILED, ended.error);
        race->startNow = true;
    } else if (wait == RACE_WAIT_TIMED_OUT && race->next >= race->count) {
        FailPending(race, connector.timedOutError);
    } else if (wait == RACE_WAIT_FAILED) {
        /* Waiting again would fail again: the race is over. */
        FailPending(race, ended.error);
        race->next = race->count;
    }
}

} // namespace

void OrderForConnecting(IpAddress* addresses, uint32_t count)
{
    IpAddress v4[RACE_ADDRESSES_MAX];
    IpAddress v6[RACE_ADDRESSES_MAX];
    uint32_t v4Count = 0, v6Count = 0;
    if (count > RACE_ADDRESSES_MAX)
        count = RACE_ADDRESSES_MAX;
    for (uint32_t i = 0; i < count; i++) {
        if (addresses[i].family == IP_FAMILY_V4)
            v4[v4Count++] = addresses[i];
        else
            v6[v6Count++] = addresses[i];
    }
    /* IPv4 leads whenever there is one; the families then take turns. */
    uint32_t taken4 = 0, taken6 = 0;
    for (uint32_t i = 0; i < count; i++) {
        const bool wantV4 = i % 2 == 0;
        if ((wantV4 && taken4 < v4Count) || taken6 == v6Count)
            addresses[i] = v4[taken4++];
        else
            addresses[i] = v6[taken6++];
    }
}

uint32_t ResolveHostField(const HostField& field, EmptyHost empty,
                          IpAddress out[RACE_ADDRESSES_MAX])
{
    if (field.bracketed)
        return ReadIPv6Text(field.host, &out[0]) ? 1 : 0;
    const uint32_t count = ResolveHostAll(field.host, empty, out, RACE_ADDRESSES_MAX);
    OrderForConnecting(out, count);
    return count;
}

RaceOutcome RaceConnect(const RaceConnector& connector, uint32_t count)
{
    const uint32_t most = RACE_ADDRESSES_MAX;
    Race race = {connector, count < most ? count : most,  0, {}, 0, 0, false,
                 false,     {-1, ATTEMPT_NO_SOCKET, 0, 0}};
    while (race.outcome.winner < 0) {
        if (NextIsDue(race))
            StartNext(&race);
        else if (race.pendingCount > 0)
            WaitForAnswer(&race);
        else
            break; /* every address failed */
    }
    for (uint32_t i = 0; i < race.pendingCount; i++)
        connector.close(connector.context, race.pending[i]);
    return race.outcome;
}
