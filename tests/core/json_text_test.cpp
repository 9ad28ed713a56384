/*
 * Checks the writer of JSON strings against exact bytes, over the ASCII control characters, and by
 * reading its output back with nlohmann::json. Both jsonString, which returns a new quoted string,
 * and appendJsonString, which extends an existing one, are covered.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace zentar {
namespace {

TEST(JsonTextTest, EscapesByteExact) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::array cases = {
      Case{"", R"("")"},
      Case{"hello", R"("hello")"},
      Case{R"(C:\Games\CS 1.6)", R"("C:\\Games\\CS 1.6")"},
      Case{R"(say "hi")", R"("say \"hi\"")"},
      Case{"a/b'c", R"("a/b'c")"},
      Case{"<a&b>", R"("\u003ca\u0026b\u003e")"},
      Case{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      Case{std::string(1, '\0'), R"("\u0000")"},
      Case{"\x01", R"("\u0001")"},
      Case{"\x0b", R"("\u000b")"},
      Case{"\x1b[0m", R"("\u001b[0m")"},
      Case{"\x1f", R"("\u001f")"},
      Case{"\x7f", "\"\x7f\""},
      Case{"\u2028", R"("\u2028")"},
      Case{"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      Case{"\u2027\u202A", "\"\u2027\u202A\""},
      Case{"\xFF", R"("\ufffd")"},
      Case{"\xD0", R"("\ufffd")"},
      Case{"\xD0"
           "A",
           R"("\ufffdA")"},
      Case{"\xE2\x82", R"("\ufffd\ufffd")"},
      Case{"\xC0\xAF", R"("\ufffd\ufffd")"},
      Case{"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      Case{"Привет, мир! Ёё", "\"Привет, мир! Ёё\""},
      Case{"€ 😀 中", "\"€ 😀 中\""},
      Case{"Ник\t<\xFF>", R"("Ник\t\u003c\ufffd\u003e")"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(jsonString(in), want) << "input: " << in;
  }
}

TEST(JsonTextTest, EveryControlCharacterIsEscaped) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string out = jsonString(std::string(1, static_cast<char>(c)));
    // The shortest escape is two characters, such as \n, and the quotes make it four.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[1], '\\') << "byte " << c;
    for (char ch : out) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "byte " << c;
  }
}

TEST(JsonTextTest, AppendKeepsWhatIsThere) {
  std::string out = R"({"name":)";
  // The text already in out stays, and the quotes are added by the call.
  appendJsonString(out, "Вася \"V\"");
  out += '}';
  EXPECT_EQ(out, R"({"name":"Вася \"V\""})");
}

// A second JSON implementation reads back exactly what went in, for every ASCII byte and for
// mixed valid text.
TEST(JsonTextTest, ParsesBackWithAnotherReader) {
  std::string ascii;
  // Stops at 0x7F, because a single byte above it is not valid UTF-8 and would come back as
  // U+FFFD.
  for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
  const std::array inputs = {
      ascii,
      std::string(R"(C:\Program Files\Valve\hl.exe "-game" cstrike)"),
      std::string("Ёжик\u2028в\u2029тумане <&> 😀"),
  };
  for (const auto& in : inputs) {
    const auto parsed = nlohmann::json::parse(jsonString(in));
    ASSERT_TRUE(parsed.is_string());
    EXPECT_EQ(parsed.get<std::string>(), in);
  }
}

}  // namespace
}  // namespace zentar
