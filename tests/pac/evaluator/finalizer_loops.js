// Answers at once but leaves a finalizer that loops when the heap goes.
var trap = {};
Duktape.fin(trap, function () {
    for (;;) {}
});
function FindProxyForURL(url, host) {
    return "DIRECT";
}
