// The first proxy refuses connections, the second answers 500.
function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:23227; PROXY 127.0.0.1:23222; DIRECT";
}
