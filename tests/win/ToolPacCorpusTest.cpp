// The host tool's PAC tester on the IPv6-aware corpus script: names given
// with --resolve may have IPv6 and IPv4 addresses, --my-ip stands in for
// this computer's address in the helpers of both kinds, and -v shows the
// calls of the new helpers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "ToolRun.h"

namespace {

std::string CorpusScript(const char* name)
{
    const char* source = getenv("ORVISTO_SOURCE_DIR");
    return WindowsPath(std::string(source ? source : "") + "/tests/pac/agreement/" + name);
}

struct Case {
    std::vector<std::string> args; // after --pac ipv6.pac
    DWORD exitCode;
    const char* answer;   // standard output
    const char* onStderr; // found in standard error
};

TEST(ToolPacCorpus, IpV6AwareScript)
{
    const Case cases[] = {
        {{"--url", "http://dual.test/", "--resolve", "dual.test=2001:db8::7", "--resolve",
          "dual.test=10.1.1.1"},
         0,
         "PROXY doc-proxy.corp.lan:3128\n",
         ""},
        {{"--url", "http://carrier.test/", "--my-ip", "10.20.1.1", "--resolve",
          "carrier.test=100.64.5.5"},
         0,
         "PROXY carrier.corp.lan:3128\n",
         ""},
        {{"--url", "http://carrier.test/", "--my-ip", "10.30.1.1", "--resolve",
          "carrier.test=100.64.5.5"},
         0,
         "PROXY v6-proxy.corp.lan:3128; DIRECT\n",
         ""},
        {{"--url", "http://ula.test/", "--resolve", "ula.test=fd00::1:2"},
         0,
         "PROXY ula-proxy.corp.lan:3128\n",
         ""},
        {{"--url", "http://version.check/"}, 0, "PROXY v1.0.corp.lan:3128\n", ""},
        {{"--url", "http://dual.test/", "--resolve", "dual.test=2001:db8::7", "--resolve",
          "dual.test=10.1.1.1", "-v"},
         0,
         "PROXY doc-proxy.corp.lan:3128\n",
         "* dnsResolveEx(\"dual.test\") = \"2001:db8::7;10.1.1.1\"\n"},
        {{"--url", "http://a.test/", "--resolve", "a.test=2001:zz::1"},
         64,
         "",
         "is not NAME=ADDRESS with an IPv4 or IPv6 address"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"pac", "--pac", CorpusScript("ipv6.pac")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        const std::string where = c.args[1];
        EXPECT_EQ(c.exitCode, run.exitCode) << where << "\n" << run.err;
        EXPECT_EQ(c.answer, run.out) << where << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.onStderr)) << where << "\n" << run.err;
    }
}

} // namespace
