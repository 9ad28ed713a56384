// The game-server addresses every check of them is held to: what starts the game, what a
// cs16:// link may carry and what the configuration checker passes are one rule, so their
// tests share these tables.
#pragma once

#include <array>

namespace zentar::testing {

inline constexpr std::array kGoodServerAddresses = {
    "1.2.3.4:27015",
    "127.0.0.1:1",
    "0.0.0.0:65535",
    "255.255.255.255:27015",
    "localhost:27015",
    "cs.zentar.ru:27015",
    "CS-1.Zentar.RU:27016",
    "a:1",
    "xn--80aswg.xn--p1ai:27015",
    "1host.ru:27015",
    "1.2.3.4:65535",
    "[::1]:27015",
    "[2001:db8::1]:27015",
    "[::ffff:1.2.3.4]:27015",
    "[1:2:3:4:5:6:7:8]:27015",
    "[fe80::]:27015",
    "[::]:27015",
    "[A:b:C:d::]:1",
};

inline constexpr std::array kBadServerAddresses = {
    "",
    "1.2.3.4",
    "1.2.3.4:",
    ":27015",
    // ports
    "1.2.3.4:0",
    "1.2.3.4:65536",
    "1.2.3.4:99999",
    "1.2.3.4:027015",
    "1.2.3.4:08",
    "1.2.3.4:00000",
    "1.2.3.4:123456",
    "1.2.3.4:+27015",
    "1.2.3.4:-1",
    "1.2.3.4:2701a",
    "host:27015:27015",
    // console injection: spaces, plus signs, semicolons, quotes, line breaks, control bytes
    "1.2.3.4:27015 +exec x",
    "1.2.3.4:27015+exec",
    "1.2.3.4:27015;quit",
    "1.2.3.4:27015;+rcon x",
    "1.2.3.4:27015\"",
    "\"1.2.3.4:27015\"",
    "1.2.3.4:27015\n+exec x",
    "1.2.3.4:27015\r",
    "1.2.3.4:27015\t",
    " 1.2.3.4:27015",
    "1.2.3.4 :27015",
    "1.2.3.4:27015\x01",
    "1.2.3.4:27015\x7f",
    "+exec:27015",
    "1.2.3.4;quit:27015",
    "a b:1",
    // percent-escapes stay undecoded and are refused
    "1.2.3.4:27015%20%2Bexec%20x",
    "1.2.3.4%3A27015",
    "host%20x:27015",
    "[::1%25eth0]:27015",
    // not IPv4 and not a host name
    "256.1.1.1:27015",
    "1.2.3:27015",
    "01.2.3.4:27015",
    "1.2.3.4.5:27015",
    "-host:27015",
    "host-:27015",
    "a..b:27015",
    ".host:27015",
    "host.:27015",
    "хост.рф:27015",
    "host_name:27015",
    "user@host:27015",
    "1.2.3.4:27015/",
    "cs16://1.2.3.4:27015",
    // not IPv6 in brackets
    "::1:27015",
    "[::1]",
    "[::1:27015",
    "[1:2:3:4:5:6:7:8:9]:27015",
    "[1::2::3]:27015",
    "[:::1]:27015",
    "[12345::1]:27015",
    "[g::1]:27015",
    "[1:2:3:4:5:6:7]:27015",
    "[1:2:3:4:5:6:7:8::]:27015",
    "[1.2.3.4]:27015",
    "[]:27015",
};

}  // namespace zentar::testing
