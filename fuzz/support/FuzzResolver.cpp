/* The PAC name-service seam for fuzzing: a fixed table instead of the
 * system's resolver, so that scripts from the fuzzer ask no name server and
 * every run of an input answers the same. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include "Common/NameLookup.h"

namespace {

struct KnownName {
    const char* name;
    unsigned char address[4];
};

/* Names with an IPv6 address beside their IPv4 one, for the helpers that
 * give every address. */
struct KnownDualName {
    const char* name;
    unsigned char address6[16];
    unsigned char address4[4];
};

const KnownName KNOWN_NAMES[] = {
    {"localhost", {127, 0, 0, 1}},
    {"fuzzhost", {127, 0, 0, 7}},
    {"proxy.lan", {127, 0, 0, 2}},
    {"www.example.lan", {127, 1, 2, 3}},
};

const KnownDualName KNOWN_DUAL_NAMES[] = {
    {"fuzzhost", {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, {127, 0, 0, 7}},
    {"dual.example.lan",
     {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05},
     {127, 1, 2, 5}},
};

const char LOCAL_NAME[] = "fuzzhost";

/* Names with more addresses than the helpers keep on the stack, so that the
 * fuzzer reaches the road that asks again with room for all of them. */
const char MANY_NAME[] = "many.example.lan";
const uint32_t MANY_ADDRESSES = 100;

/* Counts one more address, and stores it when it fits, as the system's
 * look-up does. */
uint32_t Add(IpAddress* out, uint32_t count, uint32_t capacity, IpFamily family,
             const unsigned char* bytes, size_t size)
{
    if (count < capacity) {
        memset(&out[count], 0, sizeof out[count]);
        out[count].family = family;
        memcpy(out[count].bytes, bytes, size);
    }
    return count + 1;
}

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

uint32_t LookUpNameAll(const char* name, IpAddress* out, uint32_t capacity)
{
    uint32_t count = 0;
    for (const KnownDualName& known : KNOWN_DUAL_NAMES) {
        if (strcmp(name, known.name) == 0) {
            count = Add(out, count, capacity, IP_FAMILY_V6, known.address6, 16);
            return Add(out, count, capacity, IP_FAMILY_V4, known.address4, 4);
        }
    }
    if (strcmp(name, MANY_NAME) == 0) {
        for (uint32_t i = 0; i < MANY_ADDRESSES; i++) {
            const unsigned char bytes[4] = {127, 3, 0, static_cast<unsigned char>(i)};
            count = Add(out, count, capacity, IP_FAMILY_V4, bytes, 4);
        }
        return count;
    }
    uint32_t address = 0;
    if (LookUpNameIPv4(name, &address))
        count =
            Add(out, count, capacity, IP_FAMILY_V4, reinterpret_cast<unsigned char*>(&address), 4);
    return count;
}

void FormatIPv6(const unsigned char bytes[16], char out[IPV6_TEXT_SIZE])
{
    /* The system's own text form, as the product writes it: the fuzzer's
     * scripts must see the texts the product gives them. */
    struct in6_addr in6;
    memcpy(&in6, bytes, 16);
    if (!inet_ntop(AF_INET6, &in6, out, IPV6_TEXT_SIZE))
        strcpy(out, "::");
}
