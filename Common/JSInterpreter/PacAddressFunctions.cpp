/*
 * The IPv6-aware PAC helpers, with the answers of Windows' own resolver:
 * every address of a name, IPv6 and IPv4, in one ';'-separated text (empty
 * when there is none), prefixes written "address/bits", and a sort of such
 * lists. Only the script sees IPv6: the connections stay IPv4.
 *
 * Like the other natives they never throw for a name that cannot be found
 * or a text that is no address: those give "" or false, and a missing list
 * or prefix gives null, as in browsers. A long list to sort gives up on the
 * evaluation's deadline as the script's own code does.
 * No C++ object with a destructor lives across a call that can throw.
 */
#include "Common/JSInterpreter/PacAddressFunctions.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacArguments.h"
#include "Common/JSInterpreter/PacSandbox.h"

namespace {

/* Addresses of a name kept on the C stack: more than most names have. A
 * name with more has them all in a block of the engine's heap. */
const uint32_t ADDRESSES_ON_STACK = 16;
/* A text and its ';' or zero. */
const size_t ADDRESS_TEXT_ROOM = IPV6_TEXT_SIZE;
const char CLIENT_VERSION[] = "1.0";

/* One group of 1 to 4 hex digits at *at; moves *at past it. */
int ReadHexGroup(const char** at, unsigned* value)
{
    int digits = 0;
    *value = 0;
    while (digits < 5 && AsciiHexValue(**at) >= 0) {
        *value = *value * 16 + static_cast<unsigned>(AsciiHexValue(**at));
        (*at)++;
        digits++;
    }
    return digits >= 1 && digits <= 4;
}

/* The rest of the text is a dotted IPv4 tail: a '.' and no ':' in it. */
int IsDottedTail(const char* at)
{
    return strchr(at, '.') && !strchr(at, ':');
}

/* Reads the groups of an IPv6 text; gap is where "::" stood (-1: nowhere). */
int ReadGroups(const char* text, unsigned groups[8], int* count, int* gap)
{
    const char* at = text;
    *count = 0;
    *gap = -1;
    if (at[0] == ':') {
        if (at[1] != ':')
            return 0;
        *gap = 0;
        at += 2;
    }
    while (*at) {
        if (*count >= 8)
            return 0;
        if (*count <= 6 && IsDottedTail(at)) {
            uint32_t v4 = 0;
            if (!ReadDottedAddress(at, &v4))
                return 0;
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&v4);
            groups[(*count)++] = static_cast<unsigned>(b[0] << 8 | b[1]);
            groups[(*count)++] = static_cast<unsigned>(b[2] << 8 | b[3]);
            return 1;
        }
        if (!ReadHexGroup(&at, &groups[*count]))
            return 0;
        (*count)++;
        if (*at == 0)
            break;
        if (*at++ != ':' || *at == 0)
            return 0; /* a stray byte or a single ':' at the end */
        if (*at == ':') {
            if (*gap >= 0)
                return 0;
            *gap = *count;
            at++;
        }
    }
    return 1;
}

int ReadIPv6(const char* text, unsigned char bytes[16])
{
    unsigned groups[8];
    int count = 0, gap = -1;
    if (!ReadGroups(text, groups, &count, &gap))
        return 0;
    if (gap < 0 ? count != 8 : count > 7)
        return 0;
    unsigned whole[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int before = gap < 0 ? count : gap;
    for (int i = 0; i < before; i++)
        whole[i] = groups[i];
    for (int i = before; i < count; i++)
        whole[8 - (count - i)] = groups[i];
    for (int i = 0; i < 8; i++) {
        bytes[2 * i] = static_cast<unsigned char>(whole[i] >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(whole[i] & 0xFF);
    }
    return 1;
}

/* Text form of address into out; its length. */
size_t FormatAddress(const IpAddress& address, char out[ADDRESS_TEXT_ROOM])
{
    if (address.family == IP_FAMILY_V6) {
        FormatIPv6(address.bytes, out);
    } else {
        uint32_t v4 = 0;
        memcpy(&v4, address.bytes, 4);
        FormatIPv4(v4, out);
    }
    return strlen(out);
}

/* Every address the service has for name, the first ones in first, and
 * when there are more than ADDRESSES_ON_STACK, all of them in a buffer
 * pushed on the value stack: the heap's cap bounds how many a name may
 * have. *found says where they are; their count. */
uint32_t LookUpEvery(duk_context* ctx, const char* name, IpAddress first[ADDRESSES_ON_STACK],
                     const IpAddress** found)
{
    *found = first;
    const uint32_t count = LookUpNameAll(name, first, ADDRESSES_ON_STACK);
    if (count <= ADDRESSES_ON_STACK)
        return count;
    IpAddress* all = static_cast<IpAddress*>(duk_push_fixed_buffer(ctx, count * sizeof *all));
    const uint32_t again = LookUpNameAll(name, all, count);
    *found = all;
    return again < count ? again : count;
}

/* The addresses of name: itself when it is an address text, else what the
 * name service has (see LookUpEvery). 0 for none, and for a null name (one
 * with a zero byte, or none given). */
uint32_t AddressesOf(duk_context* ctx, const char* name, IpAddress first[ADDRESSES_ON_STACK],
                     const IpAddress** found)
{
    *found = first;
    if (!name)
        return 0;
    if (ReadIpAddress(name, &first[0]))
        return 1;
    return LookUpEvery(ctx, name, first, found);
}

/* Pushes the addresses as one text, ';' between them; "" for none. */
void PushAddressList(duk_context* ctx, const IpAddress* addresses, uint32_t count)
{
    char* text = static_cast<char*>(duk_push_fixed_buffer(ctx, count * ADDRESS_TEXT_ROOM + 1));
    size_t used = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (i)
            text[used++] = ';';
        used += FormatAddress(addresses[i], text + used);
    }
    duk_push_lstring(ctx, text, used);
}

/* dnsResolveEx(host): every address of host, "" when none. */
duk_ret_t DnsResolveEx(duk_context* ctx)
{
    IpAddress first[ADDRESSES_ON_STACK];
    const IpAddress* addresses = nullptr;
    const uint32_t count = AddressesOf(ctx, ReadNameArgument(ctx, -1), first, &addresses);
    PushAddressList(ctx, addresses, count);
    return 1;
}

/* myIpAddressEx(): every address of this computer, "" when none is known. */
duk_ret_t MyIpAddressEx(duk_context* ctx)
{
    char name[LOCAL_NAME_SIZE];
    IpAddress first[ADDRESSES_ON_STACK];
    const IpAddress* addresses = first;
    uint32_t count = 0;
    if (GetLocalHostName(name, sizeof name))
        count = LookUpEvery(ctx, name, first, &addresses);
    PushAddressList(ctx, addresses, count);
    return 1;
}

/* isResolvableEx(host): host has an address of either family. Only the
 * count is asked for: no room for the addresses, one look-up. */
duk_ret_t IsResolvableEx(duk_context* ctx)
{
    const char* name = ReadNameArgument(ctx, -1);
    IpAddress address;
    duk_push_boolean(ctx, name && (ReadIpAddress(name, &address) || LookUpNameAll(name, nullptr, 0) > 0));
    return 1;
}

/* Reads "address/bits": bits from 0 to the family's width, in decimal.
 * 0 for any other text and for null. */
int ReadPrefix(const char* text, IpAddress* prefix, unsigned* bits)
{
    const char* slash = text ? strrchr(text, '/') : nullptr;
    if (!slash || static_cast<size_t>(slash - text) >= ADDRESS_TEXT_ROOM)
        return 0;
    char address[ADDRESS_TEXT_ROOM];
    memcpy(address, text, static_cast<size_t>(slash - text));
    address[slash - text] = 0;
    if (!ReadIpAddress(address, prefix))
        return 0;
    const char* digits = slash + 1;
    size_t length = strlen(digits);
    if (length == 0 || length > 3 || strspn(digits, "0123456789") != length)
        return 0;
    *bits = 0;
    for (size_t i = 0; i < length; i++)
        *bits = *bits * 10 + static_cast<unsigned>(digits[i] - '0');
    return *bits <= (prefix->family == IP_FAMILY_V6 ? 128u : 32u);
}

/* The IPv4-mapped IPv6 form of an IPv4 address: ::ffff:a.b.c.d. */
IpAddress MappedIPv6(const IpAddress& v4)
{
    IpAddress mapped;
    memset(&mapped, 0, sizeof mapped);
    mapped.family = IP_FAMILY_V6;
    mapped.bytes[10] = 0xFF;
    mapped.bytes[11] = 0xFF;
    memcpy(mapped.bytes + 12, v4.bytes, 4);
    return mapped;
}

/* Whether the first bits of address and prefix are the same. An IPv4
 * address and an IPv6 prefix, or the reverse, are compared as browsers
 * compare them: the IPv4 side in its mapped IPv6 form, so that 10.1.2.3
 * lies in ::ffff:10.0.0.0/104 and ::ffff:10.1.2.3 in 10.0.0.0/8. */
int InPrefix(IpAddress address, IpAddress prefix, unsigned bits)
{
    if (address.family == IP_FAMILY_V4 && prefix.family == IP_FAMILY_V6) {
        address = MappedIPv6(address);
    } else if (address.family == IP_FAMILY_V6 && prefix.family == IP_FAMILY_V4) {
        prefix = MappedIPv6(prefix);
        bits += 96;
    }
    const unsigned whole = bits / 8;
    if (memcmp(address.bytes, prefix.bytes, whole) != 0)
        return 0;
    if (bits % 8 == 0)
        return 1;
    const unsigned mask = (0xFF00u >> (bits % 8)) & 0xFF;
    return (address.bytes[whole] & mask) == (prefix.bytes[whole] & mask);
}

/* isInNetEx(host, "prefix/bits"): an address of host lies in the prefix.
 * A prefix that cannot be read is no network: false, as for an unknown
 * host. Called with either argument missing it gives null, as in browsers. */
duk_ret_t IsInNetEx(duk_context* ctx)
{
    if (duk_is_undefined(ctx, -1) || duk_is_undefined(ctx, -2)) {
        duk_push_null(ctx);
        return 1;
    }
    IpAddress prefix;
    unsigned bits = 0;
    int inside = 0;
    /* The prefix first: an unreadable one needs no look-up. */
    if (ReadPrefix(ReadWholeText(ctx, -1), &prefix, &bits)) {
        IpAddress first[ADDRESSES_ON_STACK];
        const IpAddress* addresses = nullptr;
        const uint32_t count = AddressesOf(ctx, ReadNameArgument(ctx, -2), first, &addresses);
        for (uint32_t i = 0; i < count && !inside; i++)
            inside = InPrefix(addresses[i], prefix, bits);
    }
    duk_push_boolean(ctx, inside);
    return 1;
}

/* One element of a list to sort: its address and where its text is. */
struct SortItem {
    IpAddress address;
    size_t start;
    size_t length;
};

/* IPv6 before IPv4, then by address. */
int ComesBefore(const SortItem& a, const SortItem& b)
{
    if (a.address.family != b.address.family)
        return a.address.family == IP_FAMILY_V6;
    return memcmp(a.address.bytes, b.address.bytes, 16) < 0;
}

/* Whether the deadline has passed, work bytes having been handled since
 * the last question. */
int OutOfTime(duk_context* ctx, size_t work)
{
    return OrvistoPacTimeoutSpend(PacSandboxOf(ctx), work);
}

/* Reads the elements of list into items, leaving out the empty ones, and
 * gives their number in *count. 1, 0 for an element that is no address,
 * -1 when the deadline passed. */
int ReadSortItems(duk_context* ctx, const char* list, size_t length, SortItem* items, size_t* count)
{
    *count = 0;
    for (size_t start = 0; start <= length;) {
        const char* separator = static_cast<const char*>(memchr(list + start, ';', length - start));
        const size_t end = separator ? static_cast<size_t>(separator - list) : length;
        char text[ADDRESS_TEXT_ROOM];
        SortItem* item = &items[*count];
        if (end - start >= sizeof text)
            return 0;
        memcpy(text, list + start, end - start);
        text[end - start] = 0;
        if (end > start) {
            if (!ReadIpAddress(text, &item->address))
                return 0;
            item->start = start;
            item->length = end - start;
            (*count)++;
        }
        if (OutOfTime(ctx, sizeof *item + (end - start)))
            return -1;
        start = end + 1;
    }
    return 1;
}

/* A stable bottom-up merge sort from items into spare and back, pass by
 * pass; the result is in the array it returns. Null when the deadline passed. */
SortItem* SortItems(duk_context* ctx, SortItem* items, SortItem* spare, size_t count)
{
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t low = 0; low < count; low += 2 * width) {
            const size_t middle = low + width < count ? low + width : count;
            const size_t high = low + 2 * width < count ? low + 2 * width : count;
            size_t i = low, j = middle, out = low;
            while (i < middle && j < high)
                spare[out++] = ComesBefore(items[j], items[i]) ? items[j++] : items[i++];
            while (i < middle)
                spare[out++] = items[i++];
            while (j < high)
                spare[out++] = items[j++];
        }
        SortItem* swap = items;
        items = spare;
        spare = swap;
        if (OutOfTime(ctx, count * sizeof *items))
            return nullptr;
    }
    return items;
}

/* The text of list without its blanks and tabs, pushed on the value
 * stack as a buffer (one byte more, so that an empty one has an address);
 * its length. */
size_t PushWithoutBlanks(duk_context* ctx, const char* list, size_t length, char** out)
{
    *out = static_cast<char*>(duk_push_fixed_buffer(ctx, length + 1));
    size_t used = 0;
    for (size_t i = 0; i < length; i++)
        if (!IsBlank(list[i]))
            (*out)[used++] = list[i];
    return used;
}

/* sortIpAddressList(list): the ';'-separated addresses of list, IPv6 ones
 * first, each family in ascending order, each element's text as given. As
 * in browsers, blanks and tabs are left out and so are empty elements;
 * false when any element is no address or none is left, null when the
 * list is missing. */
duk_ret_t SortIpAddressList(duk_context* ctx)
{
    if (duk_is_undefined(ctx, 0)) {
        duk_push_null(ctx);
        return 1;
    }
    const char* whole = ReadWholeText(ctx, 0);
    if (!whole) {
        duk_push_false(ctx);
        return 1;
    }
    char* list = nullptr;
    const size_t length = PushWithoutBlanks(ctx, whole, strlen(whole), &list);
    size_t room = 1;
    for (size_t i = 0; i < length; i++)
        room += list[i] == ';';
    /* The engine's buffers come from the capped heap and go with it, even
     * when an error leaves this function early. */
    SortItem* items = static_cast<SortItem*>(duk_push_fixed_buffer(ctx, room * sizeof(SortItem)));
    SortItem* spare = static_cast<SortItem*>(duk_push_fixed_buffer(ctx, room * sizeof(SortItem)));
    size_t count = 0;
    const int read = ReadSortItems(ctx, list, length, items, &count);
    SortItem* sorted = read > 0 ? SortItems(ctx, items, spare, count) : nullptr;
    if (read < 0 || (read > 0 && !sorted))
        return duk_range_error(ctx, "%s", PAC_TIMEOUT_TEXT);
    if (read == 0 || count == 0) {
        duk_push_false(ctx);
        return 1;
    }
    char* text = static_cast<char*>(duk_push_fixed_buffer(ctx, length));
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        if (i)
            text[used++] = ';';
        memcpy(text + used, list + sorted[i].start, sorted[i].length);
        used += sorted[i].length;
    }
    duk_push_lstring(ctx, text, used);
    return 1;
}

/* getClientVersion(): the version of these helpers' interface. */
duk_ret_t GetClientVersion(duk_context* ctx)
{
    duk_push_string(ctx, CLIENT_VERSION);
    return 1;
}

/* convert_addr(ipchars): the four dotted parts as one 32-bit number, as
 * scripts written for browsers compute it: each part read as a script
 * number and cut to its low 8 bits (a missing or unreadable part is 0), the
 * result signed, so 192.168.1.1 gives a negative number. */
duk_ret_t ConvertAddr(duk_context* ctx)
{
    duk_size_t length = 0;
    const char* text = duk_to_lstring(ctx, 0, &length);
    uint32_t value = 0;
    size_t start = 0;
    for (int part = 0; part < 4; part++) {
        uint32_t byte = 0;
        if (start <= length) {
            const char* dot = static_cast<const char*>(memchr(text + start, '.', length - start));
            const size_t end = dot ? static_cast<size_t>(dot - text) : length;
            duk_push_lstring(ctx, text + start, end - start);
            byte = static_cast<uint32_t>(duk_to_int32(ctx, -1)) & 0xFF;
            duk_pop(ctx);
            start = end + 1;
        }
        value = value << 8 | byte;
    }
    duk_push_int(ctx, static_cast<duk_int_t>(static_cast<int32_t>(value)));
    return 1;
}

const PacNative PAC_ADDRESS_FUNCTIONS[] = {
    {"dnsResolveEx", DnsResolveEx, 1},
    {"myIpAddressEx", MyIpAddressEx, 0},
    {"isResolvableEx", IsResolvableEx, 1},
    {"isInNetEx", IsInNetEx, 2},
    {"sortIpAddressList", SortIpAddressList, 1},
    {"getClientVersion", GetClientVersion, 0},
    {"convert_addr", ConvertAddr, 1},
};

} // namespace

void InstallPacAddressFunctions(duk_context* ctx)
{
    InstallPacNatives(ctx, PAC_ADDRESS_FUNCTIONS,
                      sizeof PAC_ADDRESS_FUNCTIONS / sizeof PAC_ADDRESS_FUNCTIONS[0]);
}

int ReadIpAddress(const char* text, IpAddress* address)
{
    memset(address, 0, sizeof *address);
    if (!text)
        return 0;
    uint32_t v4 = 0;
    if (ReadDottedAddress(text, &v4)) {
        address->family = IP_FAMILY_V4;
        memcpy(address->bytes, &v4, 4);
        return 1;
    }
    address->family = IP_FAMILY_V6;
    return ReadIPv6(text, address->bytes);
}
