// The IPv6-aware helpers and convert_addr. Names are localhost (the hosts
// file), literal addresses, and UNRESOLVABLE_HOST, which the resolver
// refuses without asking any name server.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <chrono>
#include <string>

#include "Common/JSInterpreter/PacAddressFunctions.h"
#include "Common/NameLookup.h"
#include "PacRun.h"

namespace {

TEST(PacAddress, ReadIpAddress)
{
    struct Case {
        const char* text;
        bool valid;
        const char* shown; // the text form of what was read
    } cases[] = {
        {"10.1.2.3", true, "10.1.2.3"},
        {"::1", true, "::1"},
        {"::", true, "::"},
        {"2001:db8::5", true, "2001:db8::5"},
        {"2001:DB8:0:0:0:0:0:5", true, "2001:db8::5"},
        {"1:2:3:4:5:6:7:8", true, "1:2:3:4:5:6:7:8"},
        {"fe80::", true, "fe80::"},
        {"::ffff:10.1.2.3", true, "::ffff:10.1.2.3"},
        {"1:2:3:4:5:6:1.2.3.4", true, "1:2:3:4:5:6:102:304"},
        {"", false, ""},
        {"1.2.3", false, ""},
        {"1.2.3.256", false, ""},
        {":1", false, ""},
        {"1:", false, ""},
        {":::", false, ""},
        {"1::2::3", false, ""},
        {"1:2:3:4:5:6:7:8:9", false, ""},
        {"1:2:3:4:5:6:7", false, ""},
        {"::1:2:3:4:5:6:7:8", false, ""},
        {"12345::", false, ""},
        {"g::", false, ""},
        {"fe80::1%eth0", false, ""},
        {"::1.2.3", false, ""},
        {"1.2.3.4::", false, ""},
    };
    for (const Case& c : cases) {
        IpAddress address;
        // ASSERT rather than EXPECT: if a text that should be valid is refused, the address must
        // not be formatted below.
        ASSERT_EQ(c.valid, ReadIpAddress(c.text, &address) == 1) << c.text;
        if (!c.valid)
            continue;
        char text[IPV6_TEXT_SIZE];
        if (address.family == IP_FAMILY_V4) {
            uint32_t v4 = 0;
            // Copies the four bytes in their stored order, with no swap, and avoids reading them
            // through a uint32_t pointer, which could break alignment or aliasing rules.
            memcpy(&v4, address.bytes, 4);
            FormatIPv4(v4, text);
        } else {
            FormatIPv6(address.bytes, text);
        }
        EXPECT_STREQ(c.shown, text) << c.text;
    }
}

TEST(PacAddress, ResolveAndTestEx)
{
    const PacValueCase cases[] = {
        {"dnsResolveEx('10.1.2.3')", "string=10.1.2.3"},
        {"dnsResolveEx('2001:DB8::5')", "string=2001:db8::5"},
        {"dnsResolveEx('" UNRESOLVABLE_HOST "')", "string="},
        {"dnsResolveEx('')", "string="},
        {"dnsResolveEx('local\\0host')", "string="},
        {"dnsResolveEx('localhost').split(';').indexOf('127.0.0.1') >= 0", "boolean=true"},
        {"isResolvableEx('localhost')", "boolean=true"},
        {"isResolvableEx('::1')", "boolean=true"},
        {"isResolvableEx('" UNRESOLVABLE_HOST "')", "boolean=false"},
        {"typeof myIpAddressEx()", "string=string"},
        {"getClientVersion()", "string=1.0"},
    };
    ExpectPacValues(cases);
}

// The look-up says how many addresses there are even when they do not all
// fit, which is how the helpers come to see every address of a name.
TEST(PacAddress, LookUpCountsWhatDidNotFit)
{
    IpAddress one;
    const uint32_t all = LookUpNameAll("localhost", nullptr, 0);
    EXPECT_GE(all, 1u);
    EXPECT_EQ(all, LookUpNameAll("localhost", &one, 1));
    EXPECT_EQ(1u, LookUpNameAll("10.1.2.3", nullptr, 0));
    EXPECT_EQ(0u, LookUpNameAll(UNRESOLVABLE_HOST, nullptr, 0));
}

TEST(PacAddress, IsInNetEx)
{
    const PacValueCase cases[] = {
        {"isInNetEx('10.1.2.3', '10.0.0.0/8')", "boolean=true"},
        {"isInNetEx('10.1.2.3', '10.1.2.3/32')", "boolean=true"},
        {"isInNetEx('10.1.2.3', '10.1.2.2/31')", "boolean=true"},
        {"isInNetEx('10.1.2.3', '10.1.2.4/31')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '11.0.0.0/8')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '0.0.0.0/0')", "boolean=true"},
        {"isInNetEx('172.20.0.1', '172.16.0.0/12')", "boolean=true"},
        {"isInNetEx('172.32.0.1', '172.16.0.0/12')", "boolean=false"},
        {"isInNetEx('2001:db8::5', '2001:db8::/32')", "boolean=true"},
        {"isInNetEx('2001:db9::5', '2001:db8::/32')", "boolean=false"},
        {"isInNetEx('2001:db8:8000::1', '2001:db8:8000::/33')", "boolean=true"},
        {"isInNetEx('2001:db8:7fff::1', '2001:db8:8000::/33')", "boolean=false"},
        {"isInNetEx('::1', '::1/128')", "boolean=true"},
        {"isInNetEx('::1', '::/0')", "boolean=true"},
        {"isInNetEx('localhost', '127.0.0.0/8')", "boolean=true"},
        // An IPv4 address against an IPv6 prefix, and the reverse, compare
        // in the IPv4-mapped IPv6 form, as in browsers.
        {"isInNetEx('10.1.2.3', '::/0')", "boolean=true"},
        {"isInNetEx('127.0.0.1', '::ffff:127.0.0.1/128')", "boolean=true"},
        {"isInNetEx('10.1.2.3', '::ffff:10.0.0.0/104')", "boolean=true"},
        {"isInNetEx('11.1.2.3', '::ffff:10.0.0.0/104')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '::10.1.2.3/128')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '2001:db8::/32')", "boolean=false"},
        {"isInNetEx('::ffff:10.1.2.3', '10.0.0.0/8')", "boolean=true"},
        {"isInNetEx('::ffff:127.0.0.1', '127.0.0.1/32')", "boolean=true"},
        {"isInNetEx('::ffff:11.1.2.3', '10.0.0.0/8')", "boolean=false"},
        {"isInNetEx('::1', '0.0.0.0/0')", "boolean=false"},
        {"isInNetEx('2001:db8::a01:203', '10.1.2.3/32')", "boolean=false"},
        // Invalid prefixes and hosts that have no address give false.
        {"isInNetEx('10.1.2.3', '10.0.0.0')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '10.0.0.0/33')", "boolean=false"},
        {"isInNetEx('::1', '::/129')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '10.0.0.0/')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '10.0.0.0/-8')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '10.0.0/8')", "boolean=false"},
        {"isInNetEx('10.1.2.3', '/8')", "boolean=false"},
        {"isInNetEx('" UNRESOLVABLE_HOST "', '0.0.0.0/0')", "boolean=false"},
        // A zero byte is part of the text, which is then no address or prefix.
        {"isInNetEx('127.0.0.1', '127.0.0.1/8\\u0000x')", "boolean=false"},
        {"isInNetEx('127.0.0.1', '127.0.0.1\\u0000/8')", "boolean=false"},
        {"isInNetEx('127.0.0.1\\u0000x', '127.0.0.1/8')", "boolean=false"},
        // Other values are converted to text first.
        {"isInNetEx(null, '0.0.0.0/0')", "boolean=false"},
        {"isInNetEx({ toString: function () { return '10.1.2.3'; } }, '10.0.0.0/8')",
         "boolean=true"},
    };
    ExpectPacValues(cases);
}

TEST(PacAddress, SortIpAddressList)
{
    const PacValueCase cases[] = {
        {"sortIpAddressList('10.2.3.9;2001:db8::1;10.2.3.1;::1;3ffe::5efe:172.30.252.251')",
         "string=::1|2001:db8::1|3ffe::5efe:172.30.252.251|10.2.3.1|10.2.3.9"},
        // Ascending by address, not by text.
        {"sortIpAddressList('10.0.0.10;10.0.0.9;9.255.255.255')",
         "string=9.255.255.255|10.0.0.9|10.0.0.10"},
        {"sortIpAddressList('fe80::1;2001:DB8::1')", "string=2001:DB8::1|fe80::1"},
        {"sortIpAddressList('1.2.3.4')", "string=1.2.3.4"},
        {"sortIpAddressList('1.2.3.4;1.2.3.4')", "string=1.2.3.4|1.2.3.4"},
        // Blanks, tabs and the empty elements they leave are left out, as in browsers.
        {"sortIpAddressList(';127.0.0.1;')", "string=127.0.0.1"},
        {"sortIpAddressList('1.2.3.4;')", "string=1.2.3.4"},
        {"sortIpAddressList('5.6.7.8; 1.2.3.4')", "string=1.2.3.4|5.6.7.8"},
        {"sortIpAddressList(' 5.6.7.8 ;\\t::1;;1.2 .3.4 ')", "string=::1|1.2.3.4|5.6.7.8"},
        // Anything that is no list of addresses.
        {"sortIpAddressList('')", "boolean=false"},
        {"sortIpAddressList(';')", "boolean=false"},
        {"sortIpAddressList(' ; \\t; ')", "boolean=false"},
        {"sortIpAddressList('1.2.3.4;localhost')", "boolean=false"},
        {"sortIpAddressList('1.2.3.4;\\n5.6.7.8')", "boolean=false"},
        {"sortIpAddressList('1.2.3.4\\u0000;5.6.7.8')", "boolean=false"},
        {"sortIpAddressList('5.6.7.8;1.2.3.4\\u0000x')", "boolean=false"},
    };
    ExpectPacValues(cases);
}

TEST(PacAddress, LongListIsSortedOrEndsAtTheDeadline)
{
    // 20000 addresses in descending order come back ascending: under the
    // sanitizers on a busy machine that takes longer than the quick bound.
    const PacLimits roomy = {10000, 64 * 1024 * 1024};
    const std::string sorted =
        "(function() { var a = []; for (var i = 19999; i >= 0; i--) a.push('10.' + (i >> 8 & "
        "255) + '.' + (i & 255) + '.1'); var s = sortIpAddressList(a.join(';')).split(';');"
        "return s.length + ':' + s[0] + ':' + s[19999]; })()";
    EXPECT_EQ("string=20000:10.0.0.1:10.78.31.1", PacValue(sorted, roomy));

    // A list as long as the heap allows is read and sorted within the
    // deadline, or gives up on it, and does not hang.
    const std::string script =
        "function FindProxyForURL(url, host) { var s = '1.2.3.4;::1;'; while (s.length < 2e6) "
        "s += s; sortIpAddressList(s + '1.1.1.1'); return 'DIRECT'; }";
    const PacLimits limits = {300, 64 * 1024 * 1024};
    const auto start = std::chrono::steady_clock::now();
    PacOutcome out = RunPacWithin(limits, script);
    const auto took = std::chrono::steady_clock::now() - start;
    // Whether the script finished or was stopped is left open, as that depends on the machine's
    // speed. Only the elapsed time is checked, and the output is printed if it is too long.
    EXPECT_LT(took, std::chrono::seconds(5)) << out.output;
}

TEST(PacAddress, ConvertAddr)
{
    const PacValueCase cases[] = {
        {"convert_addr('10.1.2.3')", "number=167838211"},
        {"convert_addr('0.0.0.0')", "number=0"},
        {"convert_addr('127.0.0.1')", "number=2130706433"},
        // Signed, as scripts compute it with '|'.
        {"convert_addr('192.168.1.1')", "number=-1062731519"},
        {"convert_addr('255.255.255.255')", "number=-1"},
        {"(convert_addr('192.168.1.77') & 0xffffff00) == (convert_addr('192.168.1.0') & "
         "0xffffff00)",
         "boolean=true"},
        // Each part keeps its low 8 bits; missing or unreadable parts are 0.
        {"convert_addr('256.1.2.3')", "number=66051"},
        {"convert_addr('1.2')", "number=16908288"},
        {"convert_addr('a.b.c.d')", "number=0"},
        {"convert_addr('')", "number=0"},
        {"convert_addr('1.2.3.4.5')", "number=16909060"},
        {"convert_addr(' 1.0x10.3.4')", "number=17826564"},
    };
    ExpectPacValues(cases);
}

} // namespace
