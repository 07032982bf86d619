// Answers as scripts in the field write them: extra blanks, lower-case
// keywords, trailing separators, kinds this library cannot use, nothing.
function FindProxyForURL(url, host) {
    var answers = {
        "blanks.example": "   PROXY   p1.corp.lan:3128  ;   DIRECT   ",
        "tabs.example": "PROXY\tp1.corp.lan:3128;\tDIRECT",
        "lower.example": "proxy p1.corp.lan:3128; direct",
        "mixed.example": "Proxy p1.corp.lan:3128; Direct",
        "trailing.example": "PROXY p1.corp.lan:3128;",
        "trailing2.example": "PROXY p1.corp.lan:3128; DIRECT;;",
        "leading.example": ";PROXY p1.corp.lan:3128",
        "empty.example": "",
        "blank.example": "   ",
        "socks.example": "SOCKS s1.corp.lan:1080; PROXY p1.corp.lan:3128",
        "socksonly.example": "SOCKS s1.corp.lan:1080",
        "https.example": "HTTPS p1.corp.lan:443; DIRECT",
        "noport.example": "PROXY p1.corp.lan; DIRECT",
        "badport.example": "PROXY p1.corp.lan:80a; DIRECT",
        "inner.example": "xxDIRECTxx",
        "many.example": "PROXY a:1;PROXY b:2;PROXY c:3;PROXY d:4;DIRECT",
        "ipv6lit.example": "PROXY [::1]:3128; DIRECT",
        "ipv6port.example": "PROXY [2001:db8::1]:8080; PROXY [::ffff:10.1.2.3]:3128",
        "ipv6open.example": "PROXY [::1:3128; DIRECT",
        "ipv6zone.example": "PROXY [fe80::1%eth0]:3128; PROXY p1.corp.lan:3128",
        "ipv6after.example": "PROXY [::1]x:3128; PROXY [p1.corp.lan]:3128; DIRECT",
        "direct.example": "DIRECT"
    };
    if (answers.hasOwnProperty(host))
        return answers[host];
    if (host == "number.example")
        return 5;
    if (host == "undefined.example")
        return undefined;
    return "DIRECT";
}
