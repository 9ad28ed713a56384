// The UTF-8 <-> UTF-16 pair used at every Win32 call: exact both ways for any valid text, and
// the replacement character for what is not.
#include "platform/utf16_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentar {
namespace {

TEST(Utf16, BothWays) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  // The lengths given for "a zero inside" keep the constructors from stopping at the zero. Outside
  // the BMP, four UTF-8 bytes become two UTF-16 units, a surrogate pair. The long row ends in a
  // two-byte letter, 100002 bytes against 100001 units, so mixing up the two lengths or cutting
  // the text shows.
  const std::vector<Case> cases = {
      {"empty", "", L""},
      {"ASCII", "hl.exe -game cstrike", L"hl.exe -game cstrike"},
      {"Cyrillic", "Папка с пробелами\\ёжик",
       L"\x041F\x0430\x043F\x043A\x0430 \x0441 "
       L"\x043F\x0440\x043E\x0431\x0435\x043B\x0430\x043C"
       L"\x0438\\\x0451\x0436\x0438\x043A"},
      {"outside the BMP", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"a zero inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"long", std::string(100000, 'z') + "я", std::wstring(100000, L'z') + L"\x044F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widen(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(narrow(c.utf16), c.utf8) << c.name;
  }
}

// Checked one way only, because replacement loses the original: the lone byte D0 widens to FFFD,
// which would narrow to EF BF BD.
TEST(Utf16, InvalidInputBecomesTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
  };
  const std::vector<Case> widened = {
      {"a stray continuation byte", "a\x80z", L"a\xFFFDz"},
      {"a cut sequence at the end", "\xD0", L"\xFFFD"},
  };
  for (const auto& c : widened) EXPECT_EQ(widen(c.utf8), c.utf16) << c.name;
  EXPECT_EQ(narrow(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz") << "a lone high surrogate";
}

}  // namespace
}  // namespace zentar
