// The matcher recurses once a repetition of a group: 2,500 of them are
// deeper than a 1 MiB stack holds, within a 2 MiB one.
function FindProxyForURL(url, host) {
    return /^(?:(a)|b)*$/.test("ab".repeat(1250)) ? "DIRECT" : "DIRECT";
}
