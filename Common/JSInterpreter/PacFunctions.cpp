/*
 * The PAC helper functions. Each is a Duktape native: it takes its arguments
 * from the value stack (the engine always passes the registered count, the
 * missing ones as undefined), converts them to strings in place, last first,
 * pushes one result and returns 1, or returns a negative code that the engine
 * throws into the script.
 *
 * They answer as browsers do for the scripts shared with them: a name that
 * cannot be resolved, a network that cannot be read and a missing name give
 * null or false rather than an error.
 *
 * No C++ object with a destructor may live across a call that can throw:
 * the engine leaves a native with longjmp.
 */
#include "Common/JSInterpreter/PacFunctions.h"

#include <stdio.h>
#include <string.h>

#include "Common/AsciiText.h"
#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacAddressFunctions.h"
#include "Common/JSInterpreter/PacArguments.h"
#include "Common/JSInterpreter/PacDiagnostic.h"
#include "Common/JSInterpreter/PacSandbox.h"
#include "Common/JSInterpreter/ShellMatch.h"
#include "Common/NameLookup.h"

namespace {

/* What myIpAddress answers when this computer's address cannot be found. */
const char LOOPBACK_TEXT[] = "127.0.0.1";

size_t CountByte(const char* text, size_t length, char wanted)
{
    size_t found = 0;
    for (size_t i = 0; i < length; i++)
        found += text[i] == wanted;
    return found;
}

int ResolveName(const char* name, uint32_t* address)
{
    return name && LookUpNameIPv4(name, address);
}

/* dnsDomainIs(host, domain): host ends in domain, letter case ignored.
 * No label boundary is required, as in browsers: 'xdept1.lan' ends in
 * 'dept1.lan'. */
duk_ret_t DnsDomainIs(duk_context* ctx)
{
    duk_size_t domainLength = 0, hostLength = 0;
    const char* domain = duk_to_lstring(ctx, -1, &domainLength);
    const char* host = duk_to_lstring(ctx, -2, &hostLength);
    duk_push_boolean(ctx,
                     hostLength >= domainLength &&
                         AsciiEqualNoCase(host + hostLength - domainLength, domain, domainLength));
    return 1;
}

int DeadlinePassed(void* heapData)
{
    return OrvistoPacTimeoutCheck(heapData);
}

/* Where the engine's RegExp and its test method are kept, out of the
 * scripts' reach: shExpMatch means the same whatever a script does to the
 * globals. */
const char STASH_REGEXP[] = "RegExp";
const char STASH_REGEXP_TEST[] = "RegExp.prototype.test";

void StashRegExp(duk_context* ctx)
{
    duk_push_global_stash(ctx);                      /* -> [ stash ] */
    duk_get_global_string(ctx, "RegExp");            /* -> [ stash RegExp ] */
    duk_get_prop_string(ctx, -1, "prototype");       /* -> [ stash RegExp proto ] */
    duk_get_prop_string(ctx, -1, "test");            /* -> [ stash RegExp proto test ] */
    duk_put_prop_string(ctx, -4, STASH_REGEXP_TEST); /* -> [ stash RegExp proto ] */
    duk_pop(ctx);                                    /* -> [ stash RegExp ] */
    duk_put_prop_string(ctx, -2, STASH_REGEXP);      /* -> [ stash ] */
    duk_pop(ctx);                                    /* -> [ ] */
}

/* Pushes the source of the regular expression browsers make of a shell
 * expression: '.' escaped, '*' as '.*', '?' as '.', every other character
 * as it stands, so that "(*.a.lan|a.lan)" means either; '^' and '$' around
 * it. */
void PushShellRegExpSource(duk_context* ctx, const char* pattern, size_t length)
{
    char* source = static_cast<char*>(duk_push_fixed_buffer(ctx, 2 * length + 2));
    size_t used = 0;
    source[used++] = '^';
    for (size_t i = 0; i < length; i++) {
        if (pattern[i] == '.')
            source[used++] = '\\';
        else if (pattern[i] == '*')
            source[used++] = '.';
        source[used++] = pattern[i] == '?' ? '.' : pattern[i];
    }
    source[used++] = '$';
    duk_push_lstring(ctx, source, used); /* -> [ buffer source ] */
    duk_remove(ctx, -2);                 /* -> [ source ] */
}

/* Whether the text at textIndex matches the shell expression as the
 * engine's regular expression made of it: under the evaluation's deadline
 * and heap like the script's own, and throwing as the engine does for a
 * pattern that gives no regular expression. */
bool MatchShellRegExp(duk_context* ctx, duk_idx_t textIndex, const char* pattern, size_t length)
{
    textIndex = duk_normalize_index(ctx, textIndex);
    duk_push_global_stash(ctx);                      /* -> [ stash ] */
    duk_get_prop_string(ctx, -1, STASH_REGEXP);      /* -> [ stash RegExp ] */
    PushShellRegExpSource(ctx, pattern, length);     /* -> [ stash RegExp source ] */
    duk_new(ctx, 1);                                 /* -> [ stash regexp ] */
    duk_get_prop_string(ctx, -2, STASH_REGEXP_TEST); /* -> [ stash regexp test ] */
    duk_swap_top(ctx, -2);                           /* -> [ stash test regexp ] */
    duk_dup(ctx, textIndex);                         /* -> [ stash test regexp text ] */
    duk_call_method(ctx, 1);                         /* -> [ stash matched ] */
    return duk_to_boolean(ctx, -1);
}

/* shExpMatch(str, shexp): the whole of str against the shell expression,
 * as browsers match it (see PushShellRegExpSource). The native matcher
 * answers where it gives the same answer, at a cost bounded whatever the
 * pattern; the engine's regular expressions answer the rest. A str that is
 * not a string has nothing to match and is a SyntaxError. A match that
 * outlasts the evaluation's deadline fails as the script's own code does
 * then. */
duk_ret_t ShExpMatch(duk_context* ctx)
{
    duk_size_t patternLength = 0, textLength = 0;
    const char* pattern = duk_to_lstring(ctx, -1, &patternLength);
    if (!duk_is_string(ctx, -2))
        return DUK_RET_SYNTAX_ERROR;
    const char* text = duk_get_lstring(ctx, -2, &textLength);
    if (!ShellMatchIsExact(text, textLength, pattern, patternLength)) {
        duk_push_boolean(ctx, MatchShellRegExp(ctx, -2, pattern, patternLength));
        return 1;
    }
    const ShellMatchBudget budget = {DeadlinePassed, PacSandboxOf(ctx)};
    ShellMatchResult result = ShellMatch(text, textLength, pattern, patternLength, &budget);
    if (result == SHELL_GAVE_UP)
        return duk_range_error(ctx, "%s", PAC_TIMEOUT_TEXT);
    duk_push_boolean(ctx, result == SHELL_MATCH);
    return 1;
}

/* isInNet(host, pattern, mask): (host AND mask) == (pattern AND mask). A host
 * that is not a dotted address is resolved by name. As in browsers, a
 * pattern or mask that is no dotted address (an octet above 255, a typo)
 * and a host that cannot be resolved are in no network: the script goes on
 * to its next rule. The two are read first, so that a wrong one costs no
 * look-up. */
duk_ret_t IsInNet(duk_context* ctx)
{
    uint32_t mask = 0, pattern = 0, address = 0;
    const char* maskText = ReadWholeText(ctx, -1);
    const char* patternText = ReadWholeText(ctx, -2);
    const char* host = ReadNameArgument(ctx, -3);
    const bool known = ReadDottedAddress(maskText, &mask) &&
                       ReadDottedAddress(patternText, &pattern) &&
                       (ReadDottedAddress(host, &address) || ResolveName(host, &address));
    duk_push_boolean(ctx, known && (address & mask) == (pattern & mask));
    return 1;
}

void PushAddressText(duk_context* ctx, uint32_t address)
{
    char text[IPV4_TEXT_SIZE];
    FormatIPv4(address, text);
    duk_push_string(ctx, text);
}

/* myIpAddress(): this computer's address, or the loopback address when it
 * has none that the resolver knows. */
duk_ret_t MyIpAddress(duk_context* ctx)
{
    char name[LOCAL_NAME_SIZE];
    uint32_t address = 0;
    if (GetLocalHostName(name, sizeof name) && LookUpNameIPv4(name, &address))
        PushAddressText(ctx, address);
    else
        duk_push_string(ctx, LOOPBACK_TEXT);
    return 1;
}

/* dnsResolve(host): the dotted address of host, or null. */
duk_ret_t DnsResolve(duk_context* ctx)
{
    uint32_t address = 0;
    if (ResolveName(ReadNameArgument(ctx, -1), &address))
        PushAddressText(ctx, address);
    else
        duk_push_null(ctx);
    return 1;
}

/* isPlainHostName(host): no dot in host, and host is no IPv6 address, which
 * needs no dot ("::1") but names no plain host either. */
duk_ret_t IsPlainHostName(duk_context* ctx)
{
    duk_size_t length = 0;
    const char* host = duk_to_lstring(ctx, -1, &length);
    IpAddress address;
    const bool whole = strlen(host) == length; /* a zero byte inside makes no address */
    duk_push_boolean(ctx, CountByte(host, length, '.') == 0 &&
                              !(whole && ReadIpAddress(host, &address)));
    return 1;
}

/* localHostOrDomainIs(host, hostdom): host equals hostdom, or a host without
 * a domain equals the first label of hostdom. Letter case counts. */
duk_ret_t LocalHostOrDomainIs(duk_context* ctx)
{
    duk_size_t wholeLength = 0, hostLength = 0;
    const char* hostdom = duk_to_lstring(ctx, -1, &wholeLength);
    const char* host = duk_to_lstring(ctx, -2, &hostLength);
    size_t compared = wholeLength;
    const char* dot = static_cast<const char*>(memchr(hostdom, '.', wholeLength));
    if (dot && !memchr(host, '.', hostLength))
        compared = static_cast<size_t>(dot - hostdom);
    duk_push_boolean(ctx, hostLength == compared && memcmp(host, hostdom, compared) == 0);
    return 1;
}

/* isResolvable(host): the resolver knows host. */
duk_ret_t IsResolvable(duk_context* ctx)
{
    uint32_t address = 0;
    duk_push_boolean(ctx, ResolveName(ReadNameArgument(ctx, -1), &address));
    return 1;
}

/* dnsDomainLevels(host): the number of dots in host. */
duk_ret_t DnsDomainLevels(duk_context* ctx)
{
    duk_size_t length = 0;
    const char* host = duk_to_lstring(ctx, -1, &length);
    duk_push_int(ctx, static_cast<duk_int_t>(CountByte(host, length, '.')));
    return 1;
}

/* print(...) and alert(...): the arguments joined by spaces, one line,
 * shown in part when long. */
duk_ret_t WriteLine(duk_context* ctx, FILE* stream)
{
    duk_idx_t count = duk_get_top(ctx);
    duk_push_string(ctx, " ");
    duk_insert(ctx, 0);
    duk_join(ctx, count); /* -> [ text ] */
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    const PacShown shown = ShowPacText(length);
    fwrite(text, 1, static_cast<size_t>(shown.length), stream);
    fputs(shown.more, stream);
    fputc('\n', stream);
    fflush(stream);
    return 0;
}

duk_ret_t Print(duk_context* ctx)
{
    return WriteLine(ctx, stdout);
}

duk_ret_t Alert(duk_context* ctx)
{
    return WriteLine(ctx, stderr);
}

const PacNative PAC_FUNCTIONS[] = {
    {"dnsDomainIs", DnsDomainIs, 2},
    {"shExpMatch", ShExpMatch, 2},
    {"isInNet", IsInNet, 3},
    {"myIpAddress", MyIpAddress, 0},
    {"dnsResolve", DnsResolve, 1},
    {"isPlainHostName", IsPlainHostName, 1},
    {"localHostOrDomainIs", LocalHostOrDomainIs, 2},
    {"isResolvable", IsResolvable, 1},
    {"dnsDomainLevels", DnsDomainLevels, 1},
    {"print", Print, DUK_VARARGS},
    {"alert", Alert, DUK_VARARGS},
};

} // namespace

void InstallPacFunctions(duk_context* ctx)
{
    StashRegExp(ctx);
    InstallPacNatives(ctx, PAC_FUNCTIONS, sizeof PAC_FUNCTIONS / sizeof PAC_FUNCTIONS[0]);
}
