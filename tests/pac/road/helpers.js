// Routes by one PAC helper function, chosen by the first path segment:
// proxy-a when the helper says yes, proxy-b when it says no. Only dotted
// addresses and names of /etc/hosts reach the resolving helpers, so that no
// query leaves the machine.
var YES = "PROXY 127.0.0.1:23224";
var NO = "PROXY 127.0.0.1:23225";
// Real scripts resolve names at top level.
var LOCAL = dnsResolve("localhost");

function decide(rule, url, host) {
    switch (rule) {
    case "args":
        return url == "http://www.dept1.lan:8080/args/q" && host == "www.dept1.lan";
    case "plain":
        return isPlainHostName(host);
    case "domain":
        return dnsDomainIs(host, ".dept1.lan");
    case "shhost":
        return shExpMatch(host, "*.dept1.lan");
    case "shurl":
        return shExpMatch(url, "http://*/shurl/file?.txt");
    case "local":
        return localHostOrDomainIs(host, "wiki.corp.lan");
    case "levels":
        return dnsDomainLevels(host) == 2;
    case "innet":
        return isInNet(host, "10.1.0.0", "255.255.0.0");
    case "exact":
        return isInNet(host, "127.0.0.1", "255.255.255.255");
    case "resolve":
        return dnsResolve(host) == LOCAL;
    case "resolvable":
        return isResolvable(host);
    }
    return false;
}

function FindProxyForURL(url, host) {
    var rule = url.split("/")[3];
    if (rule == "direct")
        return isInNet(host, "127.0.0.0", "255.0.0.0") ? "DIRECT" : NO;
    return decide(rule, url, host) ? YES : NO;
}
