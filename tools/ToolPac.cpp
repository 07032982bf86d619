#include "tools/ToolPac.h"

#include <stdint.h>
#include <stdio.h>

#include "Common/JSInterpreter/DottedAddress.h"
#include "Common/JSInterpreter/PacEvaluator.h"
#include "Common/ProxyList.h"
#include "tools/ToolText.h"

namespace {

/* What myIpAddress answers when this computer has no IPv4 address the
 * helpers can find; the library's own helper answers the same. */
const char NO_IPV4_ADDRESS[] = "127.0.0.1";

/* The prelude's body. print is the evaluator's own line on standard output,
 * which the tool has pointed at standard error. A mapped name has the list
 * of addresses given for it, IPv4 and IPv6: the helpers with a name to
 * resolve see those instead of the name, so that isInNet, dnsResolve and
 * the IPv6-aware helpers agree with each other. The IPv4-only helpers see
 * the first IPv4 address, and a name mapped to IPv6 alone as unknown. */
const char WRAPPERS[] =
    "var g=(function(){return this;})();"
    "function has(h){return Object.prototype.hasOwnProperty.call(names,String(h));}"
    "function v4(h){var l=names[h].filter(function(a){return a.indexOf(':')<0;});"
    "return l.length?l[0]:null;}"
    "function show(v){return typeof v==='string'?'\"'+v+'\"':String(v);}"
    "function wrap(name,how){var orig=g[name];if(typeof orig!=='function')return;"
    "g[name]=function(){var a=Array.prototype.slice.call(arguments);"
    "var r=how?how.apply(null,[orig].concat(a)):orig.apply(null,a);"
    "if(showCalls)print('* '+name+'('+a.map(show).join(', ')+') = '+show(r));return r;};}"
    "wrap('dnsResolve',function(o,h){return has(h)?v4(h):o(h);});"
    "wrap('isResolvable',function(o,h){return has(h)?v4(h)!==null:o(h);});"
    "wrap('myIpAddress',function(o){return myIps.length?myIp4:o();});"
    "wrap('isInNet',function(o,h,p,m){if(!has(h))return o(h,p,m);"
    "return v4(h)!==null&&o(v4(h),p,m);});"
    "wrap('dnsResolveEx',function(o,h){return has(h)?names[h].join(';'):o(h);});"
    "wrap('isResolvableEx',function(o,h){return has(h)?true:o(h);});"
    "wrap('myIpAddressEx',function(o){return myIps.length?myIps.join(';'):o();});"
    "wrap('isInNetEx',function(o,h,p){if(!has(h))return o(h,p);"
    "return names[h].some(function(a){return o(a,p);});});"
    "['dnsDomainIs','shExpMatch','isPlainHostName','localHostOrDomainIs','dnsDomainLevels',"
    "'sortIpAddressList','getClientVersion','convert_addr','weekdayRange','dateRange',"
    "'timeRange'].forEach(function(n){wrap(n);});";

/* The list a script literal: ["a","b"]. */
std::string QuotedList(const std::vector<std::string>& texts)
{
    std::string list = "[";
    for (const std::string& text : texts)
        list += (list.size() > 1 ? "," : "") + PacQuoted(text);
    return list + "]";
}

std::string FirstIpV4(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        uint32_t ignored;
        if (ReadDottedAddress(address.c_str(), &ignored) == 1)
            return address;
    }
    return NO_IPV4_ADDRESS;
}

std::string ListText(const ProxyList& list)
{
    std::string answer;
    for (uint32_t i = 0; i < list.count; i++) {
        if (i)
            answer += "; ";
        if (!list.hosts[i])
            answer += "DIRECT";
        else
            answer +=
                std::string("PROXY ") + list.hosts[i] + ":" + (list.ports[i] ? list.ports[i] : "");
    }
    return answer;
}

void KeepReturned(void* context, const char* text, size_t length)
{
    PacOutcome* outcome = static_cast<PacOutcome*>(context);
    outcome->returned = true;
    outcome->raw.assign(text, length);
}

} // namespace

std::string PacQuoted(const std::string& text)
{
    return QuotedText(text, AsciiEscape); /* a literal of ASCII alone */
}

std::string PacPrelude(const PacOverrides& overrides)
{
    if (overrides.myIps.empty() && overrides.names.empty() && !overrides.showCalls)
        return "";
    /* A name given more than once has all its addresses, in the order given. */
    std::string names = "{";
    for (size_t i = 0; i < overrides.names.size(); i++) {
        const std::string& name = overrides.names[i].first;
        bool seen = false;
        for (size_t j = 0; j < i; j++)
            seen = seen || overrides.names[j].first == name;
        if (seen)
            continue;
        std::vector<std::string> addresses;
        for (const auto& pair : overrides.names)
            if (pair.first == name)
                addresses.push_back(pair.second);
        names += (names.size() > 1 ? "," : "") + PacQuoted(name) + ":" + QuotedList(addresses);
    }
    names += "}";
    return "(function(){var names=" + names + ";var myIps=" + QuotedList(overrides.myIps) +
           ";var myIp4=" + PacQuoted(FirstIpV4(overrides.myIps)) +
           ";var showCalls=" + (overrides.showCalls ? "true" : "false") + ";" + WRAPPERS + "})();";
}

PacOutcome EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                       const PacOverrides& overrides)
{
    const std::string prelude = PacPrelude(overrides);
    PacOutcome outcome;
    const PacProbe probe = {prelude.empty() ? nullptr : prelude.data(),
                            static_cast<uint32_t>(prelude.size()), KeepReturned, &outcome};
    const PacLimits limits = {PAC_TIME_LIMIT_MS, PAC_HEAP_LIMIT_BYTES};
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    if (EvaluatePacScriptProbed(limits, probe, script.data(), static_cast<uint32_t>(script.size()),
                                url.c_str(), host.c_str(), &list))
        outcome.answer = ListText(list);
    FreeProxyList(&list);
    return outcome;
}
