// The first proxy refuses connections, the second closes without answering.
function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:23227; PROXY 127.0.0.1:23223; DIRECT";
}
