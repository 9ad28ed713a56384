// The running program's place in the system: its own path, the environment in UTF-8, and the
// folders taken from the environment.
#include "platform/sys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;

// Sets variables for one scope and puts the old values back after it.
class EnvScope {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // The old value is read before the new one is set. Setting a name twice saves two entries.
    saved_.emplace_back(name, getEnv(name));
    setEnv(name, value);
  }
  ~EnvScope() {
    // Newest first, so a name set twice ends at its oldest value. ZENTAR_TEST_ASCII, if unset at
    // first, is saved as unset and then as "plain"; going forwards would leave "plain" behind.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) setEnv(it->first, it->second);
  }

 private:
  // nullopt stands for a variable that was not set, and puts it back to unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Sys, ExePathIsTheTestBinary) {
  auto exe = exePath();
  ASSERT_TRUE(exe.has_value());
  // The 1 skips the separator: for /a/zentar-tests the folder is 2 characters long and the name
  // starts at 3.
  const std::string name = exe->substr(dirName(*exe).size() + 1);
#ifdef _WIN32
  EXPECT_EQ(name, "zentar-tests.exe");
#else
  EXPECT_EQ(name, "zentar-tests");
#endif
  // Going through u8string makes the path read as UTF-8 on every platform, not in the Windows code
  // page.
  EXPECT_TRUE(fs::is_regular_file(fs::path(std::u8string(exe->begin(), exe->end()))));
}

TEST(Sys, EnvironmentInUtf8) {
  EnvScope env;
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  // Empty and unset are separate rows because getEnv must tell them apart. The long value is 5002
  // bytes, its last letter taking two, so a cut at a fixed buffer size would show.
  const std::vector<Case> cases = {
      {"ZENTAR_TEST_ASCII", "plain"},
      {"ZENTAR_TEST_CYRILLIC", "C:\\Игры\\Counter-Strike 1.6"},
      {"ZENTAR_TEST_LONG", std::string(5000, 'x') + "ё"},
      {"ZENTAR_TEST_EMPTY", ""},
      {"ZENTAR_TEST_UNSET", std::nullopt},
      {"ZENTAR_ТЕСТ_ИМЯ", "имя тоже UTF-8"},
  };
  // All are set before any is read, so a value that spills into another variable is noticed.
  for (const auto& c : cases) env.set(c.name, c.value);
  for (const auto& c : cases) EXPECT_EQ(getEnv(c.name), c.value) << c.name;
  // Here a variable that surely exists is removed; the unset row above may never have had one.
  env.set("ZENTAR_TEST_ASCII", std::nullopt);
  EXPECT_EQ(getEnv("ZENTAR_TEST_ASCII"), std::nullopt);
}

TEST(Sys, FoldersFromTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::optional<std::string> cache;
  };
#ifdef _WIN32
  const std::vector<Case> cases = {
      {"LocalAppData",
       {{"LocalAppData", "C:\\Пользователи\\игрок\\AppData\\Local"}},
       "C:\\Пользователи\\игрок\\AppData\\Local"},
      {"LocalAppData empty", {{"LocalAppData", ""}}, std::nullopt},
      {"LocalAppData unset", {{"LocalAppData", std::nullopt}}, std::nullopt},
  };
#else
  // An empty variable counts as unset: XDG_CACHE_HOME is used as it stands, otherwise HOME with
  // /.cache added, and without either there is no folder.
  const std::vector<Case> cases = {
      {"XDG_CACHE_HOME first", {{"XDG_CACHE_HOME", "/кэш"}, {"HOME", "/home/игрок"}}, "/кэш"},
      {"XDG_CACHE_HOME empty",
       {{"XDG_CACHE_HOME", ""}, {"HOME", "/home/игрок"}},
       "/home/игрок/.cache"},
      {"only HOME",
       {{"XDG_CACHE_HOME", std::nullopt}, {"HOME", "/home/игрок"}},
       "/home/игрок/.cache"},
      {"neither", {{"XDG_CACHE_HOME", std::nullopt}, {"HOME", std::nullopt}}, std::nullopt},
      {"HOME empty", {{"XDG_CACHE_HOME", std::nullopt}, {"HOME", ""}}, std::nullopt},
  };
#endif
  for (const auto& c : cases) {
    // Made anew for each row, so one row's variables are put back before the next begins.
    EnvScope env;
    for (const auto& [name, value] : c.env) env.set(name, value);
    EXPECT_EQ(userCacheDir(), c.cache) << c.name;
  }
}

TEST(Sys, TempDirIsAFolderWithoutATrailingSeparator) {
  const std::string t = tempDir();
  ASSERT_FALSE(t.empty());
  EXPECT_TRUE(isDir(t)) << t;
  // Up to three characters may be a root such as C:\, which needs its separator.
  EXPECT_TRUE(t.size() <= 3 || (t.back() != '/' && t.back() != '\\')) << t;
#ifndef _WIN32
  EnvScope env;
  // The test doesn't create this folder: the value is expected back unchanged.
  env.set("TMPDIR", "/временная");
  EXPECT_EQ(tempDir(), "/временная");
  env.set("TMPDIR", "");
  EXPECT_EQ(tempDir(), "/tmp");
#endif
}

TEST(Sys, FolderWritableTriesAFileThereAndLeavesNothing) {
  testing::TempDir dir;
  const std::string cyrillic = joinPath(dir.path(), "Лаунчер ЗЕНТАР");
  ASSERT_FALSE(makeDir(cyrillic).failed());
  const std::string file = joinPath(dir.path(), "файл");
  testing::writeTestFile(file, "x");
  struct Case {
    std::string folder;
    bool writable;
  };
  const std::vector<Case> cases = {
      {dir.path(), true},
      {cyrillic, true},
      {joinPath(dir.path(), "нет такой папки"), false},
      {joinPath(file, "папка"), false},  // below a file: nothing can be made there, even by root
      {file, false},
  };
  for (const auto& [folder, writable] : cases)
    EXPECT_EQ(folderWritable(folder), writable) << folder;
  // The probe is gone again: the folders hold what the test put there.
  std::vector<std::string> left;
  // Recursive, so a probe left inside the Cyrillic folder is found too.
  for (const auto& e : fs::recursive_directory_iterator(
           fs::path(std::u8string(dir.path().begin(), dir.path().end())))) {
    left.push_back(pathText(e.path().filename()));
  }
  // Directory order is unspecified. Sorted by UTF-8 bytes, the capital Л (D0 9B) comes before ф
  // (D1 84).
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Лаунчер ЗЕНТАР", "файл"}));
}

TEST(Sys, LocalTimeIsACalendarTime) {
  const LocalTime t = localNow();
  EXPECT_GE(t.year, 2024);
  // Months count from 1, unlike tm_mon in the C library, which starts at 0.
  EXPECT_TRUE(t.month >= 1 && t.month <= 12) << t.month;
  EXPECT_TRUE(t.day >= 1 && t.day <= 31) << t.day;
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23) << t.hour;
  EXPECT_TRUE(t.minute >= 0 && t.minute <= 59) << t.minute;
  // 60 leaves room for a leap second.
  EXPECT_TRUE(t.second >= 0 && t.second <= 60) << t.second;
}

}  // namespace
}  // namespace zentar
