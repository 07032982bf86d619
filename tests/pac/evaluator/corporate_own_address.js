// A corporate routing script of the usual shape: direct for the internal
// domains and private networks, partners through their own proxies, the
// office network chosen by this computer's own address, a default chain.
// The own address is taken at top level, as such scripts do; here it is
// localhost's rather than myIpAddress(), so that the script asks no name
// server and routes the same on every machine.

var OWN_ADDRESS = dnsResolve("localhost");
var DEFAULT_CHAIN = "PROXY proxy1.corp.example:3128; PROXY proxy2.corp.example:3128; DIRECT";
var BLACKHOLE = "PROXY 127.0.0.1:9";

var DIRECT_DOMAINS = [
    ".dept1.lan",
    ".dept2.lan",
    ".dept3.lan",
    ".dept4.lan",
    ".dept5.lan",
    ".dept6.lan",
    ".dept7.lan",
    ".dept8.lan",
    ".dept9.lan",
    ".dept10.lan",
    ".dept11.lan",
    ".dept12.lan",
    ".corp.example",
    ".intranet.example",
    ".build.example",
    ".wiki.example",
    ".mail.example",
    ".hr.example",
    ".branch1.corp.example",
    ".branch2.corp.example",
    ".branch3.corp.example",
    ".branch4.corp.example",
    ".branch5.corp.example",
    ".branch6.corp.example",
    ".branch7.corp.example",
    ".branch8.corp.example",
    ".branch9.corp.example",
    ".branch10.corp.example",
    ".branch11.corp.example",
    ".branch12.corp.example",
    ".branch13.corp.example",
    ".branch14.corp.example",
    ".branch15.corp.example",
    ".branch16.corp.example",
    ".branch17.corp.example",
    ".branch18.corp.example",
    ".branch19.corp.example",
    ".branch20.corp.example",
];

var BLOCKED_URLS = [
    "*.adnet1.example/*",
    "*.adnet2.example/*",
    "*.adnet3.example/*",
    "*.adnet4.example/*",
    "*.adnet5.example/*",
    "*.adnet6.example/*",
    "*.adnet7.example/*",
    "*.adnet8.example/*",
    "*.ads.example/*",
    "*://tracker.*",
    "*.doubleclick.example/*",
    "*/telemetry/*",
    "*.metrics.example/*",
    "*://*.beacon.example/*",
];

var PARTNERS = [
    ["*.supplier1.example", "PROXY sp2.corp.example:3129; DIRECT"],
    ["*.supplier2.example", "PROXY sp3.corp.example:3130; DIRECT"],
    ["*.supplier3.example", "PROXY sp4.corp.example:3131; DIRECT"],
    ["*.supplier4.example", "PROXY sp1.corp.example:3128; DIRECT"],
    ["*.supplier5.example", "PROXY sp2.corp.example:3129; DIRECT"],
    ["*.supplier6.example", "PROXY sp3.corp.example:3130; DIRECT"],
    ["*.supplier7.example", "PROXY sp4.corp.example:3131; DIRECT"],
    ["*.supplier8.example", "PROXY sp1.corp.example:3128; DIRECT"],
    ["*.supplier9.example", "PROXY sp2.corp.example:3129; DIRECT"],
    ["*.supplier10.example", "PROXY sp3.corp.example:3130; DIRECT"],
    ["*.supplier11.example", "PROXY sp4.corp.example:3131; DIRECT"],
    ["*.supplier12.example", "PROXY sp1.corp.example:3128; DIRECT"],
    ["*.supplier13.example", "PROXY sp2.corp.example:3129; DIRECT"],
    ["*.supplier14.example", "PROXY sp3.corp.example:3130; DIRECT"],
    ["*.supplier15.example", "PROXY sp4.corp.example:3131; DIRECT"],
    ["*.supplier16.example", "PROXY sp1.corp.example:3128; DIRECT"],
    ["*.supplier17.example", "PROXY sp2.corp.example:3129; DIRECT"],
    ["*.supplier18.example", "PROXY sp3.corp.example:3130; DIRECT"],
    ["*.supplier19.example", "PROXY sp4.corp.example:3131; DIRECT"],
    ["*.supplier20.example", "PROXY sp1.corp.example:3128; DIRECT"],
    ["*.partner1.example", "PROXY pp2.corp.example:8081"],
    ["*.partner2.example", "PROXY pp3.corp.example:8082"],
    ["*.partner3.example", "PROXY pp1.corp.example:8080"],
    ["*.partner4.example", "PROXY pp2.corp.example:8081"],
    ["*.partner5.example", "PROXY pp3.corp.example:8082"],
    ["*.partner6.example", "PROXY pp1.corp.example:8080"],
    ["*.partner7.example", "PROXY pp2.corp.example:8081"],
    ["*.partner8.example", "PROXY pp3.corp.example:8082"],
    ["*.partner9.example", "PROXY pp1.corp.example:8080"],
    ["*.partner10.example", "PROXY pp2.corp.example:8081"],
    ["*.partner11.example", "PROXY pp3.corp.example:8082"],
    ["*.partner12.example", "PROXY pp1.corp.example:8080"],
];

var PRIVATE_NETS = [
    ["10.0.0.0", "255.0.0.0"],
    ["172.16.0.0", "255.240.0.0"],
    ["192.168.0.0", "255.255.0.0"],
    ["127.0.0.0", "255.0.0.0"],
    ["100.64.0.0", "255.192.0.0"],
];

var SITE_NETS = [
    ["192.168.1.0", "255.255.255.0", "PROXY office1.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.2.0", "255.255.255.0", "PROXY office2.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.3.0", "255.255.255.0", "PROXY office3.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.4.0", "255.255.255.0", "PROXY office4.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.5.0", "255.255.255.0", "PROXY office5.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.6.0", "255.255.255.0", "PROXY office6.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.7.0", "255.255.255.0", "PROXY office7.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.8.0", "255.255.255.0", "PROXY office8.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.9.0", "255.255.255.0", "PROXY office9.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.10.0", "255.255.255.0", "PROXY office10.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.11.0", "255.255.255.0", "PROXY office11.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.12.0", "255.255.255.0", "PROXY office12.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.13.0", "255.255.255.0", "PROXY office13.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.14.0", "255.255.255.0", "PROXY office14.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.15.0", "255.255.255.0", "PROXY office15.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.16.0", "255.255.255.0", "PROXY office16.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.17.0", "255.255.255.0", "PROXY office17.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.18.0", "255.255.255.0", "PROXY office18.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.19.0", "255.255.255.0", "PROXY office19.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.20.0", "255.255.255.0", "PROXY office20.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.21.0", "255.255.255.0", "PROXY office21.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.22.0", "255.255.255.0", "PROXY office22.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.23.0", "255.255.255.0", "PROXY office23.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["192.168.24.0", "255.255.255.0", "PROXY office24.corp.example:8080; PROXY proxy1.corp.example:3128"],
    ["10.1.0.0", "255.255.0.0", "PROXY site1.corp.example:3128; DIRECT"],
    ["10.2.0.0", "255.255.0.0", "PROXY site2.corp.example:3128; DIRECT"],
    ["10.3.0.0", "255.255.0.0", "PROXY site3.corp.example:3128; DIRECT"],
    ["10.4.0.0", "255.255.0.0", "PROXY site4.corp.example:3128; DIRECT"],
    ["10.5.0.0", "255.255.0.0", "PROXY site5.corp.example:3128; DIRECT"],
    ["10.6.0.0", "255.255.0.0", "PROXY site6.corp.example:3128; DIRECT"],
    ["10.7.0.0", "255.255.0.0", "PROXY site7.corp.example:3128; DIRECT"],
    ["10.8.0.0", "255.255.0.0", "PROXY site8.corp.example:3128; DIRECT"],
    ["10.9.0.0", "255.255.0.0", "PROXY site9.corp.example:3128; DIRECT"],
    ["10.10.0.0", "255.255.0.0", "PROXY site10.corp.example:3128; DIRECT"],
    ["10.11.0.0", "255.255.0.0", "PROXY site11.corp.example:3128; DIRECT"],
    ["10.12.0.0", "255.255.0.0", "PROXY site12.corp.example:3128; DIRECT"],
    ["10.13.0.0", "255.255.0.0", "PROXY site13.corp.example:3128; DIRECT"],
    ["10.14.0.0", "255.255.0.0", "PROXY site14.corp.example:3128; DIRECT"],
    ["10.15.0.0", "255.255.0.0", "PROXY site15.corp.example:3128; DIRECT"],
    ["10.16.0.0", "255.255.0.0", "PROXY site16.corp.example:3128; DIRECT"],
    ["10.17.0.0", "255.255.0.0", "PROXY site17.corp.example:3128; DIRECT"],
    ["10.18.0.0", "255.255.0.0", "PROXY site18.corp.example:3128; DIRECT"],
    ["10.19.0.0", "255.255.0.0", "PROXY site19.corp.example:3128; DIRECT"],
    ["10.20.0.0", "255.255.0.0", "PROXY site20.corp.example:3128; DIRECT"],
    ["10.21.0.0", "255.255.0.0", "PROXY site21.corp.example:3128; DIRECT"],
    ["10.22.0.0", "255.255.0.0", "PROXY site22.corp.example:3128; DIRECT"],
    ["10.23.0.0", "255.255.0.0", "PROXY site23.corp.example:3128; DIRECT"],
    ["10.24.0.0", "255.255.0.0", "PROXY site24.corp.example:3128; DIRECT"],
];

function isDottedAddress(text) {
    return /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(text);
}

function inAnyNet(address, nets) {
    for (var i = 0; i < nets.length; i++) {
        if (isInNet(address, nets[i][0], nets[i][1]))
            return true;
    }
    return false;
}

function siteChain() {
    for (var i = 0; i < SITE_NETS.length; i++) {
        if (isInNet(OWN_ADDRESS, SITE_NETS[i][0], SITE_NETS[i][1]))
            return SITE_NETS[i][2];
    }
    return DEFAULT_CHAIN;
}

function FindProxyForURL(url, host) {
    host = host.toLowerCase();

    if (isPlainHostName(host) || localHostOrDomainIs(host, "localhost.localdomain"))
        return "DIRECT";

    for (var i = 0; i < BLOCKED_URLS.length; i++) {
        if (shExpMatch(url, BLOCKED_URLS[i]))
            return BLACKHOLE;
    }

    for (var d = 0; d < DIRECT_DOMAINS.length; d++) {
        if (dnsDomainIs(host, DIRECT_DOMAINS[d]))
            return "DIRECT";
    }

    if (isDottedAddress(host) && inAnyNet(host, PRIVATE_NETS))
        return "DIRECT";

    for (var p = 0; p < PARTNERS.length; p++) {
        if (shExpMatch(host, PARTNERS[p][0]))
            return PARTNERS[p][1];
    }

    if (shExpMatch(url, "https://*") && dnsDomainLevels(host) > 3)
        return "PROXY deep.corp.example:3129; " + DEFAULT_CHAIN;

    if (shExpMatch(host, "*.download.example") || shExpMatch(url, "*.iso"))
        return "PROXY bulk.corp.example:8081; DIRECT";

    if (shExpMatch(host, "ftp.*") || shExpMatch(url, "ftp://*"))
        return "PROXY ftp-gw.corp.example:2121";

    if (shExpMatch(host, "*.cdn?.example"))
        return "PROXY cdn.corp.example:3128; DIRECT";

    return siteChain();
}
