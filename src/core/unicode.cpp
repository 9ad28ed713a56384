/*
 * Converts between UTF-8 bytes and code points, and builds validation, lower-casing, trimming and
 * splitting on that pair. The text loops share one shape: decodeRune at pos, act on the rune,
 * advance by its length. Inside the text that length is at least 1 even for a bad byte, so the
 * loops always end. Lower-case and white-space lookups go through findRange over generated range
 * tables. The NoCaseAscii functions and capEditorText work on bytes instead and do no decoding.
 */
#include "core/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace zentar {
namespace {

// Runs of the lower-case mapping: first, first+stride, ..., last map to rune+delta.
struct LowerRange {
  // An entry {0x100, 0x12E, +1, stride 2}, for example, maps 0x100 to 0x101 and 0x102 to 0x103 but
  // leaves 0x101 alone.
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

struct RuneRange {
  char32_t first;
  char32_t last;
};

// Generated at build time from the system's Unicode Character Database (tools/gen_unicode.py).
#include "unicode_tables.inc"

// The table entry whose range may hold r: the last one that starts at or before r.
template <class T, std::size_t N>
const T* findRange(const T (&table)[N], char32_t r) {
  // The binary search needs the table sorted by `first`, and checking a single candidate is enough
  // only while ranges do not overlap.
  auto it = std::upper_bound(std::begin(table), std::end(table), r,
                             [](char32_t v, const T& e) { return v < e.first; });
  if (it == std::begin(table)) return nullptr;
  const T* e = std::prev(it);
  // r may lie in the gap after the candidate's range, so a non-null result always contains r.
  return r <= e->last ? e : nullptr;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t toLowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  const LowerRange* e = findRange(kLowerRanges, r);
  // r >= first holds here, so the unsigned subtraction cannot wrap. A rune between two steps of
  // the stride is in the range but has no mapping of its own.
  if (e == nullptr || (r - e->first) % e->stride != 0) return r;
  // The sum is done in signed arithmetic because a delta can be negative.
  return static_cast<char32_t>(static_cast<std::int32_t>(r) + e->delta);
}

bool isSpaceRune(char32_t r) { return findRange(kWhiteSpace, r) != nullptr; }

Rune decodeRune(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {kReplacementRune, 0, false};
  const Rune bad{kReplacementRune, 1, false};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};

  // The lead byte fixes the length and the allowed range of the second byte; narrowing that
  // range is what rules out overlong forms, surrogates and values beyond U+10FFFF.
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // 0xC0 and 0xC1 are left out as leads: they could only spell values below 0x80, which one byte
  // already covers.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // After 0xE0, a second byte below 0xA0 would give a value under 0x800, which fits in two
    // bytes. After 0xED, one above 0x9F would give 0xD800 to 0xDFFF, the surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    // The same for four bytes: 0xF0 needs 0x90 or more to reach 0x10000, and 0xF4 must stay at
    // 0x8F or less to end at 0x10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return bad;
  }
  // pos < s.size() was checked at the top, so the subtraction cannot wrap, and the reads below
  // stay inside s.
  if (s.size() - pos < len) return bad;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) return bad;
  // Each continuation byte adds six low bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!isContinuation(b)) return bad;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

void appendRune(std::string& out, char32_t r) {
  // Replacing first means the branches below only meet encodable values, so the appended bytes are
  // always valid UTF-8.
  if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kReplacementRune;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool validUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    Rune r = decodeRune(s, pos);
    if (!r.valid) return false;
    pos += r.len;
  }
  return true;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i skips the low half, which is already used.
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    appendRune(out, u);  // a lone surrogate comes out as U+FFFD
  }
  return out;
}

// The result can differ in length from s, since one invalid byte becomes three, so byte offsets
// into s do not carry over.
std::string toLowerUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const Rune r = decodeRune(s, pos);
    // An invalid byte decodes as U+FFFD, which has no lower-case mapping.
    appendRune(out, toLowerRune(r.cp));
    pos += r.len;
  }
  return out;
}

std::string trimSpace(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const Rune r = decodeRune(s, pos);
    // begin is set once, at the first rune to keep, while end moves past every such rune; inner
    // spaces therefore survive. "  ab c " gives begin 2 and end 6.
    if (!(r.valid && isSpaceRune(r.cp))) {
      if (!seen) begin = pos;
      seen = true;
      end = pos + r.len;
    }
    pos += r.len;
  }
  return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::vector<std::string> splitSpace(std::string_view s) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  bool inField = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const Rune r = decodeRune(s, pos);
    const bool space = r.valid && isSpaceRune(r.cp);
    if (space && inField) {
      fields.emplace_back(s.substr(start, pos - start));
      inField = false;
    } else if (!space && !inField) {
      start = pos;
      inField = true;
    }
    pos += r.len;
  }
  // A field is stored when the space after it is met, so one that runs to the end of s is added
  // here.
  if (inField) fields.emplace_back(s.substr(start));
  return fields;
}

namespace {
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
  // With equal sizes, the prefix test covers every byte and so means equality.
  return a.size() == b.size() && startsWithNoCaseAscii(a, b);
}

bool startsWithNoCaseAscii(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (asciiLower(s[i]) != asciiLower(prefix[i])) return false;
  return true;
}

std::string capEditorText(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  static constexpr std::string_view kEllipsis = "…";
  if (max < kEllipsis.size()) return {};
  // cut < max < text.size(), so text[cut] is readable. With max 10 and a 3-byte ellipsis, cut
  // starts at 7; if byte 7 is the second byte of a letter, it drops to 6 and the result has 9
  // bytes.
  std::size_t cut = max - kEllipsis.size();
  // Step back over continuation bytes (10xxxxxx) to the first byte of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += kEllipsis;
  return out;
}

}  // namespace zentar
