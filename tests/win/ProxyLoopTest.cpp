// peers: pacroad
// The proxy loop against real peers: directly, through a given Squid, and
// through the proxies that PAC scripts served by nginx choose.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <optional>
#include <string>

#include "Common/ByteBuffer.h"
#include "Common/ErrorText.h"
#include "Common/Messages.h"
#include "DLL/OrvistoBase.h"
#include "OrvistoHost.h"
#include "PeerFiles.h"
#include "TestText.h"
#include "proxy/ProxyLoop.h"

namespace {

// Serves both as the default destination and, in SCRIPTS below, as the server of the scripts. The
// port is part of the host text, so HeadFor puts it into the request line and the Host line alike.
const char ORIGIN[] = "127.0.0.1:23220";
const char SCRIPTS[] = "http://127.0.0.1:23220/pac/";

/* A file the peers write. */
std::string RoadFile(const std::string& name)
{
    return PeerFile("pacroad", name);
}

/* What a peer recorded from now on. */
struct Recording {
    std::string path;
    // Must stay declared after path: members are initialised in order of declaration, and this one
    // reads the file that path names.
    size_t start;

    // Make it before the request is sent, since what the file already holds at this moment is left
    // out of Added().
    explicit Recording(const std::string& name)
        : path(RoadFile(name)), start(ReadWholeFile(path).size())
    {
    }

    std::string Added() const
    {
        std::string all = ReadWholeFile(path);
        // A file that has not grown gives an empty string; the test also keeps substr from
        // throwing if the file became shorter than start.
        return all.size() > start ? all.substr(start) : std::string();
    }
};

// Searches the whole log, not only what is new, so a test needs a path that no other request uses.
// The leading '/' and the " HTTP/1.1" behind it keep "given/1" from being found in "given/10".
bool OriginSaw(const std::string& path)
{
    return Contains(ReadWholeFile(RoadFile("origin.log")), "/" + path + " HTTP/1.1");
}

// Leaves out the empty line that ends a head; tests that compare with the bytes a proxy received
// append "\r\n" themselves.
std::string HeadFor(const std::string& host, const std::string& path)
{
    return "GET http://" + host + "/" + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
}

struct Outcome {
    int result;
    // Empty as well when no buffer was handed over, so the two cases look the same to a test.
    std::string body;
    std::string error;
};

// The defaults describe a direct request to ORIGIN; a test sets just the fields it is about.
struct Call {
    std::string host = ORIGIN;
    std::string path = "x";
    int useProxy = 0;
    // Optional, so that no address at all (a null pointer for the loop) stays distinct from an
    // empty one.
    std::optional<std::string> proxyAddress;
    const char* proxyPort = nullptr;
    int proxyAuth = 0;
    const char* proxyUser = nullptr;
    const char* proxyPassword = nullptr;
    bool errorText = true;
};

// Runs one request through SendViaProxies and turns its buffers into strings, so a test has
// nothing to free. The structures built here hold pointers into call and head, which both live
// until the loop has returned.
Outcome Send(const Call& call)
{
    std::string head = HeadFor(call.host, call.path);
    // Starts as an empty string, so copying it below is valid, and gives "", when nothing was
    // written.
    char error[ERROR_TEXT_CAPACITY] = "";
    ByteBuffer response = {0, nullptr};
    Outcome outcome;
    // The port "80" is passed even when the host text names its own. The direct test expects its
    // answer from port 23220, so the port in the host text has to win.
    const RoadRequest road = {call.host.c_str(), call.path.c_str(), "80", head.c_str(), nullptr};
    const ProxySettings proxy = {
        call.useProxy,  call.proxyAddress ? call.proxyAddress->c_str() : nullptr,
        call.proxyPort, call.proxyAuth,
        call.proxyUser, call.proxyPassword};
    const ErrorText errorText = {call.errorText ? error : nullptr,
                                 call.errorText ? static_cast<uint32_t>(sizeof error) : 0};
    outcome.result =
        SendViaProxies(LinkedConnector(), road, proxy, {&response, nullptr}, errorText);
    if (response.data)
        outcome.body.assign(reinterpret_cast<const char*>(response.data), response.length);
    // Comes after the body is copied, and runs whether the request succeeded or not.
    FreeByteBuffer(&response);
    outcome.error = error;
    return outcome;
}

// The separate port "1" is a decoy: SCRIPTS already names port 23220, and a loop that preferred
// the separate one would not reach the script.
Call ThroughScript(const std::string& script, const std::string& path)
{
    Call call;
    call.path = path;
    call.useProxy = 1;
    call.proxyAddress = std::string(SCRIPTS) + script;
    call.proxyPort = "1";
    return call;
}

} // namespace

TEST(ProxyLoop, WithoutProxyGoesStraightToTheDestination)
{
    Call call;
    call.path = "direct/plain";
    Outcome outcome = Send(call);
    ASSERT_EQ(RESULT_OK, outcome.result) << outcome.error;
    EXPECT_EQ("origin /direct/plain", outcome.body);
    EXPECT_EQ("", outcome.error);
    std::string log = ReadWholeFile(RoadFile("origin.log"));
    // The path is unique to this test, so the line found is this request's. The two "-" fields
    // stand where a request that came through Squid shows "1.1 " in the first.
    EXPECT_NE(std::string::npos, log.find("GET http://127.0.0.1:23220/direct/plain HTTP/1.1|-|-"))
        << "the absolute-form head arrives unchanged, with no proxy header: " << log;

    // The same call again with another port, where the connection is expected to fail. Only the
    // start of the message is compared.
    call.host = "127.0.0.1:23227";
    outcome = Send(call);
    EXPECT_EQ(RESULT_CONNECT_FAILED, outcome.result);
    EXPECT_TRUE(StartsWith(outcome.error, Lead(MSG_CONNECT))) << outcome.error;
}

TEST(ProxyLoop, GivenProxyIsReachedInEveryAddressForm)
{
    struct Case {
        const char* address;
        const char* port;
    } cases[] = {
        {"localhost:23221", "1"},          // the port inside the address wins
        {"127.0.0.1", "23221"},            // the separate port
        {"http://127.0.0.1:23221", "1"},   // a scheme prefix is dropped
        {"HTTPS://127.0.0.1:23221/", "1"}, // any case, trailing '/'
    };
    // Gives each row a path of its own, given/0 to given/3, so a log line left by one row cannot
    // satisfy the next.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Call call;
        call.path = "given/" + std::to_string(i++);
        call.useProxy = 1;
        call.proxyAddress = c.address;
        call.proxyPort = c.port;
        Outcome outcome = Send(call);
        ASSERT_EQ(RESULT_OK, outcome.result) << outcome.error;
        EXPECT_EQ("origin /" + call.path, outcome.body);
        std::string log = ReadWholeFile(RoadFile("origin.log"));
        EXPECT_NE(std::string::npos, log.find("GET /" + call.path + " HTTP/1.1|1.1 "))
            << "the request came through Squid: " << log;
    }
}

// A proxy that was reached settles the request, even if it answers 500 or closes the connection; a
// refused connection lets the loop go on to the next entry.
TEST(ProxyLoop, PacEntriesAreTriedUntilOneIsReached)
{
    struct Case {
        const char* script;
        int result;
        const char* peer;      // the peer that must have got the request
        const char* body;      // expected answer, empty when the request failed
        const char* errorLead; // the start of the message left, when it failed
    } cases[] = {
        {"chain_500.js", RESULT_FAILED, "failing.requests", "", MSG_BAD_STATUS},
        {"chain_close.js", RESULT_FAILED, "closing.requests", "", nullptr},
        {"chain_answer.js", RESULT_OK, "proxy-a.requests", "proxy-a", nullptr},
        {"refused_then_direct.js", RESULT_OK, "origin.log", nullptr, nullptr},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Call call = ThroughScript(c.script, "chain/" + std::to_string(i++));
        Recording peer(c.peer);
        Outcome outcome = Send(call);
        EXPECT_EQ(c.result, outcome.result) << outcome.error;
        std::string head = HeadFor(call.host, call.path);
        // A null body marks the row that ends at the origin itself, where the answer echoes the
        // path: the fourth row expects "origin /chain/3".
        if (c.body) {
            EXPECT_EQ(c.body, outcome.body);
            // Compared as a whole and not searched, so a second request to the same peer would
            // fail the test too.
            EXPECT_EQ(head + "\r\n", peer.Added()) << "the head reaches a proxy unchanged";
            EXPECT_FALSE(OriginSaw(call.path)) << "no entry after the one that answered";
        } else {
            EXPECT_EQ("origin /" + call.path, outcome.body);
            EXPECT_TRUE(OriginSaw(call.path));
        }
        if (c.result == RESULT_OK) {
            // Matters most for refused_then_direct.js: the message of the refused attempt must not
            // outlive the later success.
            EXPECT_EQ("", outcome.error);
        } else {
            EXPECT_NE("", outcome.error);
        }
        if (c.errorLead) {
            EXPECT_TRUE(StartsWith(outcome.error, Lead(c.errorLead))) << outcome.error;
        }
    }
}

TEST(ProxyLoop, CredentialsGoToProxiesOnly)
{
    struct Case {
        const char* script;
        const char* peer;
        const char* expected; // in what the peer recorded
    } cases[] = {
        // bob:right in base64, on the first attempt through the proxy.
        {"chain_answer.js", "proxy-a.requests", "\r\nProxy-Authorization: Basic Ym9iOnJpZ2h0\r\n"},
        // The direct entry after a refused proxy carries no proxy header.
        {"refused_then_direct.js", "origin.log", "/cred/1 HTTP/1.1|-|-"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The order of the rows counts: the second expects "/cred/1" in the log, which is the path
        // made from its index.
        Call call = ThroughScript(c.script, "cred/" + std::to_string(i++));
        call.proxyAuth = 1;
        call.proxyUser = "bob";
        call.proxyPassword = "right";
        Recording peer(c.peer);
        Outcome outcome = Send(call);
        EXPECT_EQ(RESULT_OK, outcome.result) << outcome.error;
        std::string recorded = peer.Added();
        EXPECT_NE(std::string::npos, recorded.find(c.expected)) << recorded;
    }
}

TEST(ProxyLoop, EveryProxyRefusingLeavesOnlyTheLastMessage)
{
    Call call = ThroughScript("all_refused.js", "refused/all");
    Outcome outcome = Send(call);
    EXPECT_EQ(RESULT_CONNECT_FAILED, outcome.result);
    EXPECT_TRUE(StartsWith(outcome.error, Lead(MSG_CONNECT))) << outcome.error;
    EXPECT_NE(std::string::npos, outcome.error.find(":23229)")) << outcome.error;
    // Adjacent literals join, so this looks for 23227, and the next check for 23228. With 23229
    // present and these two absent, the text of the last attempt has replaced the earlier ones and
    // not been added to them.
    EXPECT_EQ(std::string::npos, outcome.error.find("2322"
                                                    "7"))
        << outcome.error;
    EXPECT_EQ(std::string::npos, outcome.error.find("2322"
                                                    "8"))
        << outcome.error;
    EXPECT_FALSE(OriginSaw(call.path)) << "DIRECT was not in the answer";

    // The same request with a null error buffer of size 0 must end with the same result.
    call.errorText = false;
    EXPECT_EQ(RESULT_CONNECT_FAILED, Send(call).result);
}

TEST(ProxyLoop, ScriptFailuresEndTheRequest)
{
    struct Case {
        const char* address;
        int result;
        const char* errorLead;
        // An empty part is found at position 0 in any text, so the row that has one checks the
        // start of the message alone.
        const char* errorPart;
    } cases[] = {
        {"http://127.0.0.1:23220/pac/missing.js", RESULT_FAILED, MSG_BAD_STATUS, "404"},
        {"http://127.0.0.1:23228/pac/chain_answer.js", RESULT_CONNECT_FAILED, MSG_CONNECT,
         ":23228)"},
        {"http://127.0.0.1:23220/pac/no_entrypoint.js", RESULT_FAILED, MSG_PAC_FAILED, ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Call call;
        call.path = "script/" + std::to_string(i++);
        call.useProxy = 1;
        call.proxyAddress = c.address;
        call.proxyPort = "1";
        Outcome outcome = Send(call);
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_TRUE(StartsWith(outcome.error, Lead(c.errorLead))) << outcome.error;
        EXPECT_NE(std::string::npos, outcome.error.find(c.errorPart)) << outcome.error;
        EXPECT_EQ("", outcome.body);
        EXPECT_FALSE(OriginSaw(call.path)) << "nothing is tried after a failed script";
    }
    // The loop above compares only the start of a message; this one must match to the last
    // character.
    Call call = ThroughScript("no_entrypoint.js", "script/exact");
    EXPECT_EQ(MSG_PAC_FAILED, Send(call).error);
}

TEST(ProxyLoop, PacDownloadHeadOnTheWire)
{
    struct Case {
        const char* address;
        const char* port;
        const char* head;
    } cases[] = {
        {"http://127.0.0.1:23226/wpad/proxy.pac", "1",
         "GET http://127.0.0.1:23226/wpad/proxy.pac HTTP/1.1\r\nAccept: */*\r\n"
         "Host: 127.0.0.1:23226\r\n\r\n"},
        // Without a port in the address the script comes from the separate port.
        {"http://localhost/wpad.pac", "23226",
         "GET http://localhost/wpad.pac HTTP/1.1\r\nAccept: */*\r\nHost: localhost\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Recording server("pacserver.requests");
        // Both rows send the same request, so the proxy's file is measured anew in each round to
        // tell the second request from the first.
        Recording proxy("proxy-a.requests");
        Call call;
        call.host = "www.dept1.lan";
        call.path = "wpad";
        call.useProxy = 1;
        call.proxyAddress = c.address;
        call.proxyPort = c.port;
        Outcome outcome = Send(call);
        ASSERT_EQ(RESULT_OK, outcome.result) << outcome.error;
        // In the second row the port 23226 decides where to connect but shows up neither in the
        // request line nor in the Host line.
        EXPECT_EQ(c.head, server.Added());
        EXPECT_EQ("proxy-a", outcome.body);
        EXPECT_EQ(HeadFor(call.host, call.path) + "\r\n", proxy.Added());
    }
}

TEST(ProxyLoop, HelperFunctionsChooseTheProxy)
{
    struct Case {
        const char* host;
        const char* path;
        // The answer shows which way the script decided. Rows on both sides of a condition are
        // needed, for a script that chose one proxy regardless would still pass half of such a
        // pair.
        const char* answer;
    } cases[] = {
        // The script gets the browser's URL and the host name without its port.
        {"www.dept1.lan:8080", "args/q", "proxy-a"},
        {"www.dept1.lan", "args/q", "proxy-b"},
        {"intranet:8080", "plain", "proxy-a"},
        {"intranet.corp", "plain", "proxy-b"},
        {"www.dept1.lan:8080", "domain", "proxy-a"},
        {"www.dept1.lan.other", "domain", "proxy-b"},
        {"host1.dept1.lan:8080", "shhost", "proxy-a"},
        {"host1.dept1.lan.other", "shhost", "proxy-b"},
        {"files.lan", "shurl/file1.txt", "proxy-a"},
        {"files.lan", "shurl/file12.txt", "proxy-b"},
        {"files.lan", "shurl/file1xtxt", "proxy-b"}, // '.' is no wildcard
        {"wiki", "local", "proxy-a"},
        {"wiki.corp.lan", "local", "proxy-a"},
        {"wiki.other.lan", "local", "proxy-b"},
        {"a.b.c", "levels", "proxy-a"},
        {"a.b", "levels", "proxy-b"},
        {"10.1.2.3", "innet", "proxy-a"},
        {"10.2.0.1", "innet", "proxy-b"},
        {"127.0.0.1:8080", "exact", "proxy-a"},
        {"127.0.0.2", "exact", "proxy-b"},
        {"localhost", "resolve", "proxy-a"},
        {"127.0.0.2", "resolve", "proxy-b"},
        {"localhost", "resolvable", "proxy-a"},
        {ORIGIN, "direct/helpers", "origin /direct/helpers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " /" + c.path);
        Call call = ThroughScript("helpers.js", c.path);
        // ThroughScript leaves ORIGIN as the host, so the row's host has to be set afterwards.
        call.host = c.host;
        Outcome outcome = Send(call);
        EXPECT_EQ(RESULT_OK, outcome.result) << outcome.error;
        EXPECT_EQ(c.answer, outcome.body);
    }
}

TEST(ProxyLoop, OverlongAddressesAreRefusedBeforeAnythingIsSent)
{
    // One character more than the tests expect to be accepted; it serves as host and as path.
    const std::string part272(272, 'h');
    const std::string longHostProxy = part272 + ":23221";
    const std::string longHostScript = "http://" + part272 + "/pac/x.js";
    // The path is counted without its leading '/': "pac/" gives 4 characters and the filler 268,
    // together 272, one too many. The next string has 267 and reaches exactly 271.
    const std::string longPathScript = std::string(SCRIPTS) + std::string(272 - 4, 'p');
    const std::string fitPathScript = std::string(SCRIPTS) + std::string(271 - 4, 'p');

    struct Case {
        const char* what;
        const char* address;
        std::string host;
        std::string path;
        const char* message;
    } cases[] = {
        {"given proxy host field", longHostProxy.c_str(), ORIGIN, "long/1", MSG_INVALID_PARAMETER},
        {"script host field", longHostScript.c_str(), ORIGIN, "long/2", MSG_INVALID_PARAMETER},
        {"script path", longPathScript.c_str(), ORIGIN, "long/3", MSG_INVALID_PARAMETER},
        {"destination host field", SCRIPTS, part272, "long/4", MSG_INVALID_PARAMETER},
        {"destination path", SCRIPTS, ORIGIN, part272, MSG_INVALID_PARAMETER},
        {"no address", nullptr, ORIGIN, "long/6", MSG_INVALID_PARAMETER},
        // At the limit the script is fetched, and the server has no such file.
        {"script path of 271", fitPathScript.c_str(), ORIGIN, "long/7", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        call.host = c.host;
        call.path = c.path;
        call.useProxy = 1;
        // A std::string must not be made from a null pointer, so the "no address" row leaves the
        // optional unset.
        if (c.address)
            call.proxyAddress = c.address;
        call.proxyPort = "1";
        Outcome outcome = Send(call);
        EXPECT_EQ(RESULT_FAILED, outcome.result);
        // Both kinds of row end in RESULT_FAILED, so the message alone tells a refusal before the
        // download from a download that was answered with a bad status.
        if (c.message) {
            EXPECT_EQ(c.message, outcome.error);
        } else {
            EXPECT_TRUE(StartsWith(outcome.error, Lead(MSG_BAD_STATUS))) << outcome.error;
        }
        EXPECT_FALSE(OriginSaw(c.path));
    }
}

TEST(ProxyLoop, AnEntrysHostNameIsMeasuredWithoutItsPort)
{
    // The record keeps the host name without ":port" (the service principal
    // name carries none), so a port never makes an entry too long. A name
    // that fits goes on to the look-up, which refuses a 251-byte label on
    // the spot; one byte more is refused before the record is made.
    const std::string host251(251, 'h');
    const std::string host252(252, 'h');
    struct Case {
        const char* what;
        std::string address;
        // The result is the same for all rows; the message shows how far the address got. With
        // ":3128" the accepted name makes 256 characters, more than the 252 that are refused
        // without a port.
        const char* message;
    } cases[] = {
        {"251 characters", host251, MSG_RESOLVE},
        {"251 characters and a port", host251 + ":3128", MSG_RESOLVE},
        {"252 characters", host252, MSG_INVALID_PARAMETER},
        {"252 characters and a port", host252 + ":3128", MSG_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call call;
        call.host = ORIGIN;
        call.path = "entry/limit";
        call.useProxy = 1;
        call.proxyAddress = c.address;
        call.proxyPort = "1";
        Outcome outcome = Send(call);
        EXPECT_EQ(RESULT_FAILED, outcome.result);
        EXPECT_EQ(c.message, outcome.error);
        EXPECT_FALSE(OriginSaw(call.path));
    }
}
