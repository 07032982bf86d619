/* The per-proxy-entry connection and authentication record. Platform-free:
 * what only Windows can hold (the SSPI handles, the kept connection) sits in
 * its ExchangeHandles, which the platform defines. */
#ifndef ORVISTO_EXCHANGESTATE_H
#define ORVISTO_EXCHANGESTATE_H

#include <stdint.h>

#include "http/Schemes.h"

class OrvistoBase;
struct ExchangeHandles;

/* Text fields hold at most 256 characters and their zero. */
enum { EXCHANGE_TEXT_SIZE = 257 };

struct ExchangeState {
    uint32_t allowedSchemes;
    uint32_t triedSchemes;
    int32_t schemeIndex;    /* 0..8; 8: no scheme left */
    uint32_t currentScheme; /* 1 << schemeIndex while an attempt runs, else 0 */
    char servicePrincipalName[EXCHANGE_TEXT_SIZE];
    char proxyUser[EXCHANGE_TEXT_SIZE];
    char proxyPassword[EXCHANGE_TEXT_SIZE];
    ExchangeHandles* handles; /* owned: credentials, context, kept connection */
};

/* 1 when every text a record for this entry would take fits its field: the
 * host name without any ":port" (the service principal name carries no
 * port), the user and the password. The one check of these limits;
 * CreateExchangeState refuses what it refuses. */
int ExchangeTextsFit(int proxyInUse, const char* proxyHost, int userGiven, const char* user,
                     const char* password);

/*
 * Creates a record for one proxy entry (proxyInUse) or the direct entry.
 * The service principal name is "HTTP/" and the proxy's host name without any
 * ":port". Returns 1 and *out, or 0 (nothing stored) when memory runs out or a
 * text does not fit its field. Release the record with ReleaseExchangeState.
 */
int CreateExchangeState(const OrvistoBase& connector, int proxyInUse, const char* proxyHost,
                        int userGiven, const char* user, const char* password, ExchangeState** out);

/* Closes the kept connection, deletes the context, frees the credentials,
 * clears currentScheme; the scheme masks and texts stay. A null record is
 * allowed. */
void ResetExchangeState(const OrvistoBase& connector, ExchangeState* state);

/* Reset, wipe the credentials, free. A null record is allowed. */
void ReleaseExchangeState(const OrvistoBase& connector, ExchangeState* state);

#endif
