/*
 * Walks the text one decoded character at a time and copies it, putting U+FFFD in place of what a
 * console should not receive.
 */
#include "core/console_text.h"

#include "core/unicode.h"

namespace zentar {

std::string consoleSafe(std::string_view s, bool multiLine) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    const bool kept = multiLine && (r.cp == '\n' || r.cp == '\t');
    // Tests the code point, not bytes: the 0x9F byte inside a Cyrillic letter (D0 9F) is kept.
    const bool control = r.cp < 0x20 || (r.cp >= 0x7F && r.cp <= 0x9F);
    if (!r.valid || (control && !kept)) {
      appendRune(out, 0xFFFD);
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

}  // namespace zentar
