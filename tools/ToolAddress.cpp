/*
 * Prepares addresses typed by the user for the library and cuts hosts, paths and ports out of
 * them. The cutting is left to FindUrlParts and SplitHostField. NormalizeUrl settles the scheme
 * first, then looks for the host, and percent-encodes last, so the offsets it encodes from belong
 * to the final text. Failures come back as text, with "" for success or for no port.
 */
#include "tools/ToolAddress.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Common/HostField.h"
#include "proxy/SplitUrl.h"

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
        // Room for '%', two hex digits and the terminator: byte 0xC3 becomes "%C3".
        char escaped[4];
        snprintf(escaped, sizeof escaped, "%%%02X", c);
        encoded += escaped;
    }
    return encoded;
}

} // namespace

std::string UrlHostField(const std::string& address, std::string* path)
{
    const UrlParts parts = FindUrlParts(address.c_str());
    if (path)
        *path = address.substr(parts.pathStart);
    return address.substr(parts.hostStart, parts.hostLength);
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
    const UrlParts parts = FindUrlParts(url->c_str());
    if (parts.hostLength == 0 || (*url)[parts.hostStart] == ':')
        return "the URL '" + *url + "' names no host";
    *url = PercentEncoded(*url, parts.hostStart + parts.hostLength);
    return "";
}

bool ValidPort(const std::string& text)
{
    // The length limit keeps atol in range (at most 99999); it also refuses "000080".
    if (text.empty() || text.size() > PORT_DIGITS_MAX ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long port = atol(text.c_str());
    return port >= 1 && port <= PORT_MAX;
}

// For "[::1]:8080" the cut is 3 + 2 + 1 = 6 characters, which leaves "8080".
std::string PortOf(const std::string& field)
{
    HostField parts;
    if (SplitHostField(field.c_str(), HOST_FIELD_WITH_PORT, &parts) != HOST_FIELD_OK ||
        !parts.hasPort)
        return "";
    /* The port's text follows the host, its brackets and the ':'. */
    return field.substr(strlen(parts.host) + (parts.bracketed ? 2 : 0) + 1);
}
