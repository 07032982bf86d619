// 9,990 nested groups: the regular-expression compiler and matcher recurse
// once a group, deeper than a 2 MiB stack holds.
function FindProxyForURL(url, host) {
    var pattern = new RegExp("(".repeat(9990) + "a" + ")".repeat(9990));
    return pattern.test("a") ? "DIRECT" : "DIRECT";
}
