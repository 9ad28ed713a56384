/*
 * Takes address texts apart and checks them character by character, without looking up any name.
 * splitHostPortText only cuts a text into host and port and judges neither, while plainAddress
 * applies the whole grammar: the port first, then one of three host forms. The pieces are views
 * into the caller's text, so they hold only while that text lives.
 */
#include "core/host_port.h"

#include <vector>

namespace zentar {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A decimal number of 1..maxDigits digits, no leading zero, at most `max`.
bool decimal(std::string_view s, std::size_t maxDigits, long max, bool allowZero) {
  // Checked before the loop so that v cannot overflow: callers allow at most 5 digits, which keeps
  // v below 100000.
  if (s.empty() || s.size() > maxDigits) return false;
  long v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  if (s.size() > 1 && s[0] == '0') return false;
  return v <= max && (allowZero || v > 0);
}

// Splits at every `sep`; empty pieces are kept.
std::vector<std::string_view> split(std::string_view s, char sep) {
  // There is always at least one piece: "1.2.3." splits into four, and the empty last one makes
  // ipv4 refuse it.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool ipv4(std::string_view s) {
  auto parts = split(s, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    if (!decimal(p, 3, 255, true)) return false;
  }
  return true;
}

// Counts the 16-bit groups of one side of "::"; an IPv4 tail counts as two.
bool ipv6Groups(std::string_view s, bool v4Tail, int& count) {
  if (s.empty()) return true;
  auto groups = split(s, ':');
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string_view g = groups[i];
    // A dotted tail may stand only as the very last group, so the side left of a "::" is checked
    // with v4Tail off.
    if (v4Tail && i + 1 == groups.size() && g.find('.') != std::string_view::npos) {
      if (!ipv4(g)) return false;
      count += 2;
      continue;
    }
    if (g.empty() || g.size() > 4) return false;
    for (char c : g) {
      if (!isHex(c)) return false;
    }
    ++count;
  }
  return true;
}

bool ipv6(std::string_view s) {
  int count = 0;
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) return ipv6Groups(s, true, count) && count == 8;
  std::string_view left = s.substr(0, gap), right = s.substr(gap + 2);
  // "::" stands for at least one group.
  return ipv6Groups(left, false, count) && ipv6Groups(right, true, count) && count <= 7;
}

bool hostName(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  for (auto label : split(s, '.')) {
    // The empty-label test refuses leading, doubled and trailing dots, so "example.com." fails.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      if (!isLetter(c) && !isDigit(c) && c != '-') return false;
    }
  }
  return true;
}

}  // namespace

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
    // "[::1]:" gives an empty port text, whereas "[::1]" gives no port at all.
    if (!after.empty()) out.port = after.substr(1);
    return out;
  }
  const std::size_t colon = text.find(':');
  out.host = text.substr(0, colon);
  if (colon != std::string_view::npos) out.port = text.substr(colon + 1);
  return out;
}

std::optional<int> parsePortNumber(std::string_view text) {
  // Five digits keep n within an int. Unlike the port rule in plainAddress, 0 and leading zeros
  // pass: "00080" gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 65535) return std::nullopt;
  return n;
}

bool plainAddress(std::string_view a) {
  // The last colon is taken because a bracketed IPv6 host has colons of its own. For "[::1]"
  // without a port this leaves "1]", which decimal refuses.
  std::size_t colon = a.rfind(':');
  if (colon == std::string_view::npos || !decimal(a.substr(colon + 1), 5, 65535, false))
    return false;
  std::string_view host = a.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return ipv6(host.substr(1, host.size() - 2));
  }
  // All digits and dots: it must be an IPv4 address, not a host name that looks like one.
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) return ipv4(host);
  return hostName(host);
}

}  // namespace zentar
