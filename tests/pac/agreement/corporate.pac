// A corporate PAC script in the usual shape: plain names and the own
// domains go direct, a few hundred partner and service domains have their
// own proxies, private networks of resolved hosts go direct, the rest goes
// through the main proxies with a fallback.
function FindProxyForURL(url, host) {
    if (isPlainHostName(host) || localHostOrDomainIs(host, "intranet.corp.lan"))
        return "DIRECT";
    if (dnsDomainIs(host, ".corp.lan") || dnsDomainIs(host, ".corp.example"))
        return "DIRECT";
    if (shExpMatch(url, "*://*.updates.example/*") || shExpMatch(url, "*/windowsupdate/*"))
        return "PROXY update-proxy.corp.lan:8080; DIRECT";
    if (url.substring(0, 6) == "https:" && shExpMatch(host, "*.bank*.example"))
        return "PROXY secure-proxy.corp.lan:8443";
    if (dnsDomainIs(host, ".sales.corp-partner.example"))
        return "PROXY sales-gw.corp.lan:3128; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".hr.corp-partner.example"))
        return "PROXY hr-gw.corp.lan:3129; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".finance.corp-partner.example"))
        return "PROXY finance-gw.corp.lan:3130; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".legal.corp-partner.example"))
        return "PROXY legal-gw.corp.lan:3131; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".dev.corp-partner.example"))
        return "PROXY dev-gw.corp.lan:3132; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".ops.corp-partner.example"))
        return "PROXY ops-gw.corp.lan:3133; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".lab.corp-partner.example"))
        return "PROXY lab-gw.corp.lan:3134; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".qa.corp-partner.example"))
        return "PROXY qa-gw.corp.lan:3135; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".support.corp-partner.example"))
        return "PROXY support-gw.corp.lan:3136; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".it.corp-partner.example"))
        return "PROXY it-gw.corp.lan:3137; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".design.corp-partner.example"))
        return "PROXY design-gw.corp.lan:3138; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".research.corp-partner.example"))
        return "PROXY research-gw.corp.lan:3139; PROXY gw.corp.lan:3128";
    if (dnsDomainIs(host, ".partner0.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner1.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner2.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner3.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner4.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner5.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner6.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner7.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner8.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner9.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner10.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner11.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner12.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner13.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner14.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner15.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner16.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner17.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner18.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner19.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner20.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner21.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner22.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner23.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner24.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner25.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner26.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner27.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner28.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner29.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner30.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner31.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner32.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner33.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner34.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner35.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner36.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner37.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner38.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner39.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner40.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner41.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner42.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner43.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner44.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner45.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner46.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner47.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner48.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner49.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner50.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner51.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner52.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner53.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner54.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner55.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner56.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner57.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner58.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner59.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner60.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner61.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner62.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner63.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner64.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner65.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner66.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner67.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner68.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner69.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner70.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner71.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner72.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner73.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner74.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner75.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner76.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner77.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner78.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner79.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner80.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner81.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner82.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner83.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner84.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner85.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner86.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner87.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner88.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner89.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner90.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner91.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner92.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner93.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner94.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner95.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner96.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner97.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner98.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner99.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner100.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner101.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner102.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (dnsDomainIs(host, ".partner103.example"))
        return "PROXY partner-proxy5.corp.lan:8005";
    if (dnsDomainIs(host, ".partner104.example"))
        return "PROXY partner-proxy6.corp.lan:8006";
    if (dnsDomainIs(host, ".partner105.example"))
        return "PROXY partner-proxy0.corp.lan:8000";
    if (dnsDomainIs(host, ".partner106.example"))
        return "PROXY partner-proxy1.corp.lan:8001";
    if (dnsDomainIs(host, ".partner107.example"))
        return "PROXY partner-proxy2.corp.lan:8002";
    if (dnsDomainIs(host, ".partner108.example"))
        return "PROXY partner-proxy3.corp.lan:8003";
    if (dnsDomainIs(host, ".partner109.example"))
        return "PROXY partner-proxy4.corp.lan:8004";
    if (shExpMatch(host, "*.svc0.cloud.example") || shExpMatch(host, "svc0.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc1.cloud.example") || shExpMatch(host, "svc1.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc2.cloud.example") || shExpMatch(host, "svc2.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc3.cloud.example") || shExpMatch(host, "svc3.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc4.cloud.example") || shExpMatch(host, "svc4.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc5.cloud.example") || shExpMatch(host, "svc5.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc6.cloud.example") || shExpMatch(host, "svc6.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc7.cloud.example") || shExpMatch(host, "svc7.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc8.cloud.example") || shExpMatch(host, "svc8.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc9.cloud.example") || shExpMatch(host, "svc9.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc10.cloud.example") || shExpMatch(host, "svc10.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc11.cloud.example") || shExpMatch(host, "svc11.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc12.cloud.example") || shExpMatch(host, "svc12.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc13.cloud.example") || shExpMatch(host, "svc13.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc14.cloud.example") || shExpMatch(host, "svc14.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc15.cloud.example") || shExpMatch(host, "svc15.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc16.cloud.example") || shExpMatch(host, "svc16.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc17.cloud.example") || shExpMatch(host, "svc17.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc18.cloud.example") || shExpMatch(host, "svc18.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc19.cloud.example") || shExpMatch(host, "svc19.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc20.cloud.example") || shExpMatch(host, "svc20.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc21.cloud.example") || shExpMatch(host, "svc21.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc22.cloud.example") || shExpMatch(host, "svc22.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc23.cloud.example") || shExpMatch(host, "svc23.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc24.cloud.example") || shExpMatch(host, "svc24.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc25.cloud.example") || shExpMatch(host, "svc25.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc26.cloud.example") || shExpMatch(host, "svc26.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc27.cloud.example") || shExpMatch(host, "svc27.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc28.cloud.example") || shExpMatch(host, "svc28.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc29.cloud.example") || shExpMatch(host, "svc29.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc30.cloud.example") || shExpMatch(host, "svc30.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc31.cloud.example") || shExpMatch(host, "svc31.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc32.cloud.example") || shExpMatch(host, "svc32.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc33.cloud.example") || shExpMatch(host, "svc33.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc34.cloud.example") || shExpMatch(host, "svc34.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc35.cloud.example") || shExpMatch(host, "svc35.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc36.cloud.example") || shExpMatch(host, "svc36.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc37.cloud.example") || shExpMatch(host, "svc37.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc38.cloud.example") || shExpMatch(host, "svc38.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc39.cloud.example") || shExpMatch(host, "svc39.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc40.cloud.example") || shExpMatch(host, "svc40.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc41.cloud.example") || shExpMatch(host, "svc41.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc42.cloud.example") || shExpMatch(host, "svc42.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc43.cloud.example") || shExpMatch(host, "svc43.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc44.cloud.example") || shExpMatch(host, "svc44.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc45.cloud.example") || shExpMatch(host, "svc45.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc46.cloud.example") || shExpMatch(host, "svc46.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc47.cloud.example") || shExpMatch(host, "svc47.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc48.cloud.example") || shExpMatch(host, "svc48.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc49.cloud.example") || shExpMatch(host, "svc49.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc50.cloud.example") || shExpMatch(host, "svc50.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc51.cloud.example") || shExpMatch(host, "svc51.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc52.cloud.example") || shExpMatch(host, "svc52.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc53.cloud.example") || shExpMatch(host, "svc53.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc54.cloud.example") || shExpMatch(host, "svc54.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc55.cloud.example") || shExpMatch(host, "svc55.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc56.cloud.example") || shExpMatch(host, "svc56.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc57.cloud.example") || shExpMatch(host, "svc57.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc58.cloud.example") || shExpMatch(host, "svc58.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc59.cloud.example") || shExpMatch(host, "svc59.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc60.cloud.example") || shExpMatch(host, "svc60.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc61.cloud.example") || shExpMatch(host, "svc61.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc62.cloud.example") || shExpMatch(host, "svc62.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc63.cloud.example") || shExpMatch(host, "svc63.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc64.cloud.example") || shExpMatch(host, "svc64.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc65.cloud.example") || shExpMatch(host, "svc65.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc66.cloud.example") || shExpMatch(host, "svc66.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc67.cloud.example") || shExpMatch(host, "svc67.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc68.cloud.example") || shExpMatch(host, "svc68.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc69.cloud.example") || shExpMatch(host, "svc69.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc70.cloud.example") || shExpMatch(host, "svc70.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc71.cloud.example") || shExpMatch(host, "svc71.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc72.cloud.example") || shExpMatch(host, "svc72.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc73.cloud.example") || shExpMatch(host, "svc73.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc74.cloud.example") || shExpMatch(host, "svc74.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(host, "*.svc75.cloud.example") || shExpMatch(host, "svc75.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9000; DIRECT";
    if (shExpMatch(host, "*.svc76.cloud.example") || shExpMatch(host, "svc76.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9001; DIRECT";
    if (shExpMatch(host, "*.svc77.cloud.example") || shExpMatch(host, "svc77.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9002; DIRECT";
    if (shExpMatch(host, "*.svc78.cloud.example") || shExpMatch(host, "svc78.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9003; DIRECT";
    if (shExpMatch(host, "*.svc79.cloud.example") || shExpMatch(host, "svc79.cloud.example"))
        return "PROXY cloud-proxy.corp.lan:9004; DIRECT";
    if (shExpMatch(url, "http://media0.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media1.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media2.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media3.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media4.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media5.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media6.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media7.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media8.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media9.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media10.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media11.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media12.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media13.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media14.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media15.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media16.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media17.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media18.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media19.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media20.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media21.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media22.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media23.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media24.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media25.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media26.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media27.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media28.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media29.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media30.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media31.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media32.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media33.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media34.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media35.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media36.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media37.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media38.cdn.example/*.mp4*"))
        return "DIRECT";
    if (shExpMatch(url, "http://media39.cdn.example/*.mp4*"))
        return "DIRECT";
    if (localHostOrDomainIs(host, "app0.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app1.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app2.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app3.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app4.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app5.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app6.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app7.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app8.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app9.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app10.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app11.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app12.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app13.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app14.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app15.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app16.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app17.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app18.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app19.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app20.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app21.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app22.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app23.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app24.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app25.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app26.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app27.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app28.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (localHostOrDomainIs(host, "app29.branch.example"))
        return "PROXY branch-proxy.corp.lan:3128";
    if (dnsDomainLevels(host) > 6)
        return "PROXY deep-proxy.corp.lan:3128";
    if (isResolvable(host)) {
        var ip = dnsResolve(host);
        if (isInNet(ip, "10.0.0.0", "255.0.0.0"))
            return "DIRECT";
        if (isInNet(ip, "172.16.0.0", "255.240.0.0"))
            return "DIRECT";
        if (isInNet(ip, "192.168.0.0", "255.255.0.0"))
            return "DIRECT";
        if (isInNet(ip, "127.0.0.0", "255.0.0.0"))
            return "DIRECT";
        if (isInNet(ip, "169.254.0.0", "255.255.0.0"))
            return "DIRECT";
        if (isInNet(host, "100.64.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3100";
        if (isInNet(host, "100.65.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3101";
        if (isInNet(host, "100.66.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3102";
        if (isInNet(host, "100.67.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3103";
        if (isInNet(host, "100.68.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3104";
        if (isInNet(host, "100.69.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3105";
        if (isInNet(host, "100.70.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3106";
        if (isInNet(host, "100.71.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3107";
        if (isInNet(host, "100.72.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3108";
        if (isInNet(host, "100.73.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3109";
        if (isInNet(host, "100.74.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3110";
        if (isInNet(host, "100.75.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3111";
        if (isInNet(host, "100.76.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3112";
        if (isInNet(host, "100.77.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3113";
        if (isInNet(host, "100.78.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3114";
        if (isInNet(host, "100.79.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3115";
        if (isInNet(host, "100.80.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3116";
        if (isInNet(host, "100.81.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3117";
        if (isInNet(host, "100.82.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3118";
        if (isInNet(host, "100.83.0.0", "255.255.0.0"))
            return "PROXY carrier-proxy.corp.lan:3119";
    }
    return "PROXY proxy1.corp.lan:3128; PROXY proxy2.corp.lan:3128; DIRECT";
}
