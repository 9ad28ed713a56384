#include "core/host_port.h"

namespace zentar {

HostPortText splitHostPortText(std::string_view text) {
  HostPortText out;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      out.fault = HostPortText::Fault::unclosedBracket;
      return out;
    }
    const std::string_view after = text.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      out.fault = HostPortText::Fault::textAfterBracket;
      return out;
    }
    out.bracketed = true;
    out.host = text.substr(1, close - 1);
    if (!after.empty()) out.port = after.substr(1);
    return out;
  }
  const std::size_t colon = text.find(':');
  out.host = text.substr(0, colon);
  if (colon != std::string_view::npos) out.port = text.substr(colon + 1);
  return out;
}

std::optional<int> parsePortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 65535) return std::nullopt;
  return n;
}

}  // namespace zentar
