/*
 * Checks the path code that works on text alone: cleaning, joining, and measuring the volume at
 * the front of a Windows path. Cleaning and joining take the style as an argument, so the Windows
 * and the POSIX rules are both tested on either system. Both cleaning tests also feed the expected
 * result back in, because a clean path must come out unchanged.
 */
#include "core/winpath.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zentar {
namespace {

// Shared by the two cleaning tests; the other tests need different columns and declare their own.
struct Case {
  std::string in;
  std::string want;
};

TEST(WinPath, CleanWindows) {
  const std::array cases = {
      Case{"", "."},
      Case{".", "."},
      Case{"a", "a"},
      Case{"a/b", "a\\b"},
      Case{"a//b\\\\c", "a\\b\\c"},
      Case{"C:/Program Files (x86)//Steam/", "C:\\Program Files (x86)\\Steam"},
      Case{"c:\\Games\\.\\CS 1.6\\", "c:\\Games\\CS 1.6"},
      Case{"C:\\", "C:\\"},
      Case{"C:/", "C:\\"},
      Case{"C:", "C:."},
      Case{"C:\\..", "C:\\"},
      Case{"C:\\a\\..\\..\\b", "C:\\b"},
      Case{"C:..", "C:.."},
      Case{"C:a\\..\\..", "C:.."},
      Case{"\\a\\..\\..\\b", "\\b"},
      Case{"/", "\\"},
      Case{"..\\..\\a", "..\\..\\a"},
      Case{"a\\..\\..\\b", "..\\b"},
      Case{"a\\..", "."},
      Case{"a/./b/./", "a\\b"},
      Case{"//host/share/x/../y", "\\\\host\\share\\y"},
      Case{"\\\\host\\share", "\\\\host\\share"},
      Case{"\\\\host\\share\\", "\\\\host\\share\\"},
      Case{"\\\\host\\share\\..", "\\\\host\\share\\"},
      Case{"\\\\host", "\\host"},  // no share: only a rooted path
      Case{"a/../c:x", ".\\c:x"},  // must not turn into the drive c:
      Case{"D:/Игры//CS 1.6/./cstrike/..", "D:\\Игры\\CS 1.6"},
      Case{"C:\\Games\\CS 1.6...", "C:\\Games\\CS 1.6..."},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(cleanPath(in, PathStyle::windows), want) << in;
    // The normal form is a fixed point.
    EXPECT_EQ(cleanPath(want, PathStyle::windows), want) << want;
  }
}

TEST(WinPath, CleanPosix) {
  // Here a drive letter is an ordinary name, and two leading slashes fold into one, with no host
  // and share to keep.
  const std::array cases = {
      Case{"", "."},           Case{"/", "/"},
      Case{"//a//b/", "/a/b"}, Case{"a/./b/../c", "a/c"},
      Case{"/../a", "/a"},     Case{"../a/..", ".."},
      Case{"a/..", "."},       Case{"a\\b", "a\\b"},  // a backslash is part of a POSIX name
      Case{"C:/x/", "C:/x"},   Case{"/tmp/drives/C/Games/CS 1.6/", "/tmp/drives/C/Games/CS 1.6"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(cleanPath(in, PathStyle::posix), want) << in;
    EXPECT_EQ(cleanPath(want, PathStyle::posix), want) << want;
  }
}

TEST(WinPath, Join) {
  struct JoinCase {
    std::string a, b;
    PathStyle style;
    std::string want;
  };
  // A leading separator in the second part does not restart at the root: "\hl.exe" still lands in
  // the folder. "C:" joined with "Games" gives the rooted C:\Games, not the drive-relative
  // C:Games. An empty part adds no separator, so "" with x/y stays relative.
  const std::array cases = {
      JoinCase{"C:/Program Files (x86)/Steam", "steamapps", PathStyle::windows,
               "C:\\Program Files (x86)\\Steam\\steamapps"},
      JoinCase{"C:", "Games", PathStyle::windows, "C:\\Games"},
      JoinCase{"C:\\", "Games", PathStyle::windows, "C:\\Games"},
      JoinCase{"C:\\Games\\CS 1.6", "hl.exe", PathStyle::windows, "C:\\Games\\CS 1.6\\hl.exe"},
      JoinCase{"C:\\Games\\CS 1.6\\", "\\hl.exe", PathStyle::windows, "C:\\Games\\CS 1.6\\hl.exe"},
      JoinCase{"C:\\a", "..\\b", PathStyle::windows, "C:\\b"},
      JoinCase{"", "x/y", PathStyle::windows, "x\\y"},
      JoinCase{"x/y", "", PathStyle::windows, "x\\y"},
      JoinCase{"\\\\nas\\games", "CS", PathStyle::windows, "\\\\nas\\games\\CS"},
      JoinCase{"/tmp/game", "hl.exe", PathStyle::posix, "/tmp/game/hl.exe"},
      JoinCase{"/", "a", PathStyle::posix, "/a"},
      JoinCase{"a/", "/b/", PathStyle::posix, "a/b"},
      JoinCase{"", "", PathStyle::posix, "."},
  };
  for (const auto& [a, b, style, want] : cases) {
    EXPECT_EQ(joinClean(a, b, style), want) << a << " + " << b;
  }
}

TEST(WinPath, VolumeLength) {
  struct VolCase {
    std::string in;
    std::size_t want;
  };
  // The separator after the volume is not counted. A network volume needs both a host and a share:
  // \\h\s is 2+1+1+1 = 5 and \\nas\games is 2+3+1+5 = 11, while an empty host or share gives 0.
  const std::array cases = {
      VolCase{"C:\\x", 2},   VolCase{"c:", 2},         VolCase{"1:\\x", 0},
      VolCase{"", 0},        VolCase{"C", 0},          VolCase{"\\\\h\\s\\x", 5},
      VolCase{"//h/s", 5},   VolCase{"\\\\h", 0},      VolCase{"\\\\h\\", 0},
      VolCase{"\\\\\\s", 0}, VolCase{"\\\\h\\\\s", 0}, VolCase{"\\\\nas\\games", 11},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(winVolumeLen(in), want) << in;
}

}  // namespace
}  // namespace zentar
