// UTF-8 decoding and encoding, simple lower-case mapping and Unicode white space on UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentar {

// The replacement character that stands for every byte that is not part of valid UTF-8.
inline constexpr char32_t kReplacementRune = 0xFFFD;

// The simple (one rune to one rune) lower-case mapping; runes without one come back unchanged.
char32_t toLowerRune(char32_t r);

// Whether r has the Unicode White_Space property.
bool isSpaceRune(char32_t r);

// One decoded rune: its code point and the number of bytes it took.
// An invalid byte (bad lead, bad continuation, overlong form, surrogate, beyond U+10FFFF,
// truncated sequence) gives valid=false, len=1, cp=U+FFFD, so the caller skips just that byte.
struct Rune {
  char32_t cp;
  std::size_t len;
  bool valid;
};

// Decodes the rune that starts at s[pos]. At or past the end: {U+FFFD, 0, false}.
Rune decodeRune(std::string_view s, std::size_t pos);

// Appends r as UTF-8; a surrogate or a value beyond U+10FFFF is written as U+FFFD.
void appendRune(std::string& out, char32_t r);

// Whether every byte of s belongs to a valid UTF-8 sequence (decodeRune's rules).
bool validUtf8(std::string_view s);

// UTF-16 code units as UTF-8; a surrogate without its partner becomes U+FFFD. (Windows file
// names are UTF-16 that need not be well formed.)
std::string utf16ToUtf8(std::u16string_view s);

// Maps each rune through toLowerRune; each invalid byte becomes U+FFFD.
std::string toLowerUtf8(std::string_view s);

// Removes leading and trailing white-space runes. Invalid bytes are not space: they stop the
// trimming and are kept as they are.
std::string trimSpace(std::string_view s);

// Equality / prefix test with the ASCII letters A-Z and a-z taken as equal, every other byte as
// it is: for protocol words (URL schemes, HTTP header names) and file names compared the way
// Windows compares their ASCII letters.
bool equalsNoCaseAscii(std::string_view a, std::string_view b);
bool startsWithNoCaseAscii(std::string_view s, std::string_view prefix);

// Splits s at runs of white-space runes; never yields an empty field.
std::vector<std::string> splitSpace(std::string_view s);

// The most text a read-only multi-line editor is given. The native edit control lays out its
// whole text on every change and paint; with about 1 MB (50 news items of 18 KB) the window
// stopped answering for more than half a minute under Wine, while 100 KB was still fine.
inline constexpr std::size_t kEditorTextMax = 64 * 1024;

// `text` as an editor gets it: whole when it has at most `max` bytes; otherwise cut on a UTF-8
// character boundary and ended with "…", the whole at most `max` bytes.
std::string capEditorText(std::string_view text, std::size_t max = kEditorTextMax);

}  // namespace zentar
