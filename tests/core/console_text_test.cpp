/*
 * Runs consoleSafe over a table of texts and compares the result byte for byte. Control characters
 * and broken UTF-8 turn into U+FFFD, and printable text passes unchanged.
 */
#include "core/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentar {
namespace {

TEST(ConsoleSafe, ControlCharactersNeverReachTheTerminal) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* name;
    std::string in;
    // When true, line feed and tab are kept; other control characters are still replaced.
    bool multiLine;
    std::string out;
  };
  // Only the control character itself is replaced, so the rest of an escape sequence stays as
  // visible text. Each invalid byte gets its own U+FFFD.
  const std::vector<Case> cases = {
      {"colour", "\x1b[31mКрасный\x1b[0m", false, r + "[31mКрасный" + r + "[0m"},
      {"window title", "\x1b]0;pwned\x07", false, r + "]0;pwned" + r},
      {"C1 control sequence introducer",
       "a\xC2\x9B"
       "2Jb",
       false, "a" + r + "2Jb"},
      {"carriage return overwrites the line", "ok\rFAKE", false, "ok" + r + "FAKE"},
      {"line feed in a name", "a\nb", false, "a" + r + "b"},
      {"line feed and tab in news stay", "a\nb\tc\x1b", true, "a\nb\tc" + r},
      {"DEL and NUL", std::string("a\x7f\0b", 4), false, "a" + r + r + "b"},
      {"invalid UTF-8", "a\xff\xfe", false, "a" + r + r},
      {"plain text stays", "Паблик #1 — de_dust2 (32/32)", false, "Паблик #1 — de_dust2 (32/32)"},
      {"U+00A0 and beyond stay",
       "a\xC2\xA0"
       "b",
       false,
       "a\xC2\xA0"
       "b"},
  };
  for (const auto& [name, in, multiLine, out] : cases)
    EXPECT_EQ(consoleSafe(in, multiLine), out) << name;
}

}  // namespace
}  // namespace zentar
