// The order a host's addresses are tried in, and the race between them,
// driven by a scripted connector on a clock of its own: each address
// answers, is refused, has no socket or never answers, after a delay.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Common/ConnectRace.h"

namespace {

// The error values differ from one another, so the error a case expects also tells which attempt,
// or which part of the connector, it came from.
const int REFUSED = 10061;
const int UNREACHABLE = 10065;
const int NO_FAMILY = 10047;
const int NO_BUFFERS = 10055;
const int TIMED_OUT = 10060;
const int WAIT_BROKE = 10022;
// Negative, so that it can't be taken for a real delay: 0 is a valid one and means the attempt
// ends inside Start.
const int64_t NEVER = -1;

// What one address does, counted from the start of its attempt.
struct Script {
    int64_t endsAfterMs; // NEVER: no answer at all (a black hole)
    AttemptState end;    // ATTEMPT_CONNECTED, ATTEMPT_FAILED or ATTEMPT_NO_SOCKET
    int error;
};

// With 0 the attempt is connected by the time Start returns and never reaches Wait.
Script Answers(int64_t ms)
{
    return {ms, ATTEMPT_CONNECTED, 0};
}
Script Refused(int64_t ms, int error = REFUSED)
{
    return {ms, ATTEMPT_FAILED, error};
}
Script BlackHole()
{
    // The state and the error are only filler: Start leaves such an attempt pending and Wait skips
    // it, so neither is read.
    return {NEVER, ATTEMPT_FAILED, 0};
}
Script NoSocket(int error)
{
    // Start goes by the state alone here, so the attempt is over before any waiting.
    return {0, ATTEMPT_NO_SOCKET, error};
}

// The context that the connector's callbacks share. Only Wait moves the clock, so the times that
// Start and Close record are exact and a case takes no real time. The vectors are indexed by
// attempt, which is also the place of the address in the script.
struct Scripted {
    std::vector<Script> script;
    bool waitFails = false;
    uint64_t clock = 0;
    std::vector<int64_t> startedAt; // -1: never started
    std::vector<int64_t> closedAt;  // -1: not closed
};

uint64_t Now(void* context)
{
    return static_cast<Scripted*>(context)->clock;
}

// An attempt that ends at once gives its state and error here. For any other, error is left
// unwritten and the end comes from Wait.
AttemptState Start(void* context, uint32_t attempt, int* error)
{
    Scripted* s = static_cast<Scripted*>(context);
    // Recorded before the result is looked at, so an attempt that fails at once, or gets no
    // socket, still counts as started.
    s->startedAt[attempt] = static_cast<int64_t>(s->clock);
    const Script& script = s->script[attempt];
    if (script.end == ATTEMPT_NO_SOCKET || script.endsAfterMs == 0) {
        *error = script.error;
        return script.end;
    }
    return ATTEMPT_PENDING;
}

// Tells at most one end per call, the earliest among the pending attempts. The entries of pending
// are attempt numbers, not positions in a list of their own.
RaceWait Wait(void* context, const uint32_t* pending, uint32_t count, uint32_t waitMs,
              AttemptEnd* ended)
{
    Scripted* s = static_cast<Scripted*>(context);
    // The clock stands still and no attempt is named: only the error is filled in.
    if (s->waitFails) {
        ended->error = WAIT_BROKE;
        return RACE_WAIT_FAILED;
    }
    int64_t soonest = -1;
    uint32_t which = 0;
    for (uint32_t i = 0; i < count; i++) {
        const Script& script = s->script[pending[i]];
        // Without this, NEVER would be added as a delay of -1: a black hole started at 250 would
        // seem to end at 249 and be picked as the soonest.
        if (script.endsAfterMs == NEVER)
            continue;
        const int64_t at = s->startedAt[pending[i]] + script.endsAfterMs;
        // On a tie the attempt listed first in pending is told; the other is still there for the
        // next call.
        if (soonest < 0 || at < soonest) {
            soonest = at;
            which = pending[i];
        }
    }
    // An end exactly at the limit still counts as an end. With the clock at 0 and a wait of 250,
    // an answer due at 400 is too late: the clock goes to 250 and the wait times out.
    if (soonest < 0 || soonest > static_cast<int64_t>(s->clock + waitMs)) {
        s->clock += waitMs;
        return RACE_WAIT_TIMED_OUT;
    }
    // Jumps to the moment of the end, not to the end of the wait, so what is started or closed
    // next carries that time.
    s->clock = static_cast<uint64_t>(soonest);
    ended->attempt = which;
    ended->state = s->script[which].end;
    ended->error = s->script[which].error;
    return RACE_WAIT_ENDED;
}

void Close(void* context, uint32_t attempt)
{
    Scripted* s = static_cast<Scripted*>(context);
    // A second close fails the test but doesn't stop it; the later time then replaces the first.
    EXPECT_EQ(-1, s->closedAt[attempt]) << "closed twice: attempt " << attempt;
    s->closedAt[attempt] = static_cast<int64_t>(s->clock);
}

struct RaceCase {
    const char* name;
    std::vector<Script> script;
    bool waitFails;
    // The index of the address that connected, or -1 when none did.
    int32_t winner;
    std::vector<int64_t> startedAt; // per address, -1 for one never started
    // Stays -1 for the winner, whose connection is left open, and for an attempt that ended inside
    // Start.
    std::vector<int64_t> closedAt;
    uint64_t endsAt;
    // When none won: the failure reported.
    AttemptState failure = ATTEMPT_PENDING;
    // Rows with a winner leave this and its neighbours at their defaults; only the test of failed
    // races compares them.
    uint32_t failedAttempt = 0;
    int error = 0;
};

// Runs the race over script; s holds what the connector saw.
RaceOutcome Race(const std::vector<Script>& script, bool waitFails, Scripted* s)
{
    s->script = script;
    s->waitFails = waitFails;
    // Sized before the race because the callbacks write by index. The clock isn't reset here, so
    // each race needs a fresh Scripted.
    s->startedAt.assign(script.size(), -1);
    s->closedAt.assign(script.size(), -1);
    // Wait writes no error when it times out, so TIMED_OUT is handed over for the race to report
    // when nothing answers.
    const RaceConnector connector = {s, Now, Start, Wait, Close, TIMED_OUT};
    return RaceConnect(connector, static_cast<uint32_t>(script.size()));
}

// The delay between starts is 250 and runs from the latest start. In the case with a failure
// during the delay, the second address starts at 250 and is refused at 350, the third starts at
// 350, and the fourth at 350 + 250 = 600, answering at 610.
TEST(ConnectRace, StartsStaggersAndPicksTheFirstToConnect)
{
    const std::vector<RaceCase> cases = {
        {"the first answers", {Answers(5)}, false, 0, {0}, {-1}, 5},
        {"the first answers at once", {Answers(0), BlackHole()}, false, 0, {0, -1}, {-1, -1}, 0},
        {"the first refused: the second starts at once",
         {Refused(10), Answers(20)},
         false,
         1,
         {0, 10},
         {10, -1},
         30},
        {"the first refused at once", {Refused(0), Answers(7)}, false, 1, {0, 0}, {-1, -1}, 7},
        {"the first black-holed: the second starts at 250 and answers",
         {BlackHole(), Answers(5)},
         false,
         1,
         {0, 250},
         {255, -1},
         255},
        {"a slow first still wins when it answers before the second",
         {Answers(400), Answers(500)},
         false,
         0,
         {0, 250},
         {-1, 400},
         400},
        {"a fast second beats a slow first",
         {Answers(400), Answers(20)},
         false,
         1,
         {0, 250},
         {270, -1},
         270},
        {"two black holes, the third answers; no fourth is started",
         {BlackHole(), BlackHole(), Answers(100), Answers(1)},
         false,
         2,
         {0, 250, 500, -1},
         {600, 600, -1, -1},
         600},
        {"a failure during the delay starts the next at once, and the delay counts from there",
         {BlackHole(), Refused(100), BlackHole(), Answers(10)},
         false,
         3,
         {0, 250, 350, 600},
         {610, 350, 610, -1},
         610},
        {"no socket for the first family: the next address at once",
         {NoSocket(NO_FAMILY), Answers(5)},
         false,
         1,
         {0, 0},
         {-1, -1},
         5},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s;
        const RaceOutcome outcome = Race(c.script, c.waitFails, &s);
        EXPECT_EQ(c.winner, outcome.winner);
        EXPECT_EQ(c.startedAt, s.startedAt);
        EXPECT_EQ(c.closedAt, s.closedAt);
        EXPECT_EQ(c.endsAt, s.clock);
    }
}

// Last means last in time, not in the list: refused at 300 and at 260, the first address tells. A
// missing socket gives way to a refused connect even when it comes later. With black holes only,
// the race goes on for 60000 after the last start, 250 + 60000 = 60250, and then closes them all.
TEST(ConnectRace, WhenEveryAddressFailsTheLastFailureTells)
{
    const std::vector<RaceCase> cases = {
        {"every address refused: the last one's error",
         {Refused(0), Refused(10), Refused(0, UNREACHABLE)},
         false,
         -1,
         {0, 0, 10},
         {-1, 10, -1},
         10,
         ATTEMPT_FAILED,
         2,
         UNREACHABLE},
        {"refused in another order than started: the last to fail tells",
         {Refused(300), Refused(10, UNREACHABLE)},
         false,
         -1,
         {0, 250},
         {300, 260},
         300,
         ATTEMPT_FAILED,
         0,
         REFUSED},
        {"every address black-holed: one whole wait after the last start",
         {BlackHole(), BlackHole()},
         false,
         -1,
         {0, 250},
         {60250, 60250},
         60250,
         ATTEMPT_FAILED,
         1,
         TIMED_OUT},
        {"no socket for any address",
         {NoSocket(NO_FAMILY), NoSocket(NO_BUFFERS)},
         false,
         -1,
         {0, 0},
         {-1, -1},
         0,
         ATTEMPT_NO_SOCKET,
         1,
         NO_BUFFERS},
        {"a refused connect is told over a later missing socket",
         {Refused(10), NoSocket(NO_FAMILY)},
         false,
         -1,
         {0, 10},
         {10, -1},
         10,
         ATTEMPT_FAILED,
         0,
         REFUSED},
        {"a wait that fails ends the race: nothing more is started",
         {BlackHole(), Answers(5)},
         true,
         -1,
         {0, -1},
         {0, -1},
         0,
         ATTEMPT_FAILED,
         0,
         WAIT_BROKE},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s;
        const RaceOutcome outcome = Race(c.script, c.waitFails, &s);
        EXPECT_EQ(-1, outcome.winner);
        EXPECT_EQ(c.failure, outcome.failure);
        EXPECT_EQ(c.failedAttempt, outcome.failedAttempt);
        EXPECT_EQ(c.error, outcome.error);
        EXPECT_EQ(c.startedAt, s.startedAt);
        EXPECT_EQ(c.closedAt, s.closedAt);
        EXPECT_EQ(c.endsAt, s.clock);
    }
}

// Every address refuses at once, so nothing but the bound can stop the race before the end of the
// list. The last attempt is then RACE_ADDRESSES_MAX - 1, and the address behind it is never
// started.
TEST(ConnectRace, TriesNoMoreThanItsBound)
{
    Scripted s;
    const RaceOutcome outcome =
        Race(std::vector<Script>(RACE_ADDRESSES_MAX + 4, Refused(0)), false, &s);
    EXPECT_EQ(-1, outcome.winner);
    EXPECT_EQ(static_cast<uint32_t>(RACE_ADDRESSES_MAX - 1), outcome.failedAttempt);
    EXPECT_EQ(-1, s.startedAt[RACE_ADDRESSES_MAX]);
}

// "4a" is the IPv4 address 10.0.0.a, "6b" the IPv6 address fd00::b.
IpAddress Address(const std::string& name)
{
    IpAddress address;
    memset(&address, 0, sizeof address);
    // The letter is kept as its character code, so "4a" ends in byte 97, and Names can turn it
    // back into the same letter.
    const unsigned char last = static_cast<unsigned char>(name[1]);
    if (name[0] == '4') {
        address.family = IP_FAMILY_V4;
        address.bytes[0] = 10;
        address.bytes[3] = last;
    } else {
        address.family = IP_FAMILY_V6;
        address.bytes[0] = 0xfd;
        address.bytes[15] = last;
    }
    return address;
}

// The reverse of Address: reads the family and the one byte that holds the letter, the 4th for
// IPv4 and the 16th for IPv6.
std::string Names(const IpAddress* addresses, uint32_t count)
{
    std::string names;
    for (uint32_t i = 0; i < count; i++) {
        const bool v4 = addresses[i].family == IP_FAMILY_V4;
        names += (names.empty() ? "" : " ") + std::string(v4 ? "4" : "6") +
                 static_cast<char>(addresses[i].bytes[v4 ? 3 : 15]);
    }
    return names;
}

// Within a family the resolved order is kept, and once one family runs out the rest of the other
// follows: 6a 6b 6c 4a becomes 4a, 6a, then 6b 6c.
TEST(ConnectRace, OrderLeadsWithIPv4ThenAlternatesFamilies)
{
    struct {
        std::vector<std::string> resolved;
        std::string tried;
    } cases[] = {
        {{"4a"}, "4a"},
        {{"4a", "4b", "4c"}, "4a 4b 4c"},
        {{"6a", "6b"}, "6a 6b"},
        {{"6a", "4a", "6b", "4b"}, "4a 6a 4b 6b"},
        {{"4a", "4b", "6a"}, "4a 6a 4b"},
        {{"6a", "6b", "6c", "4a"}, "4a 6a 6b 6c"},
        {{"4a", "6a", "6b", "4b", "4c"}, "4a 6a 4b 6b 4c"},
    };
    for (const auto& c : cases) {
        std::vector<IpAddress> addresses;
        for (const std::string& name : c.resolved)
            addresses.push_back(Address(name));
        // Reorders the array in place, so the same vector is read again below.
        OrderForConnecting(addresses.data(), static_cast<uint32_t>(addresses.size()));
        EXPECT_EQ(c.tried, Names(addresses.data(), static_cast<uint32_t>(addresses.size())))
            << c.tried;
    }
}

} // namespace
