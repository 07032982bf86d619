/* Host names for tests that must not reach any name server. */
#ifndef ORVISTO_TEST_TESTNAMES_H
#define ORVISTO_TEST_TESTNAMES_H

/* A label longer than 63 bytes cannot be put into a DNS query, so the
 * resolver refuses this name on the spot: the look-up fails without a single
 * packet leaving the machine (a short unknown name would be sent to the
 * configured name server). */
#define UNRESOLVABLE_HOST "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid"

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#define TEST_HOSTS_FILE "Z:\\etc\\hosts" /* Wine's view of the Linux file */
#define TEST_SAME_NAME(a, b) (_stricmp((a), (b)) == 0)
#else
#include <strings.h>
#include <unistd.h>
#define TEST_HOSTS_FILE "/etc/hosts"
#define TEST_SAME_NAME(a, b) (strcasecmp((a), (b)) == 0)
#endif

/* Whether this computer's own name stands in the hosts file, so that looking
 * it up, as myIpAddress() does, asks no name server. Tests of myIpAddress()
 * run only then. */
inline bool OwnNameIsInHostsFile()
{
#ifdef _WIN32
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
#endif
    char name[256] = "";
    if (gethostname(name, sizeof name) != 0 || !name[0])
        return false;
    std::ifstream hosts(TEST_HOSTS_FILE);
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        words >> word; /* the address */
        while (words >> word)
            if (TEST_SAME_NAME(word.c_str(), name))
                return true;
    }
    return false;
}

#endif
