// Seasonal and weekly rules written with day and month names in lower and
// mixed case, and "gmt", as browsers take them.
function FindProxyForURL(url, host) {
    if (dnsDomainIs(host, ".shop.example") && dateRange(1, "jan", 2000, 31, "dec", 3000))
        return "PROXY shop-gw.corp.lan:3128";
    if (dnsDomainIs(host, ".sale.example") && dateRange(1, "Dec", 2026, 31, "Dec", 2026))
        return "PROXY sale-gw.corp.lan:3128";
    if (dnsDomainIs(host, ".report.example") && weekdayRange("mon", "fri"))
        return "PROXY office-hours.corp.lan:3128";
    if (dnsDomainIs(host, ".batch.example") && weekdayRange("Sat", "Sun", "gmt"))
        return "PROXY weekend.corp.lan:3128";
    return "DIRECT";
}
