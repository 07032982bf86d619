// Squid's port that demands Basic credentials.
function FindProxyForURL(url, host) {
  return "PROXY 127.0.0.1:23265";
}
