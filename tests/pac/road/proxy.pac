// The first proxy refuses connections, so the request goes on to Squid.
function FindProxyForURL(url, host) {
  if (host == "127.0.0.1")
    return "PROXY 127.0.0.1:23269; PROXY 127.0.0.1:23263";
  return "DIRECT";
}
