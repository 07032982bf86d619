// Never answers: a catch-all handler cannot keep it alive past the deadline.
function FindProxyForURL(url, host) {
    for (;;) {
        try {
            for (;;) {}
        } catch (e) {
        }
    }
}
