/* Addresses as the user writes them and as the library cuts them: URLs,
 * host fields and ports. */
#ifndef ORVISTO_TOOL_TOOLADDRESS_H
#define ORVISTO_TOOL_TOOLADDRESS_H

#include <string>

/* The host field of an address as the library cuts it (FindUrlParts); the
 * path after it in *path (may be null). */
std::string UrlHostField(const std::string& address, std::string* path);

/* Brings a URL to the absolute "http://" form: the scheme added when it has
 * none, and every byte outside ASCII after the host field percent-encoded
 * (the UTF-8 form browsers send). "" or the usage error. */
std::string NormalizeUrl(std::string* url);

/* Whether text is a decimal port, 1 to 65535. */
bool ValidPort(const std::string& text);

/* The port of a host field ("name:port", "[v6]:port") as the library reads
 * the field, or "" when it has none or the library cannot read it. */
std::string PortOf(const std::string& field);

/* The warning for an https:// address, which the library sends as plain
 * HTTP. */
void WarnPlainHttp(const std::string& address);

#endif
