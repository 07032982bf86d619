/*
 * The SSPI step of a handshake scheme: credentials of the calling thread's
 * user, one InitializeSecurityContextA per attempt, the package's tokens
 * given back wiped, and the handles released when the scheme ends.
 */
#include "http/SecurityStep.h"

#include "http/ExchangeHandlesWin.h"
#include "http/ExchangeState.h"

int AcquireSchemeCredentials(const OrvistoBase&, const char* package, ExchangeState* state)
{
    ExchangeHandles* handles = state->handles;
    // The live check comes before the tried check: from its second round on, a handshake's scheme
    // is already marked as tried, yet must go on with the credentials it holds.
    if (IsSecurityHandleLive(&handles->credentials))
        return 1;
    if (state->triedSchemes & state->currentScheme)
        return 0;
    // The cast is needed because the ANSI prototype takes a non-const string; the package name is
    // only read. Null authentication data selects the calling thread's user.
    SECURITY_STATUS status = AcquireCredentialsHandleA(
        nullptr, const_cast<char*>(package), SECPKG_CRED_BOTH, nullptr, nullptr, nullptr, nullptr,
        &handles->credentials, &handles->credentialsExpiry);
    if (status != SEC_E_OK) {
        /* Keep the handle's "none" value whatever the package left in it. */
        MarkSecurityHandleEmpty(&handles->credentials);
        return 0;
    }
    return 1;
}

int StepSecurityContext(const OrvistoBase&, ExchangeState* state, const ByteBuffer* input,
                        ByteBuffer* output)
{
    output->length = 0;
    output->data = nullptr;

    ExchangeHandles* handles = state->handles;
    // Read before the call, which writes to this same handle: the failure branch must know whether
    // a context existed earlier.
    const int continuing = IsSecurityHandleLive(&handles->securityContext);
    SecBuffer inToken = {input ? input->length : 0, SECBUFFER_TOKEN, input ? input->data : nullptr};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 1, &inToken};
    SecBuffer outToken = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outToken};

    // The first round passes neither context nor input, even if the caller gave a token; later
    // rounds pass both. ISC_REQ_ALLOCATE_MEMORY makes the package allocate the output token, hence
    // the null buffer in outToken.
    SECURITY_STATUS status = InitializeSecurityContextA(
        &handles->credentials, continuing ? &handles->securityContext : nullptr,
        state->servicePrincipalName, ISC_REQ_ALLOCATE_MEMORY, 0, SECURITY_NATIVE_DREP,
        continuing ? &inDesc : nullptr, 0, &handles->securityContext, &outDesc,
        &handles->contextAttributes, &handles->contextExpiry);
    // Only errors are negative. SEC_I_CONTINUE_NEEDED is positive, so it passes as success and its
    // token is handed out. A context that existed before a failed round stays live until
    // ResetSecurityState.
    if (status < 0) {
        if (outToken.pvBuffer)
            FreeContextBuffer(outToken.pvBuffer);
        if (!continuing) {
            /* No context was made: keep the handle's "none" value. */
            MarkSecurityHandleEmpty(&handles->securityContext);
        }
        return 0;
    }
    output->length = outToken.cbBuffer;
    output->data = static_cast<unsigned char*>(outToken.pvBuffer);
    return 1;
}

void FreeSecurityToken(ByteBuffer* token)
{
    if (token->data) {
        // Wiped while the block is still owned; SecureZeroMemory is not optimized away as a plain
        // memset before a free may be.
        SecureZeroMemory(token->data, token->length);
        FreeContextBuffer(token->data);
    }
    token->length = 0;
    token->data = nullptr;
}

void ResetSecurityState(ExchangeState* state)
{
    if (!state)
        return;
    ExchangeHandles* handles = state->handles;
    // The context goes before the credentials it was made from. Marking each handle empty makes a
    // second reset harmless.
    if (IsSecurityHandleLive(&handles->securityContext)) {
        DeleteSecurityContext(&handles->securityContext);
        MarkSecurityHandleEmpty(&handles->securityContext);
    }
    if (IsSecurityHandleLive(&handles->credentials)) {
        FreeCredentialsHandle(&handles->credentials);
        MarkSecurityHandleEmpty(&handles->credentials);
    }
}
