// A corporate script as published, with typos in its networks: an octet of
// 265 or 300, a mask that ends in 256. No address has such an octet, so a
// rule that names one matches nothing and the script goes on to the next
// rule, as in browsers; before, the first such rule threw and every URL
// failed.
function FindProxyForURL(url, host) {
    var ip = myIpAddress();
    var literal = /^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$/.test(host);

    if (isPlainHostName(host) || dnsDomainIs(host, ".corp.lan") || host == "localhost")
        return "DIRECT";

    // Literal addresses: private networks direct, two partner networks
    // through their gateways (the lab's mask has a typo).
    if (literal) {
        if (isInNet(host, "10.0.0.0", "255.0.0.0") || isInNet(host, "192.168.0.0", "255.255.0.0") ||
            isInNet(host, "172.16.0.0", "255.240.0.0") || isInNet(host, "127.0.0.0", "255.0.0.0"))
            return "DIRECT";
        if (isInNet(host, "198.51.100.0", "255.255.255.256"))
            return "PROXY lab-gw.corp.lan:3128";
        if (isInNet(host, "203.0.113.0", "255.255.255.0"))
            return "PROXY partner-gw.corp.lan:3128";
        return "PROXY proxy1.corp.lan:3128; PROXY proxy2.corp.lan:3128";
    }

    // Branch offices by the client's own network. The first two were
    // meant to be 10.20.30.0 and 10.100.25.0.
    if (isInNet(ip, "10.20.300.0", "255.255.255.0"))
        return "PROXY branch-a.corp.lan:8080";
    if (isInNet(myIpAddress(), "10.100.265.0", "255.255.255.0"))
        return "PROXY branch-b.corp.lan:8080";
    if (shExpMatch(url, "https://*") && isInNet(ip, "10.20.0.0", "255.255.0.0"))
        return "PROXY branch-secure.corp.lan:8443";
    if (isInNet(ip, "10.20.0.0", "255.255.0.0"))
        return "PROXY branch-c.corp.lan:8080; DIRECT";
    return "PROXY proxy.corp.lan:3128; DIRECT";
}
