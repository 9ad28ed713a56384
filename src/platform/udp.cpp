// The parts of the UDP exchange that do not depend on the socket interface: address splitting
// and error texts.
#include "platform/udp.h"

namespace zentar {

Result<HostPort> splitHostPort(std::string_view address) {
  auto bad = [&](const char* why) {
    return Error::of("неверный адрес сервера «" + std::string(address) + "»: " + why);
  };
  std::string_view host, port;
  if (!address.empty() && address.front() == '[') {
    std::size_t close = address.find(']');
    if (close == std::string_view::npos) return bad("нет закрывающей скобки");
    host = address.substr(1, close - 1);
    std::string_view rest = address.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return bad("нет порта");
    port = rest.substr(1);
  } else {
    std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return bad("нет порта");
    host = address.substr(0, colon);
    // A bare IPv6 numeral would make the port ambiguous; it needs brackets.
    if (host.find(':') != std::string_view::npos) return bad("слишком много двоеточий");
    port = address.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos) {
    return bad("порт должен быть числом от 0 до 65535");
  }
  unsigned long n = std::stoul(std::string(port));
  if (n > 65535) return bad("порт должен быть числом от 0 до 65535");
  return HostPort{std::string(host), static_cast<std::uint16_t>(n)};
}

std::string udpTimeoutText(const std::string& address) {
  return "сервер " + address + " не ответил вовремя";
}

}  // namespace zentar
