// 3,000 nested function expressions: the script compiler recurses a few
// times each, deeper than a 1 MiB stack holds before its own limit.
function FindProxyForURL(url, host) {
    eval("(function () {".repeat(3000) + "})".repeat(3000));
    return "DIRECT";
}
