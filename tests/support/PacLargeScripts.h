/* Generated PAC scripts of the sizes that generated lists reach: a domain
 * list turned into one object literal, and one shExpMatch rule per domain.
 * Made by the tests, not kept as files. */
#ifndef ORVISTO_TEST_PACLARGESCRIPTS_H
#define ORVISTO_TEST_PACLARGESCRIPTS_H

#include <string>

/* The name of list entry i. */
inline std::string PacListedDomain(int i)
{
    return "k" + std::to_string(i) + ".test";
}

/*
 * One object literal of keys domain names (about 17 bytes each), looked up
 * by every suffix of the host: a listed domain and its subdomains go to the
 * proxy, everything else directly.
 */
inline std::string DomainListPacScript(int keys)
{
    std::string script = "var domains = {\n";
    script.reserve(static_cast<size_t>(keys) * 18 + 1024);
    for (int i = 0; i < keys; i++)
        script += "\"" + PacListedDomain(i) + "\":1,\n";
    script += "\"\":0};\n"
              "var proxy = \"PROXY list-proxy.corp.lan:3128;\";\n"
              "var direct = \"DIRECT;\";\n"
              "var hasOwnProperty = Object.hasOwnProperty;\n"
              "function FindProxyForURL(url, host) {\n"
              "    var suffix;\n"
              "    var pos = host.lastIndexOf('.');\n"
              "    pos = host.lastIndexOf('.', pos - 1);\n"
              "    while (1) {\n"
              "        if (pos <= 0) {\n"
              "            if (hasOwnProperty.call(domains, host)) return proxy;\n"
              "            return direct;\n"
              "        }\n"
              "        suffix = host.substring(pos + 1);\n"
              "        if (hasOwnProperty.call(domains, suffix)) return proxy;\n"
              "        pos = host.lastIndexOf('.', pos - 1);\n"
              "    }\n"
              "}\n";
    return script;
}

/* rules rules, one a line: if (shExpMatch(host, "*.rN.example")) return
 * a proxy of its own; then DIRECT. */
inline std::string ShExpRulesPacScript(int rules)
{
    std::string script = "function FindProxyForURL(url, host) {\n";
    script.reserve(static_cast<size_t>(rules) * 80 + 1024);
    for (int i = 0; i < rules; i++) {
        const std::string n = std::to_string(i);
        script += "    if (shExpMatch(host, \"*.r" + n + ".example\")) return \"PROXY p" +
                  std::to_string(i % 100) + ".corp.lan:" + std::to_string(3000 + i % 7) + "\";\n";
    }
    return script + "    return \"DIRECT\";\n}\n";
}

#endif
