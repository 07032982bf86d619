// An IPv6-aware script in the style of Windows' resolver extensions.
function FindProxyForURLEx(url, host) {
    return FindProxyForURL(url, host);
}

function FindProxyForURL(url, host) {
    if (host == "version.check")
        return "PROXY v" + getClientVersion() + ".corp.lan:3128";
    if (shExpMatch(host, "sorted-*")) {
        var list = sortIpAddressList(host.substring(7).split("_").join(";"));
        return list ? "PROXY " + list.split(";")[0].split(":").join("-") + ".sorted:1" : "DIRECT";
    }
    if (!isResolvableEx(host))
        return "PROXY unresolved.corp.lan:3128";
    var addresses = dnsResolveEx(host);
    if (addresses == "")
        return "PROXY empty.corp.lan:3128";
    if (isInNetEx(host, "::1/128") || isInNetEx(host, "127.0.0.0/8"))
        return "DIRECT";
    if (isInNetEx(host, "fd00::/8"))
        return "PROXY ula-proxy.corp.lan:3128";
    if (isInNetEx(host, "2001:db8::/32"))
        return "PROXY doc-proxy.corp.lan:3128";
    if (isInNetEx(host, "10.0.0.0/8") || isInNetEx(host, "192.168.0.0/16"))
        return "DIRECT";
    if (isInNetEx(myIpAddressEx(), "10.20.0.0/16") && isInNetEx(host, "100.64.0.0/10"))
        return "PROXY carrier.corp.lan:3128";
    return "PROXY v6-proxy.corp.lan:3128; DIRECT";
}
