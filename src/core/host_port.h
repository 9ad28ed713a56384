// Splitting "host:port" texts, a bracketed IPv6 host included: the lexical part shared by web
// addresses and game-server addresses, which each add their own rules and error texts; and the
// one rule of a plain game-server address.
#pragma once

#include <optional>
#include <string_view>

namespace zentar {

struct HostPortText {
  enum class Fault { none, unclosedBracket, textAfterBracket };
  std::string_view host;                 // without its brackets
  std::optional<std::string_view> port;  // the text after the colon; nothing without a colon
  bool bracketed = false;
  Fault fault = Fault::none;  // when set, host and port are empty
};

// "host", "host:port", "[host]" or "[host]:port". Without brackets the first colon ends the
// host, so a second colon stays in the port text ("a:b:80" gives "a" and "b:80").
HostPortText splitHostPortText(std::string_view text);

// A port number written as 1 to 5 ASCII digits with a value up to 65535; nothing otherwise.
std::optional<int> parsePortNumber(std::string_view text);

// Whether a text is a plain game-server address, the one rule for everything that starts the
// game or checks an address for it: a host name (ASCII letters, digits, hyphens, dots
// in labels of 1..63 characters that neither begin nor end with a hyphen), an IPv4 address
// (four decimal numbers 0..255 without leading zeros) or an IPv6 address in brackets, then a
// colon and a port 1..65535 in decimal digits without a leading zero. Nothing else: no spaces,
// signs, quotes, semicolons, control characters or percent-escapes.
bool plainAddress(std::string_view address);

}  // namespace zentar
