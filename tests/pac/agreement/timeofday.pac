// Office hours and maintenance windows: the time helpers in every form.
function FindProxyForURL(url, host) {
    // Nightly backups go direct from 22:00 to 06:00 (a range over midnight).
    if (dnsDomainIs(host, ".backup.corp.lan") && timeRange(22, 6))
        return "DIRECT";
    // Weekend-only mirror, FRI to MON wrapping over the weekend.
    if (dnsDomainIs(host, ".mirror.example") && weekdayRange("FRI", "MON"))
        return "PROXY weekend-mirror.corp.lan:3128";
    // Weekdays by the book, in UTC.
    if (dnsDomainIs(host, ".trading.example")) {
        if (weekdayRange("MON", "FRI", "GMT") && timeRange(8, 30, 16, 30, "GMT"))
            return "PROXY trading-proxy.corp.lan:8080";
        return "PROXY closed.corp.lan:1";
    }
    // Lunch-time streaming allowance, to the second.
    if (dnsDomainIs(host, ".stream.example") && timeRange(12, 0, 0, 13, 29, 59))
        return "DIRECT";
    // The whole week, written the way many scripts write it.
    if (dnsDomainIs(host, ".week.example") && weekdayRange("MON", "SUN"))
        return "PROXY week.corp.lan:3128";
    if (dnsDomainIs(host, ".wed.example") && weekdayRange("WED"))
        return "PROXY wednesday.corp.lan:3128";
    // Seasonal rules.
    if (dnsDomainIs(host, ".winter.example") && dateRange("NOV", "FEB"))
        return "PROXY winter.corp.lan:3128";
    if (dnsDomainIs(host, ".summer.example") && dateRange("JUN", "AUG"))
        return "PROXY summer.corp.lan:3128";
    if (dnsDomainIs(host, ".december.example") && dateRange("DEC"))
        return "PROXY december.corp.lan:3128";
    if (dnsDomainIs(host, ".firsthalf.example") && dateRange(1, 15))
        return "PROXY firsthalf.corp.lan:3128";
    if (dnsDomainIs(host, ".monthend.example") && dateRange(25, 5))
        return "PROXY monthend.corp.lan:3128";
    if (dnsDomainIs(host, ".holiday.example") && dateRange(20, "DEC", 6, "JAN"))
        return "PROXY holiday.corp.lan:3128";
    if (dnsDomainIs(host, ".q4.example") && dateRange(1, "OCT", 31, "DEC"))
        return "PROXY q4.corp.lan:3128";
    if (dnsDomainIs(host, ".project.example") &&
        dateRange(1, "DEC", 2026, 31, "JAN", 2027))
        return "PROXY project.corp.lan:3128";
    if (dnsDomainIs(host, ".year.example") && dateRange(2026))
        return "PROXY year2026.corp.lan:3128";
    if (dnsDomainIs(host, ".years.example") && dateRange("OCT", 2026, "MAR", 2027))
        return "PROXY years.corp.lan:3128";
    if (dnsDomainIs(host, ".gmt.example") && timeRange(10, "GMT"))
        return "PROXY gmt-ten.corp.lan:3128";
    if (dnsDomainIs(host, ".hours.example") && timeRange(9, 17))
        return "PROXY office.corp.lan:3128";
    if (dnsDomainIs(host, ".minutes.example") && timeRange(13, 0, 13, 45))
        return "PROXY minutes.corp.lan:3128";
    if (dnsDomainIs(host, ".bad.example") && (timeRange(25) || dateRange("Dec") || weekdayRange("Mon")))
        return "PROXY never.corp.lan:3128";
    return "DIRECT";
}
