// The exchange state record's Windows half: the handles and the socket a new
// record starts with, and what reset and release give back. The scheme masks
// and texts of a new record are tested natively.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "DLL/Connector.h"
#include "ExchangeStateCases.h"
#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"
#include "tools/hooks/ImportPatchWin.h"

namespace {

// An empty handle has both halves at all ones. Zero will not do as the empty value, because a
// handle of two zeros counts as live (see HandleIsLiveOnlyWithBothHalves).
const ULONG_PTR NONE = ~static_cast<ULONG_PTR>(0);

/* Counting stand-ins for the SSPI and socket releases of a record. */
int g_contextsDeleted;
int g_credentialsFreed;
// The values are kept, not just a count, so a test can tell that the socket closed was the
// record's own.
std::vector<SOCKET> g_socketsClosed;

// Reports success and never touches the handle. The tests fill handles with made-up numbers, which
// the real SSPI function must not be given.
SECURITY_STATUS WINAPI CountDeleteContext(PCtxtHandle)
{
    g_contextsDeleted++;
    return SEC_E_OK;
}
SECURITY_STATUS WINAPI CountFreeCredentials(PCredHandle)
{
    g_credentialsFreed++;
    return SEC_E_OK;
}
// Closes nothing: the socket values in these tests are invented, and the real closesocket could
// hit a socket that something else in the process owns.
int WINAPI RecordClose(SOCKET s)
{
    g_socketsClosed.push_back(s);
    return 0;
}

/* What the password field held when the record's block was freed. */
void (*g_originalFree)(void*);
// Must be set before WatchFree goes in. While it is null, the hook passes each block on without
// looking at it.
const ExchangeState* g_watchedRecord;
std::string g_passwordAtFree;
bool g_watchedFreed;

// Once patched in, this gets the module's other calls to free as well, so each block goes on to
// the original. The record has to be read before that call, as its contents may not be read
// afterwards. The test for null keeps free(nullptr) from matching a g_watchedRecord that is still
// null.
void WatchFree(void* block)
{
    if (block && block == g_watchedRecord) {
        // The explicit length copies the whole field, past any terminating zero. A wipe that
        // cleared just the first character would still leave visible bytes here.
        g_passwordAtFree.assign(g_watchedRecord->proxyPassword, EXCHANGE_TEXT_SIZE);
        g_watchedFreed = true;
    }
    g_originalFree(block);
}

// Swaps three imports of the test executable itself, so it sees the releases made by record code
// linked into that executable. Each test starts with the counts at zero, and TearDown puts the
// real functions back, so tests without the fixture are not affected.
class ReleaseWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        HMODULE self = GetModuleHandle(nullptr);
        ASSERT_TRUE(PatchImport(self, "secur32.dll", "DeleteSecurityContext",
                                reinterpret_cast<void*>(CountDeleteContext), &deleteContext));
        ASSERT_TRUE(PatchImport(self, "secur32.dll", "FreeCredentialsHandle",
                                reinterpret_cast<void*>(CountFreeCredentials), &freeCredentials));
        ASSERT_TRUE(PatchImport(self, "ws2_32.dll", "closesocket",
                                reinterpret_cast<void*>(RecordClose), &closeSocket));
        g_contextsDeleted = 0;
        g_credentialsFreed = 0;
        g_socketsClosed.clear();
    }
    void TearDown() override
    {
        HMODULE self = GetModuleHandle(nullptr);
        PatchImport(self, "secur32.dll", "DeleteSecurityContext", deleteContext, nullptr);
        PatchImport(self, "secur32.dll", "FreeCredentialsHandle", freeCredentials, nullptr);
        PatchImport(self, "ws2_32.dll", "closesocket", closeSocket, nullptr);
    }
    Orvisto connector;
    // The original import addresses, filled in by PatchImport during SetUp and handed back to it
    // in TearDown.
    void* deleteContext = nullptr;
    void* freeCredentials = nullptr;
    void* closeSocket = nullptr;
};

} // namespace

// Runs without the fixture, so the real release functions are in place when each record is
// released. The halves are compared one by one because a handle already counts as not live when
// just one of them is all ones.
TEST(ExchangeState, NewRecordsHoldNoHandles)
{
    Orvisto connector;
    for (const CreateCase& c : CreateCases()) {
        if (!c.created)
            continue;
        SCOPED_TRACE(c.name);
        ExchangeState* state = nullptr;
        ASSERT_EQ(1, CreateExchangeState(connector, c.proxyInUse, c.proxyHost.c_str(), c.userGiven,
                                         c.user.c_str(), c.password.c_str(), &state));
        EXPECT_EQ(INVALID_SOCKET, state->handles->keptSocket);
        EXPECT_FALSE(IsSecurityHandleLive(&state->handles->credentials));
        EXPECT_FALSE(IsSecurityHandleLive(&state->handles->securityContext));
        EXPECT_EQ(NONE, state->handles->credentials.dwLower);
        EXPECT_EQ(NONE, state->handles->credentials.dwUpper);
        EXPECT_EQ(NONE, state->handles->securityContext.dwLower);
        EXPECT_EQ(NONE, state->handles->securityContext.dwUpper);
        ReleaseExchangeState(connector, state);
    }
}

// A single all-ones half is enough to make a handle dead, whichever half it is. Zero is an
// ordinary value: 0/0 is live, 0/NONE is not.
TEST(ExchangeState, HandleIsLiveOnlyWithBothHalves)
{
    struct {
        ULONG_PTR lower, upper;
        int live;
    } cases[] = {
        {NONE, NONE, 0}, {0, NONE, 0}, {NONE, 0, 0}, {0, 0, 1}, {5, 7, 1},
    };
    for (const auto& c : cases) {
        SecHandle h;
        h.dwLower = c.lower;
        h.dwUpper = c.upper;
        EXPECT_EQ(c.live, IsSecurityHandleLive(&h)) << c.lower << "/" << c.upper;
    }
}

TEST_F(ReleaseWatch, ResetReleasesLiveHandlesAndTheKeptSocketOnce)
{
    ExchangeState* state = nullptr;
    ASSERT_EQ(1, CreateExchangeState(connector, 1, "proxy1", 0, "", "", &state));
    // Values that the reset treats differently: currentScheme must be cleared, while the index and
    // the tried mask must come through unchanged.
    state->schemeIndex = 3;
    state->currentScheme = SCHEME_NTLM;
    state->triedSchemes = SCHEME_NONE;
    // No half is all ones, so both handles count as live and are due for release.
    state->handles->credentials.dwLower = 1;
    state->handles->credentials.dwUpper = 2;
    state->handles->securityContext.dwLower = 3;
    state->handles->securityContext.dwUpper = 4;
    state->handles->keptSocket = static_cast<SOCKET>(0x4242);

    ResetExchangeState(connector, state);
    EXPECT_EQ(1, g_contextsDeleted);
    EXPECT_EQ(1, g_credentialsFreed);
    ASSERT_EQ(1u, g_socketsClosed.size());
    EXPECT_EQ(static_cast<SOCKET>(0x4242), g_socketsClosed[0]);
    EXPECT_EQ(INVALID_SOCKET, state->handles->keptSocket);
    EXPECT_FALSE(IsSecurityHandleLive(&state->handles->credentials));
    EXPECT_EQ(NONE, state->handles->credentials.dwLower);
    EXPECT_EQ(NONE, state->handles->securityContext.dwUpper);
    EXPECT_EQ(0u, state->currentScheme);
    // The walk goes on with the next scheme: these stay.
    EXPECT_EQ(13u, state->allowedSchemes);
    EXPECT_EQ(static_cast<uint32_t>(SCHEME_NONE), state->triedSchemes);
    EXPECT_EQ(3, state->schemeIndex);
    EXPECT_STREQ("HTTP/proxy1", state->servicePrincipalName);

    // The first reset left both handles at all ones and the socket at INVALID_SOCKET, and that is
    // what keeps them from being released twice.
    ResetExchangeState(connector, state); // a second reset releases nothing more
    EXPECT_EQ(1, g_contextsDeleted);
    EXPECT_EQ(1, g_credentialsFreed);
    EXPECT_EQ(1u, g_socketsClosed.size());

    ReleaseExchangeState(connector, state);
    EXPECT_EQ(1, g_contextsDeleted);
    // Both functions accept a null record; it is enough here that the calls return.
    ResetExchangeState(connector, nullptr);
    ReleaseExchangeState(connector, nullptr);
}

// The empty half is the upper one in the credentials and the lower one in the context, so both
// mixed forms are tried. The reset must still clear the current scheme although there is no handle
// to release.
TEST_F(ReleaseWatch, HalfLiveHandlesAreNotReleased)
{
    ExchangeState* state = nullptr;
    ASSERT_EQ(1, CreateExchangeState(connector, 1, "proxy1", 0, "", "", &state));
    state->handles->credentials.dwLower = 1;     // upper half still all-ones
    state->handles->securityContext.dwUpper = 9; // lower half still all-ones
    state->currentScheme = SCHEME_NEGOTIATE;
    ResetExchangeState(connector, state);
    EXPECT_EQ(0, g_contextsDeleted);
    EXPECT_EQ(0, g_credentialsFreed);
    EXPECT_TRUE(g_socketsClosed.empty());
    EXPECT_EQ(0u, state->currentScheme);
    ReleaseExchangeState(connector, state);
}

// The credentials stay empty while the context and the socket are live, so the counts also show
// that each is judged on its own: one context deleted, no credentials freed, one socket closed.
TEST_F(ReleaseWatch, ReleaseResetsFirst)
{
    ExchangeState* state = nullptr;
    ASSERT_EQ(1, CreateExchangeState(connector, 1, "proxy1", 1, "alice", "secret", &state));
    state->handles->securityContext.dwLower = 3;
    state->handles->securityContext.dwUpper = 4;
    state->handles->keptSocket = static_cast<SOCKET>(0x77);

    // The free hook goes in after the record is made and comes out straight after its release, so
    // it sees as few unrelated blocks as possible. It is removed before the assertions, because a
    // failed ASSERT returns from the test and would leave it in place.
    HMODULE self = GetModuleHandle(nullptr);
    g_watchedRecord = state;
    g_watchedFreed = false;
    ASSERT_TRUE(PatchImport(self, "msvcrt.dll", "free", reinterpret_cast<void*>(WatchFree),
                            reinterpret_cast<void**>(&g_originalFree)));
    ReleaseExchangeState(connector, state);
    PatchImport(self, "msvcrt.dll", "free", reinterpret_cast<void*>(g_originalFree), nullptr);

    ASSERT_TRUE(g_watchedFreed);
    EXPECT_EQ(std::string(EXCHANGE_TEXT_SIZE, '\0'), g_passwordAtFree)
        << "the password is wiped before its block goes back to the heap";
    EXPECT_EQ(1, g_contextsDeleted);
    EXPECT_EQ(0, g_credentialsFreed);
    ASSERT_EQ(1u, g_socketsClosed.size());
    EXPECT_EQ(static_cast<SOCKET>(0x77), g_socketsClosed[0]);
}
