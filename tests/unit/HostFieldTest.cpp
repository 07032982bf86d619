// Host fields as the exchange and the TCP transport read them, IPv6
// literals in brackets included, and the addresses a connection tries for a
// host text.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "Common/HostField.h"
#include "Common/NameLookup.h"

namespace {

const HostFieldVerdict OK = HOST_FIELD_OK;
const HostFieldVerdict BROKEN = HOST_FIELD_BROKEN;
const HostFieldVerdict TOO_LONG = HOST_FIELD_TOO_LONG;

TEST(HostField, SplitsNamesLiteralsAndPorts)
{
    // These two names sit on either side of the limit: HOST_PART_MAX characters are still OK, one
    // more is TOO_LONG. They must outlive the table, because a row keeps the pointer that
    // longestName.c_str() returns.
    const std::string longName(HOST_PART_MAX + 1, 'h');
    const std::string longestName(HOST_PART_MAX, 'h');
    struct {
        std::string text;
        HostFieldForm form;
        HostFieldVerdict verdict;
        const char* host;
        bool bracketed;
        int32_t port; // -1: none
    } cases[] = {
        {"ca1.example", HOST_FIELD_WITH_PORT, OK, "ca1.example", false, -1},
        {"ca1.example:8080", HOST_FIELD_WITH_PORT, OK, "ca1.example", false, 8080},
        {"name:", HOST_FIELD_WITH_PORT, OK, "name", false, 0},
        {"name:80x", HOST_FIELD_WITH_PORT, OK, "name", false, 80},
        {"", HOST_FIELD_WITH_PORT, OK, "", false, -1},
        // A bare IPv6 address is cut at its first ':' as any host field is.
        {"::1", HOST_FIELD_WITH_PORT, OK, "", false, 0},
        {"[::1]", HOST_FIELD_WITH_PORT, OK, "::1", true, -1},
        {"[2001:db8::1]:8080", HOST_FIELD_WITH_PORT, OK, "2001:db8::1", true, 8080},
        {"[::ffff:127.0.0.1]:3128", HOST_FIELD_WITH_PORT, OK, "::ffff:127.0.0.1", true, 3128},
        {"[::1]:", HOST_FIELD_WITH_PORT, OK, "::1", true, 0},
        {longestName + ":1", HOST_FIELD_WITH_PORT, OK, longestName.c_str(), false, 1},
        {longName + ":1", HOST_FIELD_WITH_PORT, TOO_LONG, "", false, -1},
        // Broken literals.
        {"[::1", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[::1:8080", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[fe80::1%25eth0]:80", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[fe80::1%1]", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[::1]x", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[::1]]:80", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[]", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[127.0.0.1]", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[name]:80", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        {"[" + std::string(46, ':') + "]", HOST_FIELD_WITH_PORT, BROKEN, "", false, -1},
        // The TCP host: no port, a bare IPv6 address is the host.
        {"::1", HOST_FIELD_HOST_ONLY, OK, "::1", false, -1},
        {"[::1]", HOST_FIELD_HOST_ONLY, OK, "::1", true, -1},
        {"name:80", HOST_FIELD_HOST_ONLY, OK, "name:80", false, -1},
        {"[::1]:80", HOST_FIELD_HOST_ONLY, BROKEN, "", false, -1},
        {"[::1", HOST_FIELD_HOST_ONLY, BROKEN, "", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (c.form == HOST_FIELD_HOST_ONLY ? " (TCP)" : ""));
        HostField field;
        EXPECT_EQ(c.verdict, SplitHostField(c.text.c_str(), c.form, &field));
        if (c.form == HOST_FIELD_WITH_PORT) {
            // HostFieldIsBroken judges a field that may carry a port, so it is compared with the
            // split for that form only. "[::1]:80" shows why: it is broken as a TCP host but a
            // good field with a port. A name that is too long does not count as broken.
            EXPECT_EQ(c.verdict == BROKEN, HostFieldIsBroken(c.text.data(), c.text.size()));
        }
        if (c.verdict != OK)
            continue;
        EXPECT_STREQ(c.host, field.host);
        EXPECT_EQ(c.bracketed, field.bracketed);
        // hasPort tells whether a ':' followed the host, not whether digits did: "name:" has a
        // port, and it is 0. Reading the number stops at the first character that is no digit, so
        // "name:80x" gives 80.
        EXPECT_EQ(c.port >= 0, field.hasPort);
        if (c.port >= 0) {
            EXPECT_EQ(c.port, field.port);
        }
    }
}

// FindHostName returns the length of the name and stores where it starts, which is 1 for a good
// literal because the bracket is left out. A broken literal is treated like a plain name and cut
// at its first ':', so "[::1" gives "[" and start 0.
TEST(HostField, NamesTheHostOfAField)
{
    struct {
        const char* field;
        const char* name;
        bool broken;
    } cases[] = {
        {"host:8080", "host", false},
        {"host", "host", false},
        {"[2001:db8::1]:8080", "2001:db8::1", false},
        {"[::1]", "::1", false},
        {"[::1", "[", true},
        {"[fe80::1%1]:80", "[fe80", true},
    };
    for (const auto& c : cases) {
        // Differs from both possible starts, 0 and 1, so a call that does not store one is
        // noticed.
        size_t start = 99;
        const size_t length = FindHostName(c.field, &start);
        EXPECT_EQ(c.name, std::string(c.field + start, length)) << c.field;
        EXPECT_EQ(c.broken, HostFieldIsBroken(c.field, strlen(c.field))) << c.field;
    }
}

std::string Text(const IpAddress& address)
{
    char text[IPV6_TEXT_SIZE];
    if (address.family == IP_FAMILY_V6) {
        FormatIPv6(address.bytes, text);
        return "[" + std::string(text) + "]";
    }
    uint32_t v4;
    memcpy(&v4, address.bytes, 4);
    FormatIPv4(v4, text);
    return text;
}

// Only texts that need no name server: addresses, and the empty text.
TEST(HostField, AddressTextsGiveThemselvesAlone)
{
    struct {
        const char* host;
        EmptyHost empty;
        const char* first; // "": none
    } cases[] = {
        {"127.0.0.1", EMPTY_HOST_REFUSED, "127.0.0.1"},
        {"127.1", EMPTY_HOST_REFUSED, "127.0.0.1"},
        {"255.255.255.255", EMPTY_HOST_REFUSED, "255.255.255.255"},
        {"::1", EMPTY_HOST_REFUSED, "[::1]"},
        {"2001:db8::5", EMPTY_HOST_LOOKED_UP, "[2001:db8::5]"},
        {"::ffff:10.1.2.3", EMPTY_HOST_REFUSED, "[::ffff:10.1.2.3]"},
        {"", EMPTY_HOST_REFUSED, ""},
    };
    for (const auto& c : cases) {
        // There is room for four, so the count of 1 below shows that an address text yields no
        // second entry, rather than that the array was full.
        IpAddress addresses[4];
        const uint32_t count = ResolveHostAll(c.host, c.empty, addresses, 4);
        if (!c.first[0]) {
            EXPECT_EQ(0u, count) << c.host;
            continue;
        }
        ASSERT_EQ(1u, count) << c.host;
        EXPECT_EQ(c.first, Text(addresses[0])) << c.host;
    }
    // With a capacity of 0 the count is 0 even for a good address, since it tells how many were
    // stored.
    IpAddress none[1];
    EXPECT_EQ(0u, ResolveHostAll("::1", EMPTY_HOST_REFUSED, none, 0));
    // A zone names an interface of this computer: no address text.
    EXPECT_EQ(0, ReadIPv6Text("fe80::1%1", none));
    // Brackets belong to the host field, and SplitHostField takes them off; the address reader
    // refuses them.
    EXPECT_EQ(0, ReadIPv6Text("[::1]", none));
}

} // namespace
