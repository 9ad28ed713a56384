#include "core/json_text.h"

#include "core/unicode.h"

namespace zentar {
namespace {

// The escape for an ASCII byte, or nullptr when it is written as is.
// < > & are escaped so the text stays inert if it ever lands inside HTML.
const char* asciiEscape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '&':
      return "\\u0026";
    default:
      return nullptr;
  }
}

void appendControlEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  // Bytes that need no escape are copied in runs from `plain` up to the current position.
  std::size_t plain = 0;
  std::size_t pos = 0;
  auto flush = [&] { out.append(s.substr(plain, pos - plain)); };
  while (pos < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      const char* esc = asciiEscape(c);
      if (esc == nullptr && c >= 0x20) {
        ++pos;
        continue;
      }
      flush();
      if (esc != nullptr) {
        out += esc;
      } else {
        appendControlEscape(out, c);
      }
      plain = ++pos;
      continue;
    }
    const Rune r = decodeRune(s, pos);
    // U+2028 and U+2029 end a line in JavaScript source, so they are never written raw.
    if (r.valid && r.cp != 0x2028 && r.cp != 0x2029) {
      pos += r.len;
      continue;
    }
    flush();
    out += !r.valid ? "\\ufffd" : (r.cp == 0x2028 ? "\\u2028" : "\\u2029");
    pos += r.len;
    plain = pos;
  }
  flush();
  out += '"';
}

std::string jsonString(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

}  // namespace zentar
