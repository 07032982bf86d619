#include "ToolPac.h"

#include <stdint.h>
#include <stdio.h>

#include "Common/JSInterpreter/PacEvaluator.h"
#include "proxy/ProxyList.h"

namespace {

/* A JavaScript string literal of text (ASCII escapes only). */
std::string Quoted(const std::string& text)
{
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

/* The prologue's body. print is the evaluator's own line on standard output,
 * which the tool has pointed at standard error. The helpers with a name to
 * resolve see the mapped address instead of the name, so that isInNet and
 * dnsResolve agree with each other. */
const char WRAPPERS[] =
    "var g=(function(){return this;})();"
    "function has(h){return Object.prototype.hasOwnProperty.call(names,String(h));}"
    "function show(v){return typeof v==='string'?'\"'+v+'\"':String(v);}"
    "function wrap(name,how){var orig=g[name];if(typeof orig!=='function')return;"
    "g[name]=function(){var a=Array.prototype.slice.call(arguments);"
    "var r=how?how.apply(null,[orig].concat(a)):orig.apply(null,a);"
    "if(showCalls)print('* '+name+'('+a.map(show).join(', ')+') = '+show(r));return r;};}"
    "wrap('dnsResolve',function(o,h){return has(h)?names[h]:o(h);});"
    "wrap('isResolvable',function(o,h){return has(h)?true:o(h);});"
    "wrap('myIpAddress',function(o){return myIp!==null?myIp:o();});"
    "wrap('isInNet',function(o,h,p,m){return o(has(h)?names[h]:h,p,m);});"
    "['dnsDomainIs','shExpMatch','isPlainHostName','localHostOrDomainIs','dnsDomainLevels']"
    ".forEach(function(n){wrap(n);});";

} // namespace

std::string PacPrologue(const PacOverrides& overrides)
{
    std::string names = "{";
    for (size_t i = 0; i < overrides.names.size(); i++)
        names += (i ? "," : "") + Quoted(overrides.names[i].first) + ":" +
                 Quoted(overrides.names[i].second);
    names += "}";
    return "(function(){var names=" + names +
           ";var myIp=" + (overrides.myIp.empty() ? std::string("null") : Quoted(overrides.myIp)) +
           ";var showCalls=" + (overrides.showCalls ? "true" : "false") + ";" + WRAPPERS + "})();";
}

std::string EvaluatePac(const std::string& script, const std::string& url, const std::string& host,
                        const PacOverrides& overrides)
{
    bool plain = overrides.myIp.empty() && overrides.names.empty() && !overrides.showCalls;
    std::string whole = plain ? script : PacPrologue(overrides) + script;
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    if (!EvaluatePacScript(whole.data(), static_cast<uint32_t>(whole.size()), url.c_str(),
                           host.c_str(), &list))
        return "";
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
    FreeProxyList(&list);
    return answer;
}

std::string DescribePacAnswer(const std::string& script, const std::string& url,
                              const std::string& host, bool showCalls)
{
    PacOverrides overrides;
    overrides.showCalls = showCalls;
    std::string answer = EvaluatePac(script, url, host, overrides);
    return answer.empty() ? "(the evaluation failed)" : answer;
}
