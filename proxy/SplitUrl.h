/* Cutting a URL into host field and path. Platform-free. */
#ifndef ORVISTO_SPLITURL_H
#define ORVISTO_SPLITURL_H

#include <stddef.h>

/* Host field and path buffers hold at most 271 characters and their zero. */
enum { URL_PART_SIZE = 272 };

/* Where the parts of a URL lie: the host field is the hostLength characters
 * from hostStart, the path runs from pathStart to the end. */
struct UrlParts {
    size_t hostStart;
    size_t hostLength;
    size_t pathStart;
};

/* The parts of url (not null): after an "http://" or "https://" prefix (any
 * case), the host field runs up to the next '/'; the path follows that '/'
 * and every '/' directly after it. Nothing is checked or refused here: that
 * is SplitUrl's part. */
UrlParts FindUrlParts(const char* url);

/*
 * Cuts url into its parts as FindUrlParts finds them. Either output may be
 * null, and only a part that is asked for is measured. Returns 1, or 0 (outputs emptied) when url is null, holds a CR
 * or LF (its parts go into request heads), its host field opens a bracket
 * it does not close as an IPv6 literal's ("[::1", a zone), or a part asked
 * for is longer than URL_PART_SIZE - 1 characters; nothing is written
 * beyond URL_PART_SIZE bytes.
 */
int SplitUrl(const char* url, char* hostOut, char* pathOut);

/* Length of an "http://" or "https://" prefix (any case) at the start, or 0. */
int UrlSchemePrefixLength(const char* url);

/* The host field without ":port" and without the brackets of an IPv6
 * literal into out (size bytes, cut to fit): the host name a PAC script's
 * FindProxyForURL gets, as browsers give it. */
void CopyHostName(const char* hostField, char* out, size_t size);

#endif
