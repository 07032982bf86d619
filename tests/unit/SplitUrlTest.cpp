#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "proxy/SplitUrl.h"

TEST(SplitUrl, CutsHostFieldAndPath)
{
    struct Case {
        const char* url;
        const char* host;
        const char* path;
    } cases[] = {
        {"http://wpad1/proxy.pac", "wpad1", "proxy.pac"},
        {"HTTPS://ca1.example:8443/services/cmp/", "ca1.example:8443", "services/cmp/"},
        {"HtTp://host", "host", ""},
        {"host:8080", "host:8080", ""},
        {"host/", "host", ""},
        {"host///a//b", "host", "a//b"},
        {"http://", "", ""},
        {"", "", ""},
        {"/only/path", "", "only/path"},
        {"ftp://host/x", "ftp:", "host/x"},
        {"http:/host/x", "http:", "host/x"},
        {"https//host", "https", "host"},
        {"10.0.0.1:3128", "10.0.0.1:3128", ""},
        {"http://[::1]:8080/services/cmp/", "[::1]:8080", "services/cmp/"},
        {"[2001:db8::1]/x", "[2001:db8::1]", "x"},
        {"http://[::ffff:127.0.0.1]", "[::ffff:127.0.0.1]", ""},
    };
    for (const Case& c : cases) {
        char host[URL_PART_SIZE];
        char path[URL_PART_SIZE];
        ASSERT_EQ(1, SplitUrl(c.url, host, path)) << c.url;
        EXPECT_STREQ(c.host, host) << c.url;
        EXPECT_STREQ(c.path, path) << c.url;
    }
}

TEST(SplitUrl, EitherOutputMayBeLeftOut)
{
    char part[URL_PART_SIZE];
    ASSERT_EQ(1, SplitUrl("http://h1/p1", part, nullptr));
    EXPECT_STREQ("h1", part);
    ASSERT_EQ(1, SplitUrl("http://h1/p1", nullptr, part));
    EXPECT_STREQ("p1", part);
    EXPECT_EQ(1, SplitUrl("h1", nullptr, nullptr));
}

TEST(SplitUrl, RefusesPartsThatDoNotFitAndNullUrls)
{
    const std::string fits(URL_PART_SIZE - 1, 'h');
    const std::string tooLong(URL_PART_SIZE, 'h');
    struct Case {
        std::string url;
        int result;
    } cases[] = {
        {"http://" + fits + "/" + fits, 1},
        {"http://" + tooLong, 0},
        {"http://" + tooLong + "/p", 0},
        {"http://h/" + tooLong, 0},
        {"h/" + fits + "x", 0},
        /* Parts go into request heads, where a line break would start a
         * header line of the caller's making. */
        {"http://h\r\nX-Injected: yes/p", 0},
        {"http://h/p\r\nX-Injected: yes", 0},
        {"http://h/p\n", 0},
        {"\rh/p", 0},
        {"http://h/p%0D%0A", 1},
        /* An IPv6 literal that is not whole: refused before any traffic. */
        {"http://[::1/p", 0},
        {"http://[::1:8080/p", 0},
        {"http://[fe80::1%25eth0]:8080/p", 0},
        {"[fe80::1%1]", 0},
        {"http://[::1]x/p", 0},
        {"http://x[::1/p", 1},
    };
    for (const Case& c : cases) {
        /* Guard bytes behind each buffer catch a write past its end. */
        char host[URL_PART_SIZE + 8];
        char path[URL_PART_SIZE + 8];
        memset(host, '#', sizeof host);
        memset(path, '#', sizeof path);
        EXPECT_EQ(c.result, SplitUrl(c.url.c_str(), host, path)) << c.url.size();
        for (size_t i = URL_PART_SIZE; i < sizeof host; i++) {
            EXPECT_EQ('#', host[i]);
            EXPECT_EQ('#', path[i]);
        }
        if (c.result == 0) {
            EXPECT_STREQ("", host);
            EXPECT_STREQ("", path);
        }
    }

    /* A part that is not asked for is not measured. */
    char host[URL_PART_SIZE];
    EXPECT_EQ(1, SplitUrl(("h/" + tooLong).c_str(), host, nullptr));
    EXPECT_STREQ("h", host);

    char path[URL_PART_SIZE] = "x";
    strcpy(host, "x");
    EXPECT_EQ(0, SplitUrl(nullptr, host, path));
    EXPECT_STREQ("", host);
    EXPECT_STREQ("", path);
}

/* The host tool reads the same parts of what the library refuses, to name
 * the host in its own lines. */
TEST(SplitUrl, PartsAreFoundWhereSplitUrlRefuses)
{
    const std::string tooLong(URL_PART_SIZE, 'h');
    struct Case {
        std::string url;
        std::string host;
        std::string path;
    } cases[] = {
        {"HTTPS://[::1/p//q", "[::1", "p//q"},
        {"http://h\r\nX: y/p", "h\r\nX: y", "p"},
        {"http://" + tooLong + "//" + tooLong, tooLong, tooLong},
        {"https://", "", ""},
    };
    for (const Case& c : cases) {
        const UrlParts parts = FindUrlParts(c.url.c_str());
        EXPECT_EQ(c.host, c.url.substr(parts.hostStart, parts.hostLength)) << c.url;
        EXPECT_EQ(c.path, c.url.substr(parts.pathStart)) << c.url;
    }
}

TEST(SplitUrl, HostNameOfAFieldIsWhatAScriptSees)
{
    struct Case {
        const char* field;
        const char* name;
    } cases[] = {
        {"host1.dept1.lan:8080", "host1.dept1.lan"},
        {"host1", "host1"},
        {"[2001:db8::1]:8080", "2001:db8::1"},
        {"[::1]", "::1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char name[URL_PART_SIZE];
        CopyHostName(c.field, name, sizeof name);
        EXPECT_STREQ(c.name, name) << c.field;
    }
    char small[4];
    CopyHostName("[2001:db8::1]", small, sizeof small);
    EXPECT_STREQ("200", small);
}

TEST(SplitUrl, SchemePrefixLength)
{
    struct Case {
        const char* url;
        int length;
    } cases[] = {
        {"http://x", 7}, {"HTTP://", 7},  {"https://x", 8}, {"hTtPs://", 8},  {"http:/x", 0},
        {"http", 0},     {"httpx://", 0}, {"", 0},          {" http://x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, UrlSchemePrefixLength(c.url)) << c.url;
    EXPECT_EQ(0, UrlSchemePrefixLength(nullptr));
}
