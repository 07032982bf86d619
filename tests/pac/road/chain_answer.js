// The first proxy refuses connections, the second answers.
function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:23227; PROXY 127.0.0.1:23224; DIRECT";
}
