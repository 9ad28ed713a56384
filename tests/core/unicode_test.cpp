/*
 * Checks the Unicode helpers: decoding and encoding UTF-8, converting from UTF-16, lower-casing,
 * white space, trimming and splitting. Tables of cases pin the edges, and two loops over the whole
 * code range cover the runes the tables leave out. Bad input runs through most of the tests:
 * decoding reports a bad byte as U+FFFD with length 1, and lower-casing writes that replacement
 * out, while trimming and splitting keep such bytes as they are.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace zentar {
namespace {

// "\xEF\xBF\xBD": what one invalid byte turns into.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(UnicodeTest, ToLowerRune) {
  struct Case {
    char32_t in;
    char32_t want;
  };
  // Rows just outside a range catch a plain offset: '@' and '[' border A..Z, and × (U+00D7) lies
  // among the Latin-1 capitals, where adding 0x20 would give ÷. U+1E921 is the last capital of its
  // block, so U+1E922 maps to itself. İ and U+212A leave their blocks for plain ASCII letters.
  const std::array cases = {
      Case{U'A', U'a'},
      Case{U'Z', U'z'},
      Case{U'a', U'a'},
      Case{U'@', U'@'},
      Case{U'[', U'['},
      Case{U'1', U'1'},
      // Cyrillic: the А..Я block, Ё and the other U+0400..U+040F letters.
      Case{U'П', U'п'},
      Case{U'А', U'а'},
      Case{U'Я', U'я'},
      Case{U'Ё', U'ё'},
      Case{U'Ѐ', U'ѐ'},
      Case{U'Џ', U'џ'},
      Case{U'п', U'п'},
      Case{U'ё', U'ё'},
      Case{U'Ѡ', U'ѡ'},
      Case{U'Ґ', U'ґ'},
      // Greek, with the unassigned hole at U+03A2 inside the capital block.
      Case{U'Ω', U'ω'},
      Case{U'Σ', U'σ'},
      Case{U'Α', U'α'},
      Case{0x03A2, 0x03A2},
      Case{U'ς', U'ς'},
      // Latin: alternating pairs, where the lower-case runes between must stay put.
      Case{U'Ā', U'ā'},
      Case{U'ā', U'ā'},
      Case{U'Į', U'į'},
      Case{U'Ĺ', U'ĺ'},
      Case{U'ĺ', U'ĺ'},
      Case{U'À', U'à'},
      Case{U'×', U'×'},
      Case{U'İ', U'i'},
      Case{U'Ÿ', U'ÿ'},
      Case{U'ẞ', U'ß'},
      Case{U'ß', U'ß'},
      Case{0x212A, U'k'},
      // Beyond the BMP.
      Case{0x10400, 0x10428},
      Case{0x1E921, 0x1E943},
      Case{0x1E922, 0x1E922},
      // Runes with no mapping, and values that are not runes at all.
      Case{U'中', U'中'},
      Case{0xFFFD, 0xFFFD},
      Case{0xD800, 0xD800},
      Case{0x10FFFF, 0x10FFFF},
      Case{0x110000, 0x110000},
  };
  for (const auto& [in, want] : cases) {
    // The cast prints the code point as a hex number; C++20 deletes the output of a char32_t to a
    // narrow stream.
    EXPECT_EQ(toLowerRune(in), want) << "U+" << std::hex << static_cast<unsigned>(in);
  }
}

TEST(UnicodeTest, ToLowerUtf8) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The literal "a\xFF" is split before B because a hex escape takes in all the hex digits that
  // follow, and B is one. The last row shows recovery: D0 opens a two-byte rune, but Ж (D0 96)
  // begins with a lead byte of its own, so just the stray D0 is replaced and Ж is still lowered.
  const std::array cases = {
      Case{"", ""},
      Case{"HELLO World 123", "hello world 123"},
      Case{"ПРИВЕТ, Ёжик!", "привет, ёжик!"},
      Case{"ЁЛКА ёлка", "ёлка ёлка"},
      Case{"ΑΒΓ Ω", "αβγ ω"},
      Case{"中文 ＡＢ", "中文 ａｂ"},
      Case{"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400 -> U+10428
      Case{"a\xFF"
           "B",
           "a" + kFffd + "b"},
      Case{"\xD0", kFffd},                          // truncated П
      Case{"\xE2\x82", kFffd + kFffd},              // truncated €, one U+FFFD per byte
      Case{"\xC0\xAF", kFffd + kFffd},              // overlong '/'
      Case{"\xED\xA0\x80", kFffd + kFffd + kFffd},  // surrogate
      Case{"Ё\xD0Ж", "ё" + kFffd + "ж"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(toLowerUtf8(in), want) << "input: " << in;
  }
}

TEST(UnicodeTest, IsSpaceRuneMatchesWhiteSpaceExactly) {
  // The reference for the whole test: the loop at the end compares the function with this set, so
  // a change to the accepted runes has to be made here too.
  const std::set<char32_t> spaces = {
      U'\t',  U'\n',  U'\v',  U'\f',  U'\r',  U' ',   0x0085, 0x00A0, 0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
  };
  for (char32_t r : spaces)
    EXPECT_TRUE(isSpaceRune(r)) << "U+" << std::hex << static_cast<unsigned>(r);

  // Direct neighbours of the spaces, such as U+0084 and U+0086 around U+0085, and invisible runes
  // that are not white space, such as U+200B and U+FEFF. U+110000 lies past the end of the loop
  // below, so it is tried here.
  const std::array notSpaces = {
      char32_t{0x0000}, char32_t{0x0008}, char32_t{0x000E}, char32_t{0x001F},
      char32_t{'a'},    char32_t{0x0084}, char32_t{0x0086}, char32_t{0x009F},
      char32_t{0x180E}, char32_t{0x200B}, char32_t{0x200C}, char32_t{0x2027},
      char32_t{0x202A}, char32_t{0x2060}, char32_t{0xFEFF}, char32_t{0x110000},
  };
  for (char32_t r : notSpaces)
    EXPECT_FALSE(isSpaceRune(r)) << "U+" << std::hex << static_cast<unsigned>(r);

  // Every other rune as well, so no table boundary is off by one.
  int wrong = 0;
  // The bound is inclusive, which makes 1,114,112 values, surrogates among them. Mismatches are
  // counted and checked once, so a wrong table gives one failure and not a flood.
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    if (isSpaceRune(r) != (spaces.count(r) != 0)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(UnicodeTest, DecodeRuneValid) {
  struct Case {
    std::string in;
    char32_t cp;
    std::size_t len;
  };
  // The rows sit where the encoded length changes: U+007F is the last rune of one byte and U+0080
  // the first of two, and likewise at 0x7FF/0x800 and 0xFFFF/0x10000. U+D7FF and U+E000 enclose
  // the surrogates. The NUL is built by count because a literal would end at the zero and give an
  // empty string. In the last row the x must stay unread, so the length is 3.
  const std::array cases = {
      Case{"A", U'A', 1},
      Case{std::string(1, '\0'), 0, 1},
      Case{"\x7F", 0x7F, 1},
      Case{"\xC2\x80", 0x80, 2},
      Case{"\xDF\xBF", 0x7FF, 2},
      Case{"П", 0x41F, 2},
      Case{"\xE0\xA0\x80", 0x800, 3},
      Case{"\xED\x9F\xBF", 0xD7FF, 3},
      Case{"\xEE\x80\x80", 0xE000, 3},
      Case{"\xEF\xBF\xBF", 0xFFFF, 3},
      Case{"\xF0\x90\x80\x80", 0x10000, 4},
      Case{"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      Case{"€x", 0x20AC, 3},
  };
  for (const auto& [in, cp, len] : cases) {
    const Rune r = decodeRune(in, 0);
    EXPECT_TRUE(r.valid) << "input: " << in;
    EXPECT_EQ(r.cp, cp) << "input: " << in;
    EXPECT_EQ(r.len, len) << "input: " << in;
  }
}

TEST(UnicodeTest, DecodeRuneInvalid) {
  // The count has to match the rows: one row fewer would leave an empty string at the end, which
  // holds no bad byte to report.
  const std::array<std::string, 22> cases = {
      "\x80",  // continuation byte without a lead
      "\xBF",
      "\xC0\x80",      // overlong NUL
      "\xC1\xBF",      // overlong 0x7F
      "\xE0\x80\x80",  // overlong 3-byte forms
      "\xE0\x9F\xBF",
      "\xF0\x80\x80\x80",  // overlong 4-byte forms
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",
      "\xF8\x88\x80\x80\x80",  // old 5-byte form
      "\xFE",
      "\xFF",
      "\xD0",  // truncated
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xD0"
      "A",  // bad continuation
      "\xE2\x28\xA1",
      "\xE2\x82\x41",
      "\xF0\x9F\x98\x41",
  };
  for (const auto& in : cases) {
    const Rune r = decodeRune(in, 0);
    EXPECT_FALSE(r.valid) << "input bytes: " << in.size();
    EXPECT_EQ(r.cp, kReplacementRune);
    // The length is 1 however long the bad sequence is, so a caller steps over one byte and
    // decodes again. After the E2 of E2 28 A1 the byte 28, a '(', is still read as text.
    EXPECT_EQ(r.len, 1u);
  }
}

TEST(UnicodeTest, DecodeRuneAtPosition) {
  // Four bytes: a at 0, П (D0 9F) at 1 and 2, FF at 3.
  const std::string s = "aП\xFF";
  const Rune mid = decodeRune(s, 1);
  EXPECT_TRUE(mid.valid);
  EXPECT_EQ(mid.cp, U'П');
  EXPECT_EQ(mid.len, 2u);
  // Starting inside a rune sees a stray continuation byte.
  EXPECT_FALSE(decodeRune(s, 2).valid);
  EXPECT_FALSE(decodeRune(s, 3).valid);
  // At the end there is no byte to replace, so the length is 0 and not 1. A loop that advances by
  // len must stop at the size itself, or it would stay in place.
  const Rune end = decodeRune(s, s.size());
  EXPECT_FALSE(end.valid);
  EXPECT_EQ(end.len, 0u);
}

TEST(UnicodeTest, AppendRuneBytes) {
  struct Case {
    char32_t in;
    std::string want;
  };
  // Values that UTF-8 cannot carry are replaced, not dropped. A worked row: 0x41F has the upper
  // bits 0x10 and the low six bits 0x1F, so it becomes C0+10 = D0 and 80+1F = 9F.
  const std::array cases = {
      Case{U'A', "A"},
      Case{0x7F, "\x7F"},
      Case{0x80, "\xC2\x80"},
      Case{0x41F, "\xD0\x9F"},
      Case{0x7FF, "\xDF\xBF"},
      Case{0x800, "\xE0\xA0\x80"},
      Case{0x20AC, "\xE2\x82\xAC"},
      Case{0xFFFF, "\xEF\xBF\xBF"},
      Case{0x1F600, "\xF0\x9F\x98\x80"},
      Case{0x10FFFF, "\xF4\x8F\xBF\xBF"},
      Case{0xD800, kFffd},
      Case{0xDFFF, kFffd},
      Case{0x110000, kFffd},
  };
  for (const auto& [in, want] : cases) {
    // The x shows that the rune is added at the end and earlier text is kept.
    std::string out = "x";
    appendRune(out, in);
    EXPECT_EQ(out, "x" + want) << "U+" << std::hex << static_cast<unsigned>(in);
  }
}

TEST(UnicodeTest, AppendThenDecodeRoundTripsEveryRune) {
  int wrong = 0;
  std::string buf;
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    // Surrogates would come back as U+FFFD, a valid rune other than r, and be counted as wrong.
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    buf.clear();
    appendRune(buf, r);
    const Rune d = decodeRune(buf, 0);
    // U+FFFD is in the range as well: properly encoded it must decode as valid, so the flag, not
    // the code point, tells it from a bad byte.
    if (!d.valid || d.cp != r || d.len != buf.size()) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(UnicodeTest, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  };
  // One bad byte anywhere spoils the whole text, also after a good start such as "abc". The code
  // page 866 row fails at its first byte, since 88 has the form of a continuation byte.
  const std::array cases = {
      Case{"", true},
      Case{"C:\\Games\\CS 1.6", true},
      Case{"C:\\Игры\\Steam", true},
      Case{"\xF0\x9F\x8E\xAE", true},   // U+1F3AE
      Case{"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      Case{"\x88\xA3\xE0\xEB", false},  // "Игры" in code page 866
      Case{"\xC0\xAF", false},          // overlong
      Case{"\xED\xA0\x80", false},      // a surrogate
      Case{"abc\xE2\x82", false},       // cut short
      Case{"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      Case{"\xFF", false},
      Case{"ok\x80ok", false},  // a stray continuation byte
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(validUtf8(text), valid) << text;
}

TEST(UnicodeTest, Utf16ToUtf8) {
  struct Case {
    std::u16string in;
    std::string want;
  };
  // A pair joins into one rune: U+1F3AE less 0x10000 is 0xF3AE, which splits into 0x3C and 0x3AE
  // and so into the units D83C DFAE. A unit without its partner gives one U+FFFD, and the unit
  // after it is still read, as the b shows.
  const std::array cases = {
      Case{u"", ""},
      Case{u"Игры", "Игры"},
      Case{u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},                      // a pair
      Case{std::u16string{u'a', 0xD800, u'b'}, "a" + kFffd + "b"},  // high without low
      Case{std::u16string{u'a', 0xDC00, u'b'}, "a" + kFffd + "b"},  // low alone
      Case{std::u16string{0xD83C}, kFffd},                          // high at the end
      Case{std::u16string{0xDC00, 0xD800}, kFffd + kFffd},          // in the wrong order
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(utf16ToUtf8(in), want);
}

TEST(UnicodeTest, TrimSpace) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Trimming has to go by whole runes: NBSP is C2 A0, so stripping single bytes would eat a lone
  // A0 or C2, which count as text here. White space inside the text stays.
  const std::array cases = {
      Case{"", ""},
      Case{"abc", "abc"},
      Case{"  abc  ", "abc"},
      Case{"\t a  b \r\n", "a  b"},
      Case{"\u00A0\u3000 Привет мир \u3000\u00A0", "Привет мир"},
      Case{"\u00A0x", "x"},
      Case{"x\u3000", "x"},
      Case{"\u0085\u2028a\u2029\u205F", "a"},
      Case{" \t\n\v\f\r\u00A0\u3000\u2028", ""},
      Case{"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      Case{"\uFEFFx", "\uFEFFx"},
      Case{" \xA0 ", "\xA0"},  // a lone 0xA0 byte is not NBSP
      Case{"\xFF  ", "\xFF"},
      Case{"  \xD0", "\xD0"},
      Case{" \xC2 ", "\xC2"},  // NBSP cut short
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(trimSpace(in), want) << "input: " << in;
  }
}

TEST(UnicodeTest, SplitSpace) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string in;
    Fields want;
  };
  // A run of mixed white space is one separator, and white space at the ends makes no empty field.
  // Text of nothing but white space therefore gives an empty list, not a list with one empty
  // string.
  const std::array cases = {
      Case{"-freq 144  -w\t1280\u3000-h 960", {"-freq", "144", "-w", "1280", "-h", "960"}},
      Case{"  a b  ", {"a", "b"}},
      Case{"\u00A0a\u00A0", {"a"}},
      Case{"", {}},
      Case{" \t\u3000\u00A0 ", {}},
      Case{"one", {"one"}},
      Case{"a\u2029b\u1680c\u202Fd", {"a", "b", "c", "d"}},
      Case{"a\u200Bb", {"a\u200Bb"}},
      Case{"\xFF \xD0", {"\xFF", "\xD0"}},
      Case{"x\xA0y", {"x\xA0y"}},
      Case{"Игрок 1  -console", {"Игрок", "1", "-console"}},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(splitSpace(in), want) << "input: " << in;
  }
}

}  // namespace
}  // namespace zentar
