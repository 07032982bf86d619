// Leaves the heap full to the last few bytes at top level and swallows the
// failures, so that the evaluator's own steps are the ones that meet the cap.
var kept = [];
var serial = 0;
for (var size = 65536; size >= 8; size /= 2) {
    try {
        for (;;)
            kept.push('x'.repeat(size) + serial++);
    } catch (e) {
    }
}
function FindProxyForURL(url, host) {
    return "DIRECT";
}
