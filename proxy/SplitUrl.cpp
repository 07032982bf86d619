#include "proxy/SplitUrl.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/HostField.h"
#include "Common/LineBreaks.h"

namespace {

const char HTTP_PREFIX[] = "http://";
const char HTTPS_PREFIX[] = "https://";

/* Copies length bytes and a zero into a URL_PART_SIZE buffer, or refuses. */
int CopyPart(const char* part, size_t length, char* out)
{
    if (!out)
        return 1;
    if (length >= URL_PART_SIZE)
        return 0;
    memcpy(out, part, length);
    out[length] = '\0';
    return 1;
}

} // namespace

int UrlSchemePrefixLength(const char* url)
{
    if (!url)
        return 0;
    if (AsciiStartsWithNoCase(url, HTTP_PREFIX))
        return static_cast<int>(sizeof HTTP_PREFIX - 1);
    if (AsciiStartsWithNoCase(url, HTTPS_PREFIX))
        return static_cast<int>(sizeof HTTPS_PREFIX - 1);
    return 0;
}

UrlParts FindUrlParts(const char* url)
{
    UrlParts parts;
    parts.hostStart = static_cast<size_t>(UrlSchemePrefixLength(url));
    parts.hostLength = strcspn(url + parts.hostStart, "/");
    parts.pathStart = parts.hostStart + parts.hostLength;
    while (url[parts.pathStart] == '/')
        parts.pathStart++;
    return parts;
}

int SplitUrl(const char* url, char* hostOut, char* pathOut)
{
    if (hostOut)
        hostOut[0] = '\0';
    if (pathOut)
        pathOut[0] = '\0';
    if (!url || TextHoldsLineBreak(url))
        return 0;
    const UrlParts parts = FindUrlParts(url);
    const char* host = url + parts.hostStart;
    const char* path = url + parts.pathStart;
    if (HostFieldIsBroken(host, parts.hostLength) || !CopyPart(host, parts.hostLength, hostOut) ||
        !CopyPart(path, strlen(path), pathOut)) {
        if (hostOut)
            hostOut[0] = '\0';
        return 0;
    }
    return 1;
}

void CopyHostName(const char* hostField, char* out, size_t size)
{
    size_t start = 0;
    size_t length = FindHostName(hostField, &start);
    if (length >= size)
        length = size - 1;
    memcpy(out, hostField + start, length);
    out[length] = '\0';
}
