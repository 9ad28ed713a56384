/*
 * Fills message placeholders from arguments already turned into text, and prints play times;
 * unsuitable input still yields a text, not a failure.
 */
#include "core/format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zentar {

std::string formatArgs(std::string_view fmt, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // A percent sign that ends the format has no verb after it and is copied as it stands.
    if (c != '%' || i + 1 == fmt.size()) {
      out += c;
      continue;
    }
    char verb = fmt[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += args[next++];
    } else {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    }
  }
  if (next < args.size()) {
    out += "%!(EXTRA";
    for (; next < args.size(); ++next) out += " " + args[next];
    out += ")";
  }
  return out;
}

std::string formatPlayed(double seconds) {
  constexpr double kMax = 9999.0 * 3600;
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // The clamp comes before the cast, since converting a double beyond the integer's range is
  // undefined.
  const auto whole = static_cast<std::int64_t>(std::min(seconds, kMax));
  char buf[32];
  if (whole >= 3600) {
    // 3665 seconds give 3665/3600 = 1, 61 % 60 = 1 and 3665 % 60 = 5.
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
  }
  return buf;
}

}  // namespace zentar
