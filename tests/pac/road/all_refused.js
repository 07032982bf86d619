// Every proxy refuses connections.
function FindProxyForURL(url, host) {
    return "PROXY 127.0.0.1:23227; PROXY 127.0.0.1:23228; PROXY 127.0.0.1:23229";
}
