// Rules written for browsers' shExpMatch, whose pattern is a regular
// expression but for '.', '*' and '?': groups with alternatives, classes,
// counted repetitions, as scripts in the field use them.
function FindProxyForURL(url, host) {
    if (shExpMatch(host, "(*.abcdomain.com|abcdomain.com)"))
        return "DIRECT";
    if (shExpMatch(host, "(www|mail|ftp).partner.example"))
        return "PROXY partner-gw.corp.lan:3128";
    if (shExpMatch(host, "host[0-9][0-9].lab.lan"))
        return "PROXY lab-gw.corp.lan:3128";
    if (shExpMatch(host, "node-[a-f]{2}.grid.lan"))
        return "PROXY grid-gw.corp.lan:3128";
    if (shExpMatch(url, "http://*.cdn.example/(img|css|js)/*"))
        return "PROXY cache.corp.lan:3128; DIRECT";
    if (shExpMatch(host, "*.(de|fr|it)"))
        return "PROXY eu-gw.corp.lan:3128";
    // '?' stays the wildcard of one character, behind a group too: this
    // rule wants one more character than its writer meant.
    if (shExpMatch(host, "(*.)?intra.example"))
        return "DIRECT";
    if (shExpMatch(host, "*.example.com") || shExpMatch(host, "example.com"))
        return "PROXY web.corp.lan:3128";
    return "PROXY default.corp.lan:3128; DIRECT";
}
