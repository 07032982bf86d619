// A script in the style written for browsers: addresses compared as numbers
// with convert_addr and bit masks, and the URL scheme taken apart by hand.
function FindProxyForURL(url, host) {
    var scheme = url.substring(0, url.indexOf(":"));
    if (scheme == "ftp")
        return "PROXY ftp-proxy.corp.lan:2121";
    if (!/^\d+\.\d+\.\d+\.\d+$/.test(host)) {
        if (shExpMatch(host, "*.local") || isPlainHostName(host))
            return "DIRECT";
        return "PROXY web-proxy.corp.lan:3128; DIRECT";
    }
    var addr = convert_addr(host);
    // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 and loopback.
    if ((addr & 0xff000000) == (convert_addr("10.0.0.0") & 0xff000000))
        return "DIRECT";
    if ((addr & 0xfff00000) == (convert_addr("172.16.0.0") & 0xfff00000))
        return "DIRECT";
    if ((addr & 0xffff0000) == (convert_addr("192.168.0.0") & 0xffff0000))
        return "DIRECT";
    if ((addr >>> 24) == 127)
        return "DIRECT";
    // Spread the rest over two proxies by the low bit of the address.
    if (addr & 1)
        return "PROXY odd-proxy.corp.lan:3128; PROXY even-proxy.corp.lan:3128";
    return "PROXY even-proxy.corp.lan:3128; PROXY odd-proxy.corp.lan:3128";
}
