// The worst case of the shell matcher: each start of the last star runs
// through nearly the whole literal behind it before it fails, 4 MB of text
// against a 40 KB pattern (minutes of work without a deadline).
function FindProxyForURL(url, host) {
    var text = 'a'.repeat(4 * 1024 * 1024);
    var pattern = '*' + 'a'.repeat(40 * 1024) + 'b';
    return shExpMatch(text, pattern) ? 'PROXY no:1' : 'DIRECT';
}
