/*
 * The answer of FindProxyForURL, read as browsers read it:
 *
 *   answer  = element *( ";" element )
 *   element = *WSP ( "DIRECT" / "PROXY" 1*WSP host ":" 1*DIGIT ) *WSP
 *   host    = name / "[" IPv6 address "]"
 *
 * with the keywords in any letter case. Empty elements (a trailing ';') and
 * elements of kinds this library cannot use are skipped, so an answer such
 * as "SOCKS s:1080; PROXY p:3128" still reaches the proxy. The element must
 * be all grammar: a keyword found inside other text ("HTTPS direct-gw:443")
 * is no entry, which would otherwise send the request around its proxy.
 */
#include "Common/JSInterpreter/PacAnswer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Common/HostField.h"
#include "Common/JSInterpreter/PacDiagnostic.h"
#include "Common/ProxyList.h"

namespace {

enum PacElementKind {
    PAC_ELEMENT_UNUSABLE, /* empty, malformed, or a kind we cannot use (SOCKS, HTTPS, ...) */
    PAC_ELEMENT_DIRECT,
    PAC_ELEMENT_PROXY
};

/* One ';'-separated element; host and port point into the element's text. */
struct PacElement {
    PacElementKind kind;
    const char* host;
    size_t hostLength;
    const char* port;
    size_t portLength;
};

const char NOT_MATCHED_FORMAT[] = "\"%.*s%s\".match() returned unexpected value: null\n";
const char NO_MEMORY_TEXT[] = "Failed to allocate memory\n";

int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Whether text[0..length) is keyword (upper case), letter case ignored. */
int IsKeyword(const char* text, size_t length, const char* keyword)
{
    if (length != strlen(keyword))
        return 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i])
            return 0;
    }
    return 1;
}

size_t SkipSpace(const char* text, size_t at, size_t end)
{
    while (at < end && IsCSpace(text[at]))
        at++;
    return at;
}

size_t SkipWord(const char* text, size_t at, size_t end)
{
    while (at < end && !IsCSpace(text[at]))
        at++;
    return at;
}

/* Splits the word host:port at its last ':' into element. 1, or 0 when the
 * word has no ':' followed by digits only, holds a zero byte, or its host
 * opens a bracket that is no whole IPv6 literal ("[::1", a zone). */
int ReadHostPort(const char* word, size_t length, PacElement* element)
{
    if (memchr(word, 0, length))
        return 0;
    size_t colon = length;
    while (colon > 0 && word[colon - 1] != ':')
        colon--;
    /* An empty host could not be connected to and would end the walk over
     * the later entries; an empty port is no port. */
    if (colon <= 1 || colon == length)
        return 0;
    for (size_t i = colon; i < length; i++)
        if (!IsDigit(word[i]))
            return 0;
    /* A bracket opens an IPv6 literal, which must be whole. */
    if (word[0] == '[' && !IsBracketedLiteral(word, colon - 1))
        return 0;
    element->host = word;
    element->hostLength = colon - 1;
    element->port = word + colon;
    element->portLength = length - colon;
    return 1;
}

/* Appends the element's host and port, or a direct entry. The spans are
 * zero-terminated in place: what follows them (':', white space, ';' or the
 * final zero) is no longer needed. */
int Append(ProxyList* list, const PacElement& element)
{
    if (element.kind != PAC_ELEMENT_PROXY)
        return AppendProxyEntry(list, nullptr, nullptr);
    char* host = const_cast<char*>(element.host);
    char* port = const_cast<char*>(element.port);
    host[element.hostLength] = 0;
    port[element.portLength] = 0;
    return AppendProxyEntry(list, host, port);
}

/* Reads one element: white space around it, then "DIRECT", or "PROXY",
 * white space and host:port with a decimal port, the keyword in any letter
 * case. The host may be empty and runs to the last ':' of its word. */
PacElement ReadPacElement(const char* text, size_t length)
{
    PacElement element = {PAC_ELEMENT_UNUSABLE, nullptr, 0, nullptr, 0};
    size_t keyword = SkipSpace(text, 0, length);
    size_t keywordEnd = SkipWord(text, keyword, length);
    size_t word = SkipSpace(text, keywordEnd, length);
    size_t wordEnd = SkipWord(text, word, length);
    if (SkipSpace(text, wordEnd, length) != length)
        return element; /* a third word */
    if (IsKeyword(text + keyword, keywordEnd - keyword, "DIRECT") && word == length)
        element.kind = PAC_ELEMENT_DIRECT;
    else if (IsKeyword(text + keyword, keywordEnd - keyword, "PROXY") && word < length &&
             ReadHostPort(text + word, wordEnd - word, &element))
        element.kind = PAC_ELEMENT_PROXY;
    return element;
}

} // namespace

int ReadPacAnswer(char* answer, size_t length, ProxyList* list)
{
    const char* firstUnusable = nullptr;
    size_t firstUnusableLength = 0;
    size_t start = 0;
    while (start <= length) {
        const char* separator =
            static_cast<const char*>(memchr(answer + start, ';', length - start));
        size_t end = separator ? static_cast<size_t>(separator - answer) : length;
        PacElement element = ReadPacElement(answer + start, end - start);
        if (element.kind == PAC_ELEMENT_UNUSABLE && !firstUnusable) {
            firstUnusable = answer + start;
            firstUnusableLength = end - start;
        }
        if (element.kind != PAC_ELEMENT_UNUSABLE && !Append(list, element)) {
            FreeProxyList(list);
            fputs(NO_MEMORY_TEXT, stdout);
            fflush(stdout);
            return 0;
        }
        start = end + 1;
    }
    if (list->count == 0) {
        /* The answer had no usable element; the first one stands for them. */
        const PacShown shown = ShowPacText(firstUnusableLength);
        printf(NOT_MATCHED_FORMAT, shown.length, firstUnusable, shown.more);
        fflush(stdout);
        return 0;
    }
    return 1;
}
