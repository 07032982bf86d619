/*
 * The record that carries one proxy entry's connection and authentication
 * state from one exchange to the next.
 */
#include "http/ExchangeState.h"

#include <stdlib.h>
#include <string.h>

#include "Common/HostField.h"
#include "Common/TextOrEmpty.h"
#include "Common/Wipe.h"
#include "http/Transport.h"

namespace {

/* Kerberos service names carry no port: "HTTP/proxy1", never "HTTP/proxy1:8080". */
const char SERVICE_CLASS[] = "HTTP/";

/* The longest text a field takes, without its zero. */
const size_t TEXT_MAX = EXCHANGE_TEXT_SIZE - 1;

/* Length of the host name in a proxy host text: up to the first ':', or
 * inside the brackets of an IPv6 literal. */
size_t HostNameLength(const char* proxyHost)
{
    size_t start = 0;
    return FindHostName(proxyHost, &start);
}
} // namespace

int ExchangeTextsFit(int proxyInUse, const char* proxyHost, int userGiven, const char* user,
                     const char* password)
{
    if (!proxyInUse)
        return 1;
    if (HostNameLength(proxyHost) > TEXT_MAX - (sizeof SERVICE_CLASS - 1))
        return 0;
    if (!userGiven)
        return 1;
    return strlen(user) <= TEXT_MAX && strlen(password) <= TEXT_MAX;
}

/*
 * proxyInUse  non-zero when the request goes through the proxy proxyHost
 *             (a host name, possibly followed by ":port")
 * userGiven   non-zero when user and password are to be used for Basic
 * out         receives the new record
 *
 * Returns 1, or 0 with *out untouched when memory runs out or a text is
 * longer than its field.
 */
int CreateExchangeState(const OrvistoBase&, int proxyInUse, const char* proxyHost, int userGiven,
                        const char* user, const char* password, ExchangeState** out)
{
    proxyHost = TextOrEmpty(proxyHost);
    user = TextOrEmpty(user);
    password = TextOrEmpty(password);
    if (!ExchangeTextsFit(proxyInUse, proxyHost, userGiven, user, password))
        return 0;

    ExchangeState* state = static_cast<ExchangeState*>(calloc(1, sizeof(ExchangeState)));
    if (!state)
        return 0;
    state->handles = CreateExchangeHandles();
    if (!state->handles) {
        free(state);
        return 0;
    }

    if (proxyInUse) {
        state->allowedSchemes = SCHEME_NONE | SCHEME_BASIC | SCHEME_NEGOTIATE | SCHEME_NTLM;
        size_t hostStart = 0;
        const size_t hostLength = FindHostName(proxyHost, &hostStart);
        memcpy(state->servicePrincipalName, SERVICE_CLASS, sizeof SERVICE_CLASS - 1);
        memcpy(state->servicePrincipalName + sizeof SERVICE_CLASS - 1, proxyHost + hostStart,
               hostLength);
        if (userGiven) {
            /* The first request through the proxy already carries Basic. */
            state->allowedSchemes &= ~static_cast<uint32_t>(SCHEME_NONE);
            memcpy(state->proxyUser, user, strlen(user));
            memcpy(state->proxyPassword, password, strlen(password));
        } else {
            state->allowedSchemes &= ~static_cast<uint32_t>(SCHEME_BASIC);
        }
    } else {
        state->allowedSchemes = SCHEME_NONE;
    }

    *out = state;
    return 1;
}

void ResetExchangeState(const OrvistoBase&, ExchangeState* state)
{
    if (!state)
        return;
    CloseKeptConnection(state->handles);
    ResetSecurityState(state);
    state->currentScheme = 0;
}

void ReleaseExchangeState(const OrvistoBase& connector, ExchangeState* state)
{
    if (!state)
        return;
    ResetExchangeState(connector, state);
    ReleaseExchangeHandles(state->handles);
    /* The whole record: the user name and password, and nothing else worth
     * keeping. */
    WipeBytes(state, sizeof *state);
    free(state);
}
