// Leaves the heap nearly full at top level and swallows the failure, so that
// the evaluator's own steps are the ones that meet the cap.
var kept = [];
try {
    for (var i = 0;; i++)
        kept.push(new Array(65537).join('x') + i);
} catch (e) {
}
function FindProxyForURL(url, host) {
    return "DIRECT";
}
