// What only Windows has of the program's place in the system: the process error mode, drive
// types and the fonts folder, asked of the real system (under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/unicode.h"
#include "platform/file.h"
#include "platform/sys.h"

namespace zentar {
namespace {

TEST(SysWin, CriticalErrorDialogsOffForTheWholeProcess) {
  const UINT before = GetErrorMode();
  quietCriticalErrors();
  const UINT after = GetErrorMode();
  EXPECT_EQ(after & SEM_FAILCRITICALERRORS, UINT{SEM_FAILCRITICALERRORS});
  EXPECT_EQ(after & SEM_NOOPENFILEERRORBOX, UINT{SEM_NOOPENFILEERRORBOX});
  EXPECT_EQ(after & before, before);  // what was set before stays
}

TEST(SysWin, OnlyFixedDrivesAreFixed) {
  EXPECT_TRUE(fixedDrive("C:"));
  EXPECT_TRUE(fixedDrive("C:\\"));
  // A letter that names no drive at all.
  const DWORD used = GetLogicalDrives();
  std::string unused;
  for (char letter = 'Y'; letter >= 'F'; --letter) {
    if (!(used & (1u << (letter - 'A')))) {
      unused = std::string(1, letter) + ":";
      break;
    }
  }
  ASSERT_FALSE(unused.empty());
  EXPECT_FALSE(fixedDrive(unused)) << unused;
  EXPECT_FALSE(fixedDrive(""));
}

TEST(SysWin, FontsFolderIsTheSystems) {
  auto fonts = fontsDir();
  ASSERT_TRUE(fonts.has_value());
  EXPECT_TRUE(isDir(*fonts)) << *fonts;
  // The known folder, not a guess: the Windows folder the system reports, then "Fonts".
  wchar_t windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::u16string w(windows, windows + n);
  EXPECT_EQ(toLowerUtf8(*fonts), toLowerUtf8(utf16ToUtf8(w) + "\\Fonts")) << *fonts;
}

}  // namespace
}  // namespace zentar
