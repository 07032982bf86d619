// The PAC helper functions, each called from a small script. Names that must
// not resolve are refused by the resolver itself (UNRESOLVABLE_HOST), so
// nothing here needs a name server.
#include <gtest/gtest.h>

#include "TestNames.h"

#include <string>

#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacFunctions.h"
#include "PacRun.h"

namespace {

TEST(PacFunctions, DnsDomainIs)
{
    // The test is for a plain ending, without regard to case and without a label boundary:
    // 'xdept1.lan' ends in 'dept1.lan' and passes. 'dept1.lan' is one character shorter than
    // '.dept1.lan' and fails, and an empty ending fits any host.
    const PacValueCase cases[] = {
        {"dnsDomainIs('host1.Dept1.LAN', '.dept1.lan')", "boolean=true"},
        {"dnsDomainIs('dept1.lan', '.dept1.lan')", "boolean=false"},
        {"dnsDomainIs('xdept1.lan', 'dept1.lan')", "boolean=true"},
        {"dnsDomainIs('host1.dept2.lan', '.dept1.lan')", "boolean=false"},
        {"dnsDomainIs('host1', '')", "boolean=true"},
        {"dnsDomainIs('', 'a')", "boolean=false"},
        // Missing arguments become the text undefined.
        {"dnsDomainIs('undefined')", "boolean=true"},
    };
    ExpectPacValues(cases);
}

TEST(PacFunctions, ShExpMatch)
{
    const PacValueCase cases[] = {
        {"shExpMatch('file1.txt', 'file?.txt')", "boolean=true"},
        {"shExpMatch('file1.txt', 'file*.txt')", "boolean=true"},
        {"shExpMatch('host1.dept1.lan', '*.dept1.lan')", "boolean=true"},
        {"shExpMatch('host1.dept1.lan.other', '*.dept1.lan')", "boolean=false"},
        {"shExpMatch('http://a.example/x?y=1', 'http://*.example/*')", "boolean=true"},
        {"shExpMatch('axb', 'a.b')", "boolean=false"},
        {"shExpMatch('HOST', 'host')", "boolean=false"},
        {"shExpMatch('anything', '')", "boolean=false"},
        {"shExpMatch('', '')", "boolean=true"},
        {"shExpMatch(new Array(5000).join('a'), '*a*a*a*a*a*a*a*a*a*b')", "boolean=false"},
        // The pattern is converted; the text must be a string already.
        {"shExpMatch('5', 5)", "boolean=true"},
        {"shExpMatch(5, '5')", "SyntaxError"},
    };
    ExpectPacValues(cases);
}

// Every character but '.', '*' and '?' keeps its meaning to the regular
// expression browsers make of the pattern, anchored at both ends.
TEST(PacFunctions, ShExpMatchAsBrowsersRegularExpression)
{
    const PacValueCase cases[] = {
        // Groups and alternatives: '^' binds to the first, '$' to the last.
        {"shExpMatch('x.abcdomain.com', '(*.abcdomain.com|abcdomain.com)')", "boolean=true"},
        {"shExpMatch('abcdomain.com', '(*.abcdomain.com|abcdomain.com)')", "boolean=true"},
        {"shExpMatch('xabcdomain.com', '(*.abcdomain.com|abcdomain.com)')", "boolean=false"},
        {"shExpMatch('abcdomain.com.x', '(*.abcdomain.com|abcdomain.com)')", "boolean=false"},
        {"shExpMatch('axx', 'a|b')", "boolean=true"},
        {"shExpMatch('xxb', 'a|b')", "boolean=true"},
        {"shExpMatch('c', 'a|b')", "boolean=false"},
        // Classes, counts and repetitions.
        {"shExpMatch('b', '[ab]')", "boolean=true"},
        {"shExpMatch('[a]', '[a]')", "boolean=false"},
        {"shExpMatch('host7.lan', 'host[0-9].lan')", "boolean=true"},
        {"shExpMatch('aaa', 'a{3}')", "boolean=true"},
        {"shExpMatch('aa', 'a{3}')", "boolean=false"},
        {"shExpMatch('aab', 'a+b')", "boolean=true"},
        {"shExpMatch('a+b', 'a+b')", "boolean=false"},
        // Anchors written in the pattern are anchors again.
        {"shExpMatch('ab', '^ab$')", "boolean=true"},
        {"shExpMatch('^ab$', '^ab$')", "boolean=false"},
        // A backslash escapes what follows it, the converted '.' included:
        // 'a\\.b' is 'a', a backslash, any character and 'b'.
        {"shExpMatch('a1', 'a\\\\d')", "boolean=true"},
        {"shExpMatch('a\\\\xb', 'a\\\\.b')", "boolean=true"},
        {"shExpMatch('a.b', 'a\\\\.b')", "boolean=false"},
        // A backslash at the end escapes the '$' the conversion puts behind it.
        {"shExpMatch('a$', 'a\\\\')", "boolean=true"},
        {"shExpMatch('a', 'a\\\\')", "boolean=false"},
        // '*' and '?' take characters, not bytes, and no line end.
        {"shExpMatch('\\u00e9', '?')", "boolean=true"},
        {"shExpMatch('\\u00e9t\\u00e9.lan', '*.lan')", "boolean=true"},
        {"shExpMatch('a\\nb', 'a*b')", "boolean=false"},
        {"shExpMatch('a\\rb', 'a?b')", "boolean=false"},
        // A pattern that is no regular expression throws, as the engine does.
        {"shExpMatch('a(b', 'a(b')", "SyntaxError"},
        {"shExpMatch('a', '[')", "SyntaxError"},
        // A catastrophic one ends at the deadline.
        {"shExpMatch(new Array(60).join('a'), '(a+)+b')", "RangeError"},
        // What a script does to the globals changes nothing.
        {"(RegExp = function () { return /x/; }, shExpMatch('ab', '(a)b'))", "boolean=true"},
        {"(RegExp.prototype.test = function () { return false; }, shExpMatch('ab', '(a)b'))",
         "boolean=true"},
    };
    ExpectPacValues(cases);
}

TEST(PacFunctions, IsInNet)
{
    const PacValueCase cases[] = {
        {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", "boolean=true"},
        // The pattern is masked too.
        {"isInNet('10.1.2.3', '10.1.0.0', '255.0.0.0')", "boolean=true"},
        {"isInNet('10.1.2.3', '10.2.0.0', '255.255.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.1.2.3', '255.255.255.255')", "boolean=true"},
        {"isInNet('10.1.2.4', '10.1.2.3', '255.255.255.255')", "boolean=false"},
        {"isInNet('255.255.255.255', '255.255.255.255', '255.255.255.255')", "boolean=true"},
        {"isInNet('192.168.7.9', '0.0.0.0', '0.0.0.0')", "boolean=true"},
        // Names are resolved, whatever they start with; unknown ones are in no network.
        {"isInNet('localhost', '127.0.0.0', '255.0.0.0')", "boolean=true"},
        {"isInNet('" UNRESOLVABLE_HOST "', '0.0.0.0', '0.0.0.0')", "boolean=false"},
        {"isInNet('1" UNRESOLVABLE_HOST "', '0.0.0.0', '0.0.0.0')", "boolean=false"},
        {"isInNet('\\u00e9t\\u00e9" UNRESOLVABLE_HOST "', '0.0.0.0', '0.0.0.0')", "boolean=false"},
        {"isInNet('local\\u0000host', '127.0.0.0', '255.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.999', '0.0.0.0', '0.0.0.0')", "boolean=false"},
        // A network or mask that is no dotted address is no network, as in
        // browsers: a typo'd octet makes the rule false and the script goes on.
        {"isInNet('10.100.1.2', '10.100.265.0', '255.255.255.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.256', '0.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.999')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0', '255.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', ' 10.0.0.0', '255.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.0', 'bogus')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.0', '0x0ff.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.0')", "boolean=false"},
        // A zero byte is part of the text, which is then no address.
        {"isInNet('10.1.2.3', '10.0.0.0\\u0000x', '255.0.0.0')", "boolean=false"},
        {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0\\u0000')", "boolean=false"},
        {"isInNet('10.1.2.3\\u0000', '10.0.0.0', '255.0.0.0')", "boolean=false"},
        // Other values are converted to text first.
        {"isInNet({ toString: function () { return '10.1.2.3'; } }, '10.0.0.0', '255.0.0.0')",
         "boolean=true"},
    };
    ExpectPacValues(cases);
}

// A failed look-up gives null, whose type in JavaScript is object, hence "object=null";
// isResolvable turns the same outcome into false. A name with a zero character must fail as a
// whole and not be shortened or joined into another name.
TEST(PacFunctions, NameLookups)
{
    const PacValueCase cases[] = {
        {"dnsResolve('localhost')", "string=127.0.0.1"},
        {"dnsResolve('10.20.30.40')", "string=10.20.30.40"},
        {"dnsResolve('" UNRESOLVABLE_HOST "')", "object=null"},
        {"dnsResolve('local\\u0000host')", "object=null"},
        {"isResolvable('localhost')", "boolean=true"},
        {"isResolvable('" UNRESOLVABLE_HOST "')", "boolean=false"},
    };
    ExpectPacValues(cases);
}

// The address depends on the computer, so only its dotted shape is checked.
TEST(PacFunctions, OwnAddress)
{
    // GTEST_SKIP leaves the test at once, before a script could start the look-up.
    if (!OwnNameIsInHostsFile())
        GTEST_SKIP()
            << "this computer's name is not in the hosts file: a look-up would ask a name server";
    const PacValueCase cases[] = {
        {"/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress())", "boolean=true"},
        {"typeof myIpAddress('ignored')", "string=string"},
    };
    ExpectPacValues(cases);
}

TEST(PacFunctions, HostNameShapes)
{
    const PacValueCase cases[] = {
        {"isPlainHostName('host1')", "boolean=true"},
        {"isPlainHostName('host1.dept1.lan')", "boolean=false"},
        {"isPlainHostName('')", "boolean=true"},
        // An IPv6 address needs no dot and is still no plain host name.
        {"isPlainHostName('::1')", "boolean=false"},
        {"isPlainHostName('fe80::1')", "boolean=false"},
        {"isPlainHostName('foopy::1')", "boolean=true"},
        {"isPlainHostName('[::1]')", "boolean=true"},
        {"isPlainHostName('::1\\u0000')", "boolean=true"},
        {"localHostOrDomainIs('host1', 'host1.dept1.lan')", "boolean=true"},
        {"localHostOrDomainIs('host1.dept1.lan', 'host1.dept1.lan')", "boolean=true"},
        {"localHostOrDomainIs('host1.dept2.lan', 'host1.dept1.lan')", "boolean=false"},
        {"localHostOrDomainIs('HOST1', 'host1.dept1.lan')", "boolean=false"},
        {"localHostOrDomainIs('host', 'host1.dept1.lan')", "boolean=false"},
        {"localHostOrDomainIs('host1', 'host1')", "boolean=true"},
        {"dnsDomainLevels('host1.dept1.lan')", "number=2"},
        {"dnsDomainLevels('host1')", "number=0"},
        {"dnsDomainLevels('')", "number=0"},
    };
    ExpectPacValues(cases);
}

// The number 1.5 becomes the text "1.5", which has one dot. An error thrown during conversion
// reaches the script with its own type.
TEST(PacFunctions, ArgumentsAreConvertedToText)
{
    const PacValueCase cases[] = {
        {"dnsDomainLevels(1.5)", "number=1"},
        {"isPlainHostName({ toString: function () { return 'a.b'; } })", "boolean=false"},
        {"dnsDomainIs({ toString: function () { throw new TypeError('no'); } }, 'x')", "TypeError"},
    };
    ExpectPacValues(cases);
}

// What each helper answers when called without its arguments. Where the
// browsers' helpers give null or false, so do these; the helpers that take
// a text and read no address see the text "undefined".
TEST(PacFunctions, MissingArguments)
{
    const PacValueCase cases[] = {
        {"dnsDomainIs()", "boolean=true"},
        {"shExpMatch()", "SyntaxError"},
        {"isInNet()", "boolean=false"},
        {"dnsResolve()", "object=null"},
        {"isPlainHostName()", "boolean=true"},
        {"localHostOrDomainIs()", "boolean=true"},
        {"isResolvable()", "boolean=false"},
        {"dnsDomainLevels()", "number=0"},
        {"weekdayRange()", "boolean=false"},
        {"dateRange()", "boolean=false"},
        {"timeRange()", "boolean=false"},
        {"dnsResolveEx()", "string="},
        {"isResolvableEx()", "boolean=false"},
        {"isInNetEx()", "object=null"},
        {"isInNetEx('127.0.0.1')", "object=null"},
        {"isInNetEx(undefined, '127.0.0.0/8')", "object=null"},
        {"sortIpAddressList()", "object=null"},
        {"convert_addr()", "number=0"},
    };
    ExpectPacValues(cases);
}

// typeof on an undeclared name gives "undefined" instead of throwing, so absent names can be
// tested too. The digits 223011211 are the declared argument counts in the order listed: two for
// dnsDomainIs, two for shExpMatch, three for isInNet, none for myIpAddress and so on. A script can
// read these lengths, so they are part of what it sees.
TEST(PacFunctions, OnlyTheHelperFunctionsAreThere)
{
    const PacValueCase cases[] = {
        {"typeof dnsDomainIs + typeof isInNet + typeof myIpAddress",
         "string=functionfunctionfunction"},
        {"[dnsDomainIs.length, shExpMatch.length, isInNet.length, myIpAddress.length, "
         "dnsResolve.length,"
         " isPlainHostName.length, localHostOrDomainIs.length, isResolvable.length,"
         " dnsDomainLevels.length].join('')",
         "string=223011211"},
        {"typeof weekdayRange + typeof dateRange + typeof timeRange + typeof dnsResolveEx + "
         "typeof myIpAddressEx + typeof isResolvableEx + typeof isInNetEx + "
         "typeof sortIpAddressList + typeof getClientVersion + typeof convert_addr",
         "string=functionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunction"},
        {"typeof alertOnce + typeof FindProxyForURLEx + typeof dnsResolveAll",
         "string=undefinedundefinedundefined"},
    };
    ExpectPacValues(cases);
}

// Accepts exactly four decimal parts of one to three digits, each at most 255, with nothing before
// or after. A leading zero does not mean octal: 010 is ten. 0003 has a fitting value but one digit
// too many.
TEST(PacFunctions, ReadDottedAddressIsStrict)
{
    struct AddressCase {
        const char* text;
        int read;
        uint8_t bytes[4];
    } cases[] = {
        {"10.1.2.3", 1, {10, 1, 2, 3}},
        {"0.0.0.0", 1, {0, 0, 0, 0}},
        {"255.255.255.255", 1, {255, 255, 255, 255}},
        {"010.1.2.3", 1, {10, 1, 2, 3}},
        {"10.1.2", 0, {}},
        {"10.1.2.3.4", 0, {}},
        {"10.1.2.256", 0, {}},
        {"10.1.2.0003", 0, {}},
        {"10..2.3", 0, {}},
        {"10.1.2.3 ", 0, {}},
        {"-1.1.2.3", 0, {}},
        {"0x0a.1.2.3", 0, {}},
        {"", 0, {}},
        {"localhost", 0, {}},
    };
    for (const AddressCase& c : cases) {
        uint32_t address = 0;
        ASSERT_EQ(c.read, ReadDottedAddress(c.text, &address)) << c.text;
        if (c.read) {
            // Comparing bytes fixes the order in memory, first part first, whatever the
            // processor's byte order. The address is looked at only after a successful read.
            EXPECT_EQ(0, memcmp(&address, c.bytes, 4)) << c.text;
        }
    }
}

} // namespace
