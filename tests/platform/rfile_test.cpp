// Files read at explicit offsets: what each read gives near and past the end, the size as it was
// at opening, and the refusals (missing files, folders), under Cyrillic and long paths.
#include "platform/rfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::TempDir;
using testing::writeTestFile;
namespace fs = std::filesystem;

std::string readAt(RandomFile& f, std::uint64_t offset, std::size_t n) {
  std::string buf(n, '?');
  auto got = f.readAt(offset, buf.data(), n);
  EXPECT_TRUE(got.ok()) << got.error().text();
  buf.resize(got.ok() ? *got : 0);
  return buf;
}

TEST(RandomFiles, ReadsAtAnyOffset) {
  TempDir dir;
  std::string folder = dir.file("Архивы");
  for (int i = 0; i < 6; ++i)
    folder = joinPath(folder, "вложенная-папка-с-длинным-именем-" + std::to_string(i));
  fs::create_directories(fs::path(std::u8string(folder.begin(), folder.end())));
  const std::string data = "0123456789";
  for (const std::string& path : {dir.file("пак.zip"), joinPath(folder, "пак.zip")}) {
    writeTestFile(path, data);
    auto f = RandomFile::open(path);
    ASSERT_TRUE(f.ok()) << f.error().text();
    EXPECT_EQ((*f)->size(), 10u) << path;
    struct Case {
      std::uint64_t offset;
      std::size_t n;
      std::string want;
    };
    const std::vector<Case> cases = {
        {0, 4, "0123"},    {6, 4, "6789"}, {8, 4, "89"},   {9, 1, "9"}, {10, 4, ""},
        {1u << 31, 4, ""}, {0, 0, ""},     {0, 100, data}, {3, 0, ""},  {(1ull << 32) + 2, 3, ""},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(readAt(**f, c.offset, c.n), c.want) << path << " at " << c.offset << " n " << c.n;
    }
  }
}

#ifndef _WIN32
// (Windows refuses writers while a reader holds the file.)
TEST(RandomFiles, SizeIsTakenAtOpening) {
  TempDir dir;
  const std::string path = dir.file("растёт.bin");
  writeTestFile(path, "abc");
  auto f = RandomFile::open(path);
  ASSERT_TRUE(f.ok()) << f.error().text();
  writeTestFile(path, "abcdef");
  EXPECT_EQ((*f)->size(), 3u);
  // Reads see the file as it is now; only the size stays.
  EXPECT_EQ(readAt(**f, 3, 10), "def");
}
#endif

// A downloaded archive may be removed while a reader still holds it; the reader keeps reading.
TEST(RandomFiles, RemovedWhileOpen) {
  TempDir dir;
  const std::string path = dir.file("скачанный пак.zip");
  writeTestFile(path, "PK-данные");
  auto f = RandomFile::open(path);
  ASSERT_TRUE(f.ok()) << f.error().text();
  EXPECT_TRUE(removeFile(path));
  EXPECT_EQ(readAt(**f, 0, 100), "PK-данные");
}

TEST(RandomFiles, RefusesWhatIsNotAFile) {
  TempDir dir;
  const std::string folder = dir.file("Папка");
  ASSERT_FALSE(makeDir(folder).failed());
  struct Case {
    const char* name;
    std::string path, error;
  };
#ifdef _WIN32
  const std::vector<Case> cases = {
      {"missing file", dir.file("нет.zip"),
       "не удалось открыть " + dir.file("нет.zip") + " (код 2)"},
      {"missing folder", joinPath(dir.file("нет"), "пак.zip"),
       "не удалось открыть " + joinPath(dir.file("нет"), "пак.zip") + " (код 3)"},
      {"a folder", folder, "не удалось открыть " + folder + " (код 5)"},
  };
#else
  const std::vector<Case> cases = {
      {"missing file", dir.file("нет.zip"),
       "не удалось открыть " + dir.file("нет.zip") + ": No such file or directory"},
      {"missing folder", joinPath(dir.file("нет"), "пак.zip"),
       "не удалось открыть " + joinPath(dir.file("нет"), "пак.zip") +
           ": No such file or directory"},
      {"a folder", folder, "не удалось открыть " + folder + ": это не файл"},
  };
#endif
  for (const auto& c : cases) {
    auto f = RandomFile::open(c.path);
    ASSERT_FALSE(f.ok()) << c.name;
    EXPECT_EQ(f.error().text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace zentar
