/* Wrappers around the secur32 calls of a module, for the tests: they record
 * what the library asks of the security packages and, when told to, bridge
 * the two points where Wine's packages differ from Windows, as the tool does
 * (tools/hooks/WineSspiWin.h); the token room the bridge hands a package is
 * freed here when the library calls FreeContextBuffer.
 * The library itself stays exact; only the calls it makes are adapted. */
#ifndef ORVISTO_TEST_SSPIBRIDGE_H
#define ORVISTO_TEST_SSPIBRIDGE_H

#include <windows.h>
#define SECURITY_WIN32
#include <sspi.h>

#include <string>
#include <vector>

enum SspiBridgeMode {
    SSPI_RECORD_ONLY, /* arguments passed on unchanged */
    SSPI_ADAPT_WINE,  /* the two Wine gaps bridged */
    SSPI_ENDLESS      /* no package is asked: every context call "needs to
                         continue" with a new token, as a package would that
                         a proxy keeps challenging */
};

/* One AcquireCredentialsHandleA or InitializeSecurityContextA call, with the
 * arguments as the library gave them. */
struct SspiCall {
    std::string function; /* "AcquireCredentialsHandleA" or "InitializeSecurityContextA" */
    std::string package;  /* acquire: the package name */
    unsigned long credentialUse = 0;
    bool principalGiven = false;
    bool authDataGiven = false;
    std::string target; /* initialize: the target name */
    unsigned long requirements = 0;
    unsigned long representation = 0;
    bool contextGiven = false; /* initialize: an existing context was passed */
    bool inputGiven = false;
    unsigned long inputLength = 0;
    unsigned long outputBuffers = 0;     /* buffers in the output description */
    unsigned long outputLengthGiven = 0; /* the output buffer's length on entry */
    bool outputDataGiven = false;        /* the output buffer had a block on entry */
    SECURITY_STATUS status = 0;
    unsigned long outputLength = 0; /* the token the package produced */
};

/* Counts of the releasing calls, to see that every handle and token is given
 * back. */
struct SspiReleases {
    int credentialsAcquired = 0; /* SEC_E_OK results of AcquireCredentialsHandleA */
    int credentialsFreed = 0;    /* FreeCredentialsHandle calls */
    int contextsMade = 0;        /* new contexts from InitializeSecurityContextA */
    int contextsDeleted = 0;     /* DeleteSecurityContext calls */
    int tokensProduced = 0;      /* output blocks handed to the library */
    int tokensFreed = 0;         /* FreeContextBuffer calls with one of them */
};

/* Rewrites module's imports of AcquireCredentialsHandleA,
 * InitializeSecurityContextA, FreeContextBuffer, DeleteSecurityContext and
 * FreeCredentialsHandle with the wrappers, in mode. True when the first two
 * were found. Calling it again only changes the mode. */
bool InstallSspiBridge(HMODULE module, SspiBridgeMode mode);

/* Puts the original functions back into the module's import table. */
void RemoveSspiBridge(HMODULE module);

/* While set, AcquireCredentialsHandleA for this package answers
 * SEC_E_SECPKG_NOT_FOUND without asking the package (recorded as such).
 * Empty: no refusal. */
void RefuseSspiPackage(const std::string& package);

/* The calls and counts since the last take. */
std::vector<SspiCall> TakeSspiCalls();
SspiReleases TakeSspiReleases();

/* InstallSspiBridge, then, when it succeeded, forgets what earlier cases
 * left behind: the refusal, the recorded calls and the counts. */
bool InstallFreshSspiBridge(HMODULE module, SspiBridgeMode mode);

#endif
