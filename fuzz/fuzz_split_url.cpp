/*
 * Arbitrary URLs through SplitUrl. What it gives must put the URL back
 * together (scheme prefix, host field, the slashes it skipped, path), never
 * reach beyond the part buffers, and asking for one part only must agree with
 * asking for both.
 */
#include <stdint.h>
#include <string.h>

#include <string>

#include "FuzzCheck.h"
#include "proxy/SplitUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    /* Zero-terminated at its first zero byte, in a block of exactly that size. */
    const size_t length = strnlen(reinterpret_cast<const char*>(input), size);
    char* url = static_cast<char*>(malloc(length + 1));
    FUZZ_CHECK(url);
    memcpy(url, input, length);
    url[length] = 0;
    char* host = static_cast<char*>(malloc(URL_PART_SIZE));
    char* path = static_cast<char*>(malloc(URL_PART_SIZE));
    FUZZ_CHECK(host && path);
    memset(host, 'x', URL_PART_SIZE);
    memset(path, 'x', URL_PART_SIZE);

    const int both = SplitUrl(url, host, path);
    const size_t hostLength = strnlen(host, URL_PART_SIZE);
    const size_t pathLength = strnlen(path, URL_PART_SIZE);
    FUZZ_CHECK(hostLength < URL_PART_SIZE && pathLength < URL_PART_SIZE);
    if (both) {
        const int prefix = UrlSchemePrefixLength(url);
        FUZZ_CHECK(prefix == 0 || prefix == 7 || prefix == 8);
        FUZZ_CHECK(!memchr(host, '/', hostLength) && (pathLength == 0 || path[0] != '/'));
        const std::string whole(url);
        FUZZ_CHECK(whole.compare(size_t(prefix), hostLength, host) == 0);
        FUZZ_CHECK(whole.find_first_not_of('/', size_t(prefix) + hostLength) ==
                   (pathLength ? length - pathLength : std::string::npos));
        FUZZ_CHECK(whole.compare(length - pathLength, pathLength, path) == 0);
    } else {
        FUZZ_CHECK(hostLength == 0 && pathLength == 0);
    }

    char* alone = static_cast<char*>(malloc(URL_PART_SIZE));
    FUZZ_CHECK(alone);
    const int hostOnly = SplitUrl(url, alone, nullptr);
    if (both)
        FUZZ_CHECK(hostOnly && strcmp(alone, host) == 0);
    const int pathOnly = SplitUrl(url, nullptr, alone);
    if (both)
        FUZZ_CHECK(pathOnly && strcmp(alone, path) == 0);
    /* A URL the two one-part calls accept is one whose parts both fit. */
    if (hostOnly && pathOnly)
        FUZZ_CHECK(both);
    free(alone);
    free(host);
    free(path);
    free(url);
    return 0;
}
