// The only proxy refuses connections; the destination is reached directly.
function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:23227; DIRECT";
}
