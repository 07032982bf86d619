// A helper whose argument's toString calls the helper again, until the
// engine stops it: a few kilobytes of native stack a level.
function FindProxyForURL(url, host) {
    var looping = {
        toString: function () {
            dnsResolveEx(looping);
            return "127.0.0.1";
        }
    };
    dnsResolveEx(looping);
    return "DIRECT";
}
