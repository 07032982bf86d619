/* The PAC name-service seam for fuzzing: a fixed table instead of the
 * system's resolver, so that scripts from the fuzzer ask no name server and
 * every run of an input answers the same. */
#include <stdio.h>
#include <string.h>

#include "Common/NameLookup.h"

namespace {

struct KnownName {
    const char* name;
    unsigned char address[4];
};

const KnownName KNOWN_NAMES[] = {
    {"localhost", {127, 0, 0, 1}},
    {"fuzzhost", {127, 0, 0, 7}},
    {"proxy.lan", {127, 0, 0, 2}},
    {"www.example.lan", {127, 1, 2, 3}},
};

const char LOCAL_NAME[] = "fuzzhost";

} // namespace

int LookUpNameIPv4(const char* name, uint32_t* address)
{
    for (const KnownName& known : KNOWN_NAMES) {
        if (strcmp(name, known.name) == 0) {
            memcpy(address, known.address, 4);
            return 1;
        }
    }
    return 0;
}

int GetLocalHostName(char* name, uint32_t size)
{
    if (size < sizeof LOCAL_NAME)
        return 0;
    memcpy(name, LOCAL_NAME, sizeof LOCAL_NAME);
    return 1;
}

void FormatIPv4(uint32_t address, char out[IPV4_TEXT_SIZE])
{
    unsigned char bytes[4];
    memcpy(bytes, &address, 4);
    snprintf(out, IPV4_TEXT_SIZE, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}
