#include "Common/NameLookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string.h>

namespace {

/* inet_addr's failure value is also the address of this text. */
const char BROADCAST_TEXT[] = "255.255.255.255";

int ReadDottedIPv4(const char* text, uint32_t* address)
{
    const uint32_t numeric = inet_addr(text);
    if (numeric == INADDR_NONE && strcmp(text, BROADCAST_TEXT) != 0)
        return 0;
    *address = numeric;
    return 1;
}

/* The address of one getaddrinfo answer; 0 for a family we do not know. */
int TakeAddress(const struct addrinfo* info, IpAddress* address)
{
    memset(address, 0, sizeof *address);
    if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof(sockaddr_in)) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
        address->family = IP_FAMILY_V4;
        memcpy(address->bytes, &in->sin_addr, 4);
        return 1;
    }
    if (info->ai_family == AF_INET6 && info->ai_addrlen >= sizeof(sockaddr_in6)) {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(info->ai_addr);
        address->family = IP_FAMILY_V6;
        memcpy(address->bytes, &in6->sin6_addr, 16);
        return 1;
    }
    return 0;
}

/* Whether an answer before the one at holds address too. */
int AnsweredBefore(const struct addrinfo* answers, const struct addrinfo* at,
                   const IpAddress& address)
{
    for (const struct addrinfo* earlier = answers; earlier != at; earlier = earlier->ai_next) {
        IpAddress seen;
        if (TakeAddress(earlier, &seen) && seen.family == address.family &&
            memcmp(seen.bytes, address.bytes, 16) == 0)
            return 1;
    }
    return 0;
}

IpAddress IPv4Of(uint32_t numeric)
{
    IpAddress address;
    memset(&address, 0, sizeof address);
    address.family = IP_FAMILY_V4;
    memcpy(address.bytes, &numeric, 4);
    return address;
}

/* Takes the copy of out[0] out of out[1..count), if there is one. */
uint32_t DropRepeatOfFirst(IpAddress* out, uint32_t count)
{
    for (uint32_t i = 1; i < count; i++) {
        if (out[i].family == out[0].family && memcmp(out[i].bytes, out[0].bytes, 16) == 0) {
            memmove(&out[i], &out[i + 1], (count - i - 1) * sizeof out[0]);
            return count - 1;
        }
    }
    return count;
}

} // namespace

int ResolveHostIPv4(const char* host, EmptyHost empty, uint32_t* address)
{
    /* Before inet_addr, which some systems give "" as 0.0.0.0. */
    if (host[0] == '\0' && empty == EMPTY_HOST_REFUSED)
        return 0;
    return ReadDottedIPv4(host, address) || LookUpNameIPv4(host, address);
}

int LookUpNameIPv4(const char* name, uint32_t* address)
{
    const struct hostent* entry = gethostbyname(name);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return 0;
    memcpy(address, entry->h_addr_list[0], 4);
    return 1;
}

int GetLocalHostName(char* name, uint32_t size)
{
    /* Winsock takes the size as an int. */
    if (size == 0 || size > 0x7FFFFFFFu || gethostname(name, static_cast<int>(size)) != 0)
        return 0;
    name[size - 1] = 0; /* a name that was cut short comes without its zero */
    return name[0] != 0;
}

void FormatIPv4(uint32_t address, char out[IPV4_TEXT_SIZE])
{
    struct in_addr in;
    in.s_addr = address;
    /* inet_ntoa's text lives in a per-thread buffer until the next call. */
    const char* text = inet_ntoa(in);
    if (!text)
        text = "0.0.0.0";
    strncpy(out, text, IPV4_TEXT_SIZE - 1);
    out[IPV4_TEXT_SIZE - 1] = 0;
}

uint32_t LookUpNameAll(const char* name, IpAddress* out, uint32_t capacity)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; /* one answer per address, not one per socket type */
    struct addrinfo* answers = nullptr;
    if (name[0] == '\0' || getaddrinfo(name, nullptr, &hints, &answers) != 0)
        return 0;
    /* The answers that did not fit are counted too, each once, so that the
     * caller learns how much room they all need. */
    uint32_t count = 0;
    for (const struct addrinfo* at = answers; at; at = at->ai_next) {
        IpAddress address;
        if (!TakeAddress(at, &address) || AnsweredBefore(answers, at, address))
            continue;
        if (count < capacity)
            out[count] = address;
        count++;
    }
    freeaddrinfo(answers);
    return count;
}

void FormatIPv6(const unsigned char bytes[16], char out[IPV6_TEXT_SIZE])
{
    struct in6_addr in6;
    memcpy(&in6, bytes, 16);
    if (!inet_ntop(AF_INET6, &in6, out, IPV6_TEXT_SIZE))
        strcpy(out, "::");
}

int ReadIPv6Text(const char* text, IpAddress* address)
{
    struct in6_addr in6;
    if (inet_pton(AF_INET6, text, &in6) != 1)
        return 0;
    memset(address, 0, sizeof *address);
    address->family = IP_FAMILY_V6;
    memcpy(address->bytes, &in6, 16);
    return 1;
}

uint32_t ResolveHostAll(const char* host, EmptyHost empty, IpAddress* out, uint32_t capacity)
{
    if (capacity == 0 || (host[0] == '\0' && empty == EMPTY_HOST_REFUSED))
        return 0;
    uint32_t v4 = 0;
    if (ReadDottedIPv4(host, &v4)) {
        out[0] = IPv4Of(v4);
        return 1;
    }
    if (ReadIPv6Text(host, &out[0]))
        return 1;
    /* The first IPv4 address comes from the same call as it always did, so
     * that a name whose first address answers is reached exactly as before;
     * getaddrinfo may order the IPv4 addresses otherwise. */
    uint32_t count = 0;
    if (LookUpNameIPv4(host, &v4))
        out[count++] = IPv4Of(v4);
    if (host[0] == '\0' || count == capacity)
        return count;
    /* The look-up counts what did not fit as well; only what went counts. */
    uint32_t all = LookUpNameAll(host, out + count, capacity - count);
    if (all > capacity - count)
        all = capacity - count;
    return count ? DropRepeatOfFirst(out, count + all) : all;
}
