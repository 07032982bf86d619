#include "tools/ToolAddress.h"

#include <stdio.h>
#include <stdlib.h>

#include "Common/AsciiText.h"

namespace {

const long PORT_MAX = 65535;
const size_t PORT_DIGITS_MAX = 5;

/* The URL with each byte outside ASCII from "from" on as %XX. */
std::string PercentEncoded(const std::string& url, size_t from)
{
    std::string encoded = url.substr(0, from);
    for (size_t at = from; at < url.size(); at++) {
        const unsigned char c = static_cast<unsigned char>(url[at]);
        if (c < 0x80) {
            encoded += static_cast<char>(c);
            continue;
        }
        char escaped[4];
        snprintf(escaped, sizeof escaped, "%%%02X", c);
        encoded += escaped;
    }
    return encoded;
}

} // namespace

std::string HostField(const std::string& address, std::string* path)
{
    size_t from = AsciiStartsWithNoCase(address.c_str(), "http://")    ? 7
                  : AsciiStartsWithNoCase(address.c_str(), "https://") ? 8
                                                                       : 0;
    size_t slash = address.find('/', from);
    if (path) {
        size_t rest =
            slash == std::string::npos ? address.size() : address.find_first_not_of('/', slash);
        *path = rest == std::string::npos ? "" : address.substr(rest);
    }
    return address.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
}

void WarnPlainHttp(const std::string& address)
{
    fprintf(stderr,
            "orvisto: warning: the library speaks plain HTTP only; %s is sent "
            "unencrypted, as plain HTTP\n",
            address.c_str());
}

std::string NormalizeUrl(std::string* url)
{
    if (AsciiStartsWithNoCase(url->c_str(), "https://")) {
        WarnPlainHttp(*url);
    } else if (!AsciiStartsWithNoCase(url->c_str(), "http://")) {
        size_t scheme = url->find("://");
        if (scheme != std::string::npos && url->find_first_of("/.:") == scheme)
            return "'" + url->substr(0, scheme) +
                   "://' is not a scheme the library speaks "
                   "(http:// only)";
        *url = "http://" + *url;
    }
    std::string host = HostField(*url, nullptr);
    if (host.empty() || host[0] == ':')
        return "the URL '" + *url + "' names no host";
    const size_t afterHost = url->find(host) + host.size();
    *url = PercentEncoded(*url, afterHost);
    return "";
}

bool ValidPort(const std::string& text)
{
    if (text.empty() || text.size() > PORT_DIGITS_MAX ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long port = atol(text.c_str());
    return port >= 1 && port <= PORT_MAX;
}

std::string PortOf(const std::string& field)
{
    /* After an IPv6 address's closing bracket, or a name's first ':'. */
    size_t from = field.empty() || field[0] != '[' ? 0 : field.find(']');
    size_t colon = from == std::string::npos ? from : field.find(':', from);
    return colon == std::string::npos ? "" : field.substr(colon + 1);
}
