// Formatting of "%v"-style message texts (trace lines, status messages).
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace zentar {

// Text form of a value as messages print it. A list prints as its elements separated by
// single spaces inside square brackets.
inline std::string toText(std::string_view s) { return std::string(s); }
inline std::string toText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string toText(const std::string& s) { return s; }
inline std::string toText(bool b) { return b ? "true" : "false"; }
template <std::integral T>
std::string toText(T v) {
  return std::to_string(v);
}
inline std::string toText(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    out += list[i];
  }
  out += ']';
  return out;
}

// Replaces each placeholder (%v, %s, %d) with the next argument's text; "%%" is a percent sign.
// A placeholder without an argument prints as "%!v(MISSING)"; extra arguments are appended
// as "%!(EXTRA ...)", so a wrong format never loses a value.
std::string formatArgs(std::string_view fmt, const std::vector<std::string>& args);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  return formatArgs(fmt, std::vector<std::string>{toText(args)...});
}

// Time spent on a game server as a player list shows it: "м:сс" under an hour ("45:32"),
// "ч:мм:сс" from an hour on ("1:01:05"), so the two never read alike. Fractions of a second are
// dropped; a negative or non-finite time is "0:00", and anything beyond 9999 hours shows as
// 9999 hours.
std::string formatPlayed(double seconds);

}  // namespace zentar
