// Keeps every block it makes, so the heap only grows.
var kept = [];
function FindProxyForURL(url, host) {
    for (var i = 0;; i++)
        kept.push('x'.repeat(1024) + i);
}
