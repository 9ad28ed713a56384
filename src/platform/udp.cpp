// The parts of the UDP exchange that do not depend on the socket interface: address splitting
// and error texts.
#include "platform/udp.h"

#include "core/host_port.h"

namespace zentar {

Result<HostPort> splitHostPort(std::string_view address) {
  auto bad = [&](const char* why) {
    return Error::of("неверный адрес сервера «" + std::string(address) + "»: " + why);
  };
  const HostPortText parts = splitHostPortText(address);
  if (parts.fault == HostPortText::Fault::unclosedBracket) return bad("нет закрывающей скобки");
  if (parts.fault == HostPortText::Fault::textAfterBracket || !parts.port) return bad("нет порта");
  // A bare IPv6 numeral would make the port ambiguous; it needs brackets.
  if (!parts.bracketed && parts.port->find(':') != std::string_view::npos)
    return bad("слишком много двоеточий");
  const auto port = parsePortNumber(*parts.port);
  if (!port) return bad("порт должен быть числом от 0 до 65535");
  return HostPort{std::string(parts.host), static_cast<std::uint16_t>(*port)};
}

std::string udpTimeoutText(const std::string& address) {
  return "сервер " + address + " не ответил вовремя";
}

}  // namespace zentar
