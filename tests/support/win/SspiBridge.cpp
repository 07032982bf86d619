#include "SspiBridge.h"

#include <mutex>
#include <set>

#include "tools/hooks/ImportPatchWin.h"
#include "tools/hooks/WineSspiWin.h"

namespace {

const char SECUR32[] = "secur32.dll";

using AcquireFn = decltype(&AcquireCredentialsHandleA);
using InitializeFn = decltype(&InitializeSecurityContextA);
using FreeBufferFn = decltype(&FreeContextBuffer);
using DeleteContextFn = decltype(&DeleteSecurityContext);
using FreeCredentialsFn = decltype(&FreeCredentialsHandle);

std::mutex lock;
SspiBridgeMode mode = SSPI_RECORD_ONLY;
std::string refusedPackage;
std::vector<SspiCall> calls;
SspiReleases releases;
std::set<void*> producedTokens; /* handed to the library, not yet freed */
std::set<void*> bridgeBlocks;   /* of those, the blocks the bridge allocated */

AcquireFn originalAcquire = nullptr;
InitializeFn originalInitialize = nullptr;
FreeBufferFn originalFreeBuffer = nullptr;
DeleteContextFn originalDeleteContext = nullptr;
FreeCredentialsFn originalFreeCredentials = nullptr;

/* The handles SSPI_ENDLESS hands out; never passed to a real package. */
const ULONG_PTR ENDLESS_HANDLE = 0x0E0D1E55;
const unsigned long ENDLESS_TOKEN_LENGTH = 16;

bool IsEndlessHandle(const SecHandle* handle)
{
    return handle && handle->dwLower == ENDLESS_HANDLE && handle->dwUpper == ENDLESS_HANDLE;
}

SECURITY_STATUS SEC_ENTRY BridgeAcquire(SEC_CHAR* principal, SEC_CHAR* package,
                                        unsigned long credentialUse, void* logonId, void* authData,
                                        SEC_GET_KEY_FN keyFunction, void* keyArgument,
                                        PCredHandle credentials, PTimeStamp expiry)
{
    SspiCall call;
    call.function = "AcquireCredentialsHandleA";
    call.package = package ? package : "";
    call.credentialUse = credentialUse;
    call.principalGiven = principal != nullptr;
    call.authDataGiven = authData != nullptr;

    SspiBridgeMode current;
    bool refused;
    {
        std::lock_guard<std::mutex> guard(lock);
        current = mode;
        refused = !refusedPackage.empty() && call.package == refusedPackage;
    }
    const unsigned long use =
        current == SSPI_ADAPT_WINE ? WineCredentialUse(credentialUse) : credentialUse;
    if (refused) {
        call.status = SEC_E_SECPKG_NOT_FOUND;
    } else if (current == SSPI_ENDLESS) {
        credentials->dwLower = credentials->dwUpper = ENDLESS_HANDLE;
        call.status = SEC_E_OK;
    } else {
        call.status = originalAcquire(principal, package, use, logonId, authData, keyFunction,
                                      keyArgument, credentials, expiry);
    }

    std::lock_guard<std::mutex> guard(lock);
    if (call.status == SEC_E_OK)
        releases.credentialsAcquired++;
    calls.push_back(call);
    return call.status;
}

SECURITY_STATUS SEC_ENTRY BridgeInitialize(PCredHandle credentials, PCtxtHandle context,
                                           SEC_CHAR* target, unsigned long requirements,
                                           unsigned long reserved1, unsigned long representation,
                                           PSecBufferDesc input, unsigned long reserved2,
                                           PCtxtHandle newContext, PSecBufferDesc output,
                                           unsigned long* attributes, PTimeStamp expiry)
{
    SspiCall call;
    call.function = "InitializeSecurityContextA";
    call.target = target ? target : "";
    call.requirements = requirements;
    call.representation = representation;
    call.contextGiven = context != nullptr;
    call.inputGiven = input != nullptr;
    if (input && input->cBuffers > 0 && input->pBuffers)
        call.inputLength = input->pBuffers[0].cbBuffer;
    SecBuffer* out = (output && output->cBuffers > 0) ? output->pBuffers : nullptr;
    if (output)
        call.outputBuffers = output->cBuffers;
    if (out) {
        call.outputLengthGiven = out->cbBuffer;
        call.outputDataGiven = out->pvBuffer != nullptr;
    }

    SspiBridgeMode current;
    {
        std::lock_guard<std::mutex> guard(lock);
        current = mode;
    }
    void* block = nullptr;
    if (current == SSPI_ENDLESS) {
        block = out ? HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, ENDLESS_TOKEN_LENGTH) : nullptr;
        if (block) {
            out->pvBuffer = block;
            out->cbBuffer = ENDLESS_TOKEN_LENGTH;
        }
        newContext->dwLower = newContext->dwUpper = ENDLESS_HANDLE;
        call.status = block ? SEC_I_CONTINUE_NEEDED : SEC_E_INSUFFICIENT_MEMORY;
    } else {
        WineTokenRoom room = {requirements, nullptr, nullptr};
        if (current == SSPI_ADAPT_WINE)
            room = GiveTokenRoom(requirements, output);
        call.status = originalInitialize(credentials, context, target, room.requirements, reserved1,
                                         representation, input, reserved2, newContext, output,
                                         attributes, expiry);
        block = SettleTokenRoom(room, call.status);
    }

    std::lock_guard<std::mutex> guard(lock);
    if (call.status >= 0) {
        if (!context)
            releases.contextsMade++;
        if (out && out->pvBuffer) {
            call.outputLength = out->cbBuffer;
            releases.tokensProduced++;
            producedTokens.insert(out->pvBuffer);
            if (block)
                bridgeBlocks.insert(block);
        }
    }
    calls.push_back(call);
    return call.status;
}

SECURITY_STATUS SEC_ENTRY BridgeFreeBuffer(void* buffer)
{
    bool ours = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (producedTokens.erase(buffer))
            releases.tokensFreed++;
        ours = bridgeBlocks.erase(buffer) > 0;
    }
    if (ours)
        return HeapFree(GetProcessHeap(), 0, buffer) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
    return originalFreeBuffer(buffer);
}

SECURITY_STATUS SEC_ENTRY BridgeDeleteContext(PCtxtHandle context)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        releases.contextsDeleted++;
    }
    return IsEndlessHandle(context) ? SEC_E_OK : originalDeleteContext(context);
}

SECURITY_STATUS SEC_ENTRY BridgeFreeCredentials(PCredHandle credentials)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        releases.credentialsFreed++;
    }
    return IsEndlessHandle(credentials) ? SEC_E_OK : originalFreeCredentials(credentials);
}

/* Patches one import, keeping the first original seen. */
template <typename Fn> bool Patch(HMODULE module, const char* name, Fn wrapper, Fn* original)
{
    void* previous = nullptr;
    if (!PatchImport(module, SECUR32, name, reinterpret_cast<void*>(wrapper), &previous))
        return false;
    if (previous != reinterpret_cast<void*>(wrapper))
        *original = reinterpret_cast<Fn>(previous);
    return true;
}

template <typename Fn> void Unpatch(HMODULE module, const char* name, Fn original)
{
    if (original)
        PatchImport(module, SECUR32, name, reinterpret_cast<void*>(original), nullptr);
}

} // namespace

bool InstallSspiBridge(HMODULE module, SspiBridgeMode newMode)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        mode = newMode;
    }
    bool ok = Patch(module, "AcquireCredentialsHandleA", &BridgeAcquire, &originalAcquire);
    ok = Patch(module, "InitializeSecurityContextA", &BridgeInitialize, &originalInitialize) && ok;
    /* The releasing calls are recorded where the module imports them. */
    Patch(module, "FreeContextBuffer", &BridgeFreeBuffer, &originalFreeBuffer);
    Patch(module, "DeleteSecurityContext", &BridgeDeleteContext, &originalDeleteContext);
    Patch(module, "FreeCredentialsHandle", &BridgeFreeCredentials, &originalFreeCredentials);
    return ok;
}

void RemoveSspiBridge(HMODULE module)
{
    Unpatch(module, "AcquireCredentialsHandleA", originalAcquire);
    Unpatch(module, "InitializeSecurityContextA", originalInitialize);
    Unpatch(module, "FreeContextBuffer", originalFreeBuffer);
    Unpatch(module, "DeleteSecurityContext", originalDeleteContext);
    Unpatch(module, "FreeCredentialsHandle", originalFreeCredentials);
}

void RefuseSspiPackage(const std::string& package)
{
    std::lock_guard<std::mutex> guard(lock);
    refusedPackage = package;
}

std::vector<SspiCall> TakeSspiCalls()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<SspiCall> taken;
    taken.swap(calls);
    return taken;
}

SspiReleases TakeSspiReleases()
{
    std::lock_guard<std::mutex> guard(lock);
    SspiReleases taken = releases;
    releases = SspiReleases();
    return taken;
}

bool InstallFreshSspiBridge(HMODULE module, SspiBridgeMode mode)
{
    if (!InstallSspiBridge(module, mode))
        return false;
    RefuseSspiPackage("");
    TakeSspiCalls();
    TakeSspiReleases();
    return true;
}
