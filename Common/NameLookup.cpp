#include "Common/NameLookup.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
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
