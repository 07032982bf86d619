// 5,000 nested groups: deeper than a 1 MiB stack holds, within a 2 MiB one.
function FindProxyForURL(url, host) {
    var pattern = new RegExp("(".repeat(5000) + "a" + ")".repeat(5000));
    return pattern.test("a") ? "DIRECT" : "DIRECT";
}
