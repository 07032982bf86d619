#include "Common/HostField.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/TextNumber.h"

namespace {

/* The longest IPv6 text, a mapped IPv4 tail included
 * ("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"). */
const size_t IPV6_LITERAL_MAX = 45;

/* What a bracket may hold: hex digits, ':' and the dots of an IPv4 tail. A
 * '%' would start a zone, which names an interface of one computer and
 * means nothing in a request that other computers read. */
bool IsLiteralByte(char c)
{
    return AsciiHexValue(c) >= 0 || c == ':' || c == '.';
}

/* The inside of the "[...]" that text[0..length) starts with: its length,
 * or 0 when there is no ']' or the inside is not an IPv6 text's shape. */
size_t BracketInside(const char* text, size_t length)
{
    if (length < 2 || text[0] != '[')
        return 0;
    const char* close = static_cast<const char*>(memchr(text + 1, ']', length - 1));
    if (!close)
        return 0;
    length = static_cast<size_t>(close - (text + 1));
    if (length == 0 || length > IPV6_LITERAL_MAX || !memchr(text + 1, ':', length))
        return 0;
    for (size_t i = 1; i <= length; i++)
        if (!IsLiteralByte(text[i]))
            return 0;
    return length;
}

/* What may follow the bracket: nothing, or ':' and the port. */
bool EndsWell(const char* text, size_t length, size_t inside, HostFieldForm form)
{
    const size_t after = 1 + inside + 1;
    return inside > 0 && (after == length || (text[after] == ':' && form == HOST_FIELD_WITH_PORT));
}

HostFieldVerdict SplitBracketed(const char* text, HostFieldForm form, HostField* out)
{
    const size_t whole = strlen(text);
    const size_t length = BracketInside(text, whole);
    if (!EndsWell(text, whole, length, form))
        return HOST_FIELD_BROKEN;
    const char* after = text + 1 + length + 1;
    memcpy(out->host, text + 1, length);
    out->host[length] = '\0';
    out->bracketed = true;
    if (*after == ':') {
        out->hasPort = true;
        out->port = ParseTextNumber(after + 1);
    }
    return HOST_FIELD_OK;
}

} // namespace

HostFieldVerdict SplitHostField(const char* text, HostFieldForm form, HostField* out)
{
    out->host[0] = '\0';
    out->bracketed = false;
    out->hasPort = false;
    out->port = 0;
    if (text[0] == '[')
        return SplitBracketed(text, form, out);
    const char* colon = form == HOST_FIELD_WITH_PORT ? strchr(text, ':') : nullptr;
    const size_t length = colon ? static_cast<size_t>(colon - text) : strlen(text);
    if (length > HOST_PART_MAX)
        return HOST_FIELD_TOO_LONG;
    memcpy(out->host, text, length);
    out->host[length] = '\0';
    if (colon) {
        out->hasPort = true;
        out->port = ParseTextNumber(colon + 1);
    }
    return HOST_FIELD_OK;
}

bool HostFieldIsBroken(const char* text, size_t length)
{
    return length > 0 && text[0] == '[' &&
           !EndsWell(text, length, BracketInside(text, length), HOST_FIELD_WITH_PORT);
}

bool IsBracketedLiteral(const char* text, size_t length)
{
    return length > 2 && BracketInside(text, length) == length - 2;
}

size_t FindHostName(const char* field, size_t* start)
{
    if (field[0] == '[') {
        const size_t inside = BracketInside(field, strlen(field));
        if (inside) {
            *start = 1;
            return inside;
        }
    }
    *start = 0;
    return strcspn(field, ":");
}
