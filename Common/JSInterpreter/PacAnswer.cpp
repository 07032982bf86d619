/*
 * The answer of FindProxyForURL, read as browsers read it:
 *
 *   answer  = element *( ";" element )
 *   element = *WSP ( "DIRECT" / "PROXY" 1*WSP host ":" 1*DIGIT ) *WSP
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
#include "Common/JSInterpreter/PacDiagnostic.h"
#include "proxy/ProxyList.h"

namespace {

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
 * word has no ':' followed by digits only, or holds a zero byte. */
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
    element->host = word;
    element->hostLength = colon - 1;
    element->port = word + colon;
    element->portLength = length - colon;
    return 1;
}

struct Entries {
    uint32_t count;
    char** hosts;
    uint32_t hostsCapacity;
    char** ports;
    uint32_t portsCapacity;
};

/* Appends a copy of the element's host and port, or two nulls for DIRECT.
 * The spans are zero-terminated in place: what follows them (':', white
 * space, ';' or the final zero) is no longer needed. */
int Append(Entries* entries, PacElement* element)
{
    char* host = nullptr;
    char* port = nullptr;
    if (element->kind == PAC_ELEMENT_PROXY) {
        host = const_cast<char*>(element->host);
        port = const_cast<char*>(element->port);
        host[element->hostLength] = 0;
        port[element->portLength] = 0;
    }
    if (!SetStringList(host, entries->count, &entries->hosts, &entries->hostsCapacity))
        return 0;
    if (!SetStringList(port, entries->count, &entries->ports, &entries->portsCapacity)) {
        /* The host copy is already in: count it so that it is released. */
        FreeStringList(entries->count + 1, entries->hosts);
        entries->hosts = nullptr;
        return 0;
    }
    entries->count++;
    return 1;
}

void Release(Entries* entries)
{
    FreeStringList(entries->count, entries->hosts);
    FreeStringList(entries->count, entries->ports);
    memset(entries, 0, sizeof *entries);
}

void Deliver(Entries* entries, uint32_t* count, char*** hosts, char*** ports)
{
    if (count)
        *count = entries->count;
    if (hosts)
        *hosts = entries->hosts;
    else
        FreeStringList(entries->count, entries->hosts);
    if (ports)
        *ports = entries->ports;
    else
        FreeStringList(entries->count, entries->ports);
}

} // namespace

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

int ReadPacAnswer(char* answer, size_t length, uint32_t* count, char*** hosts, char*** ports)
{
    Entries entries = {0, nullptr, 0, nullptr, 0};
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
        if (element.kind != PAC_ELEMENT_UNUSABLE && !Append(&entries, &element)) {
            Release(&entries);
            fputs(NO_MEMORY_TEXT, stdout);
            fflush(stdout);
            return 0;
        }
        start = end + 1;
    }
    if (entries.count == 0) {
        /* The answer had no usable element; the first one stands for them. */
        const PacShown shown = ShowPacText(firstUnusableLength);
        printf(NOT_MATCHED_FORMAT, shown.length, firstUnusable, shown.more);
        fflush(stdout);
        Release(&entries);
        return 0;
    }
    Deliver(&entries, count, hosts, ports);
    return 1;
}
