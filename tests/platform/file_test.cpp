// Files and folders with UTF-8 paths: the path lexics, and reading, replacing, creating and
// removing under Cyrillic names, long paths and missing folders. The same cases run natively and
// as the Windows binary under Wine; only the system's reason at the end of an error differs.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;
namespace fs = std::filesystem;

fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// The names in a folder, sorted.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(u8(dir))) {
    const std::u8string n = e.path().filename().u8string();
    names.emplace_back(n.begin(), n.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The system's reason for a missing file or folder, as the error texts end.
#ifdef _WIN32
const std::string kNoFile = " (код 2)";
const std::string kNoFolder = " (код 3)";
#else
const std::string kNoFile = ": No such file or directory";
const std::string kNoFolder = kNoFile;
#endif

// A path of nested Cyrillic folders longer than Windows' classic 260-character limit.
std::string longFolder(const std::string& base) {
  std::string p = base;
  for (int i = 0; i < 6; ++i) p = joinPath(p, "очень-длинное-имя-папки-" + std::to_string(i));
  return p;
}

TEST(FilePaths, JoinAndFolderPart) {
  const std::string s(1, kPathSep);
  struct Join {
    const char *dir, *name;
    std::string want;
  };
  const std::vector<Join> joins = {
      {"", "a.txt", "a.txt"},
      {"папка", "файл.txt", "папка" + s + "файл.txt"},
      {"папка/", "файл.txt", "папка/файл.txt"},
      {"C:/", "cstrike", "C:/cstrike"},
  };
  for (const auto& c : joins) EXPECT_EQ(joinPath(c.dir, c.name), c.want) << c.dir;
  struct Folder {
    std::string path, want;
  };
  const std::vector<Folder> folders = {
      {"файл.txt", "."},
      {"", "."},
      {"/файл.txt", "/"},
      {"/игры/cs/hl.exe", "/игры/cs"},
      {"игры/cs/", "игры/cs"},
      {"C:/hl.exe", "C:/"},
      {"C:/игры/hl.exe", "C:/игры"},
#ifdef _WIN32
      {"C:\\игры\\hl.exe", "C:\\игры"},
      {"C:\\hl.exe", "C:\\"},
      {"игры\\cs/hl.exe", "игры\\cs"},
#else
      {"C:\\игры\\hl.exe", "."},  // a backslash is part of a name here
#endif
  };
  for (const auto& c : folders) EXPECT_EQ(dirName(c.path), c.want) << c.path;
}

// Text from outside (a registry value read in the wrong code page, a damaged profile) that is not
// UTF-8 names no file: every query says "no", and nothing throws (the Windows conversion to
// UTF-16 would). Names the system gives back that are not well-formed UTF-16 come out with
// U+FFFD.
TEST(FilePaths, TextThatIsNotUtf8NamesNothingAndNeverThrows) {
  TempDir dir;
  const std::string below = dir.path() + kPathSep;
  const std::vector<std::string> cases = {
      "\x88\xa3\xe0\xeb",  // "Игры" in code page 866
      below + "\x88\xa3\xe0\xeb\\steamapps",
      below + "\xff",
      below + "\xc0\xaf",          // an overlong "/"
      below + "\xed\xa0\x80",      // a surrogate
      below + "abc\xe2\x82",       // cut short
      below + "\xf4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const auto& text : cases) {
    EXPECT_NO_THROW({
      EXPECT_TRUE(fsPath(text).empty());
      EXPECT_FALSE(fileExists(text));
      EXPECT_FALSE(isDir(text));
      EXPECT_FALSE(readFile(text).ok());
      (void)absolutePath(text);  // only that it does not throw
    }) << ::testing::PrintToString(text);
  }
  // Valid text still converts both ways.
  const std::string cyrillic = joinPath(dir.path(), "Игры");
  EXPECT_EQ(pathText(fsPath(cyrillic)), cyrillic);
#ifdef _WIN32
  // A lone surrogate in a Windows name.
  EXPECT_NO_THROW(EXPECT_EQ(pathText(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})),
                            "a\xEF\xBF\xBD"
                            "b"));
#endif
}

TEST(Files, WriteReadAndReplaceUnderEveryKindOfName) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string folder;  // created first
    std::string file;
    std::size_t longerThan;  // bytes of the whole path
  };
  const std::vector<Case> cases = {
      {"plain", dir.path(), "plain.txt", 0},
      {"Cyrillic with spaces", joinPath(dir.path(), "Папка с пробелами"), "файл мода.cfg", 0},
      {"long path", longFolder(dir.path()), "конфигурация-сервера-зентар.json", 300},
  };
  for (const auto& c : cases) {
    fs::create_directories(u8(c.folder));
    const std::string path = joinPath(c.folder, c.file);
    ASSERT_GT(path.size(), c.longerThan);
    EXPECT_FALSE(writeFileAtomic(path, "первое").failed()) << c.name;
    EXPECT_EQ(readTestFile(path), "первое") << c.name;
    const std::string big(200000, '\xD0');
    EXPECT_FALSE(writeFileAtomic(path, big).failed()) << c.name;
    auto got = readFile(path);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, big) << c.name;
    // Replacing leaves no temporary file behind.
    EXPECT_EQ(listing(c.folder), std::vector<std::string>{c.file}) << c.name;
    EXPECT_TRUE(removeFile(path)) << c.name;
    EXPECT_FALSE(fs::exists(u8(path))) << c.name;
    EXPECT_FALSE(removeFile(path)) << c.name;
  }
}

TEST(Files, EmptyFileReadsAsEmpty) {
  TempDir dir;
  const std::string path = dir.file("пусто.txt");
  ASSERT_FALSE(writeFileAtomic(path, "").failed());
  auto got = readFile(path);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, "");
}

TEST(Files, MissingFoldersFailWithThePath) {
  TempDir dir;
  const std::string missing = dir.file("нет такой папки");
  const std::string inMissing = joinPath(missing, "файл.txt");
  auto read = readFile(inMissing);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), "не удалось открыть " + inMissing + kNoFolder);
  auto readNone = readFile(dir.file("нет.txt"));
  ASSERT_FALSE(readNone.ok());
  EXPECT_EQ(readNone.error().text(), "не удалось открыть " + dir.file("нет.txt") + kNoFile);
  // The temporary file cannot be made; nothing appears anywhere.
  Error write = writeFileAtomic(inMissing, "x");
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.text().rfind("не удалось создать " + inMissing + ".tmp", 0), 0u) << write.text();
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{});
  Error mk = makeDir(joinPath(missing, "вложенная"));
  ASSERT_TRUE(mk.failed());
  EXPECT_EQ(mk.text(), "не удалось создать папку " + joinPath(missing, "вложенная") + kNoFolder);
  EXPECT_FALSE(isDir(missing));
  EXPECT_EQ(AppendFile::open(inMissing), nullptr);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{});
}

TEST(Files, FailedReplaceKeepsTheOldFile) {
  TempDir dir;
  // The target is a folder: the new content cannot take its place.
  const std::string target = dir.file("занято");
  ASSERT_FALSE(makeDir(target).failed());
  writeTestFile(joinPath(target, "внутри.txt"), "старое");
  Error e = writeFileAtomic(target, "новое");
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text().rfind("не удалось заменить " + target, 0), 0u) << e.text();
  EXPECT_TRUE(isDir(target));
  EXPECT_EQ(readTestFile(joinPath(target, "внутри.txt")), "старое");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"занято"});
}

// The retry rule of replacing a file, fed the error codes a held file gives (5 and 32 stand for
// access denied and a sharing violation, as on Windows).
TEST(Files, ReplacingIsTriedAgainOnlyWhileTheErrorIsTransient) {
  struct Case {
    const char* name;
    std::vector<unsigned long> codes;  // what each attempt gives; the last one repeats
    unsigned long result;
    int attempts;
  };
  const std::vector<Case> cases = {
      {"at once", {0}, 0, 1},
      {"held for a moment", {32, 32, 0}, 0, 3},
      {"access denied for a moment", {5, 0}, 0, 2},
      {"a missing file is not waited for", {2}, 2, 1},
      {"a lasting error after a held one", {32, 3}, 3, 2},
      {"held for good", {32}, 32, kReplaceAttempts},
      {"denied for good", {5}, 5, kReplaceAttempts},
  };
  auto transient = [](unsigned long code) { return code == 5 || code == 32; };
  for (const auto& [name, codes, result, attempts] : cases) {
    int tried = 0;
    std::vector<std::chrono::milliseconds> pauses;
    const unsigned long got = retryTransient(
        [&, codes = codes] {
          const std::size_t at = std::min<std::size_t>(tried++, codes.size() - 1);
          return codes[at];
        },
        transient, [&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
    EXPECT_EQ(got, result) << name;
    EXPECT_EQ(tried, attempts) << name;
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(attempts - 1, kReplacePause)) << name;
  }
}

TEST(Files, ReplaceFileMovesOverAnExistingFile) {
  TempDir dir;
  const std::string from = dir.file("новый.txt"), to = dir.file("старый.txt");
  writeTestFile(from, "новое");
  writeTestFile(to, "старое");
  Error e = replaceFile(from, to);
  ASSERT_FALSE(e.failed()) << e.text();
  EXPECT_EQ(readTestFile(to), "новое");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"старый.txt"});
  e = replaceFile(from, to);  // nothing left to move
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text().rfind("не удалось заменить " + to + ": ", 0), 0u) << e.text();
  EXPECT_EQ(readTestFile(to), "новое");
}

// Leftovers are removed only once nobody has written them for the given age.
TEST(Files, RemoveIfIdleTakesOnlyOldFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::chrono::hours writtenAgo;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"just written", std::chrono::hours(0), false},
      {"two hours", std::chrono::hours(2), true},
      {"a week", std::chrono::hours(24 * 7), true},
  };
  for (const auto& [name, ago, removed] : cases) {
    const std::string path = dir.file(std::string("файл ") + name);
    writeTestFile(path, "x");
    fs::last_write_time(u8(path), fs::file_time_type::clock::now() - ago);
    EXPECT_EQ(removeIfIdle(path, std::chrono::hours(1)), removed) << name;
    EXPECT_EQ(fs::exists(u8(path)), !removed) << name;
  }
  // A folder is never removed, nor is a name that is not there.
  ASSERT_FALSE(makeDir(dir.file("папка")).failed());
  std::error_code ignored;  // Wine refuses to set a folder's time; the folder stays either way
  fs::last_write_time(u8(dir.file("папка")),
                      fs::file_time_type::clock::now() - std::chrono::hours(48), ignored);
  EXPECT_FALSE(removeIfIdle(dir.file("папка"), std::chrono::hours(1)));
  EXPECT_TRUE(isDir(dir.file("папка")));
  EXPECT_FALSE(removeIfIdle(dir.file("нет такого"), std::chrono::hours(1)));
}

TEST(Folders, NamesListsWhatIsThere) {
  TempDir dir;
  writeTestFile(dir.file("один.txt"), "1");
  ASSERT_FALSE(makeDir(dir.file("два")).failed());
  auto names = folderNames(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"два", "один.txt"}));
  EXPECT_TRUE(folderNames(dir.file("нет такой")).empty());
}

TEST(Folders, MakeAndTell) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"Cyrillic", dir.file("Моды и карты")},
      {"long path", joinPath(longFolder(dir.path()), "ещё-одна")},
  };
  fs::create_directories(u8(longFolder(dir.path())));
  for (const auto& c : cases) {
    EXPECT_FALSE(isDir(c.path)) << c.name;
    EXPECT_FALSE(makeDir(c.path).failed()) << c.name;
    EXPECT_TRUE(isDir(c.path)) << c.name;
    EXPECT_TRUE(fs::is_directory(u8(c.path))) << c.name;
    // An existing folder is not an error.
    EXPECT_FALSE(makeDir(c.path).failed()) << c.name;
  }
  // A file is not a folder, and no folder can be made in its place.
  const std::string file = dir.file("файл");
  writeTestFile(file, "x");
  EXPECT_FALSE(isDir(file));
  EXPECT_TRUE(makeDir(file).failed());
  EXPECT_FALSE(isDir(dir.file("нет")));
}

TEST(AppendFiles, CreateThenAppend) {
  TempDir dir;
  const std::string path = joinPath(dir.file("Журнал"), "launcher.log");
  ASSERT_FALSE(makeDir(dir.file("Журнал")).failed());
  {
    auto f = AppendFile::open(path);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->write("строка 1\n"));
  }
  {
    auto f = AppendFile::open(path);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->write("строка 2\n"));
    EXPECT_TRUE(f->write(""));
  }
  EXPECT_EQ(readTestFile(path), "строка 1\nстрока 2\n");
}

}  // namespace
}  // namespace zentar
