// Files held by other programs for real under Windows (Wine keeps the same sharing rules): a
// reader of ours never stands in the way of a replace, and a replace waits out a short hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/rfile.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::installFakeGame;
using testing::readTestFile;
using testing::TempDir;
using testing::waitGameRecords;
using testing::writeTestFile;

std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// A handle as another program would hold the file.
struct Held {
  HANDLE h;
  Held(const std::string& path, DWORD access, DWORD share)
      : h(CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Held() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

TEST(FilesWin, TheErrorsOfAHeldFileAreTheTransientOnes) {
  EXPECT_TRUE(transientFileError(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(transientFileError(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(transientFileError(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(transientFileError(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(transientFileError(0));
}

TEST(FilesWin, OurReadersReadWhatOthersMayRename) {
  TempDir dir;
  const std::string path = dir.file("профиль.json");
  writeTestFile(path, "старое");
  {
    // A synchronising client that may rename or delete the file keeps it open with delete
    // access; a reader that does not share delete could not open it meanwhile.
    Held other(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(other.h, INVALID_HANDLE_VALUE);
    auto text = readFile(path);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, "старое");
    auto reader = RandomFile::open(path);
    EXPECT_TRUE(reader) << reader.error().text();
  }
}

TEST(FilesWin, AFileHeldForGoodIsReportedAfterTheRetries) {
  TempDir dir;
  const std::string path = dir.file("занят.cfg");
  writeTestFile(path, "старое");
  Held other(path, GENERIC_READ, 0);  // no sharing at all, as a scanner may hold it
  ASSERT_NE(other.h, INVALID_HANDLE_VALUE);
  Error e = writeFileAtomic(path, "новое");
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text().rfind("не удалось заменить " + path + ": ", 0), 0u) << e.text();
  EXPECT_NE(e.text().find("(код "), std::string::npos) << e.text();
  const std::string from = dir.file("новый.cfg");
  writeTestFile(from, "новое");
  Error r = replaceFile(from, path);
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.text().rfind("не удалось заменить " + path + ": ", 0), 0u) << r.text();
  CloseHandle(other.h);
  other.h = INVALID_HANDLE_VALUE;
  EXPECT_EQ(readTestFile(path), "старое");
  r = replaceFile(from, path);
  EXPECT_FALSE(r.failed()) << r.text();
  EXPECT_EQ(readTestFile(path), "новое");
}

// Replacing a file of the game folder for real: a read-only one (players mark their
// configuration so; a copied game folder is read-only throughout) is replaced and the new file is
// writable; one another program holds keeps its content and its mark, and the error says the
// file is in use. Windows refuses the rename onto a read-only file, which Wine allows, so the
// read-only rows pass under Wine either way: file_replace_test.cpp answers as Windows does.
TEST(FilesWin, ReadOnlyAndHeldTargetsOfAReplace) {
  struct Case {
    const char* name;
    bool readOnly;
    DWORD share;  // how another program holds the target; kNotHeld: nobody holds it
    bool replaced;
  };
  const DWORD kNotHeld = ~DWORD{0};
  const Case cases[] = {
      {"read-only", true, kNotHeld, true},
      {"held open without delete sharing", false, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"read-only and held open", true, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("config.cfg"), from = dir.file("config.cfg.part");
    writeTestFile(path, "старое");
    writeTestFile(from, "новое");
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    std::optional<Held> other;
    if (c.share != kNotHeld) {
      other.emplace(path, GENERIC_READ, c.share);
      ASSERT_NE(other->h, INVALID_HANDLE_VALUE) << c.name;
    }
    Error e = replaceFile(from, path);
    const DWORD attrs = GetFileAttributesW(wide(path).c_str());
    if (c.replaced) {
      EXPECT_FALSE(e.failed()) << c.name << ": " << e.text();
      EXPECT_EQ(readTestFile(path), "новое") << c.name;
      EXPECT_FALSE(attrs & FILE_ATTRIBUTE_READONLY) << c.name;
    } else {
      ASSERT_TRUE(e.failed()) << c.name;
      EXPECT_NE(e.text().find("файл занят другой программой"), std::string::npos)
          << c.name << ": " << e.text();
      EXPECT_EQ(readTestFile(path), "старое") << c.name;
      EXPECT_EQ((attrs & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly) << c.name << ": the mark";
    }
    other.reset();
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The error of a failed install names a running game's file as in use.
TEST(FilesWin, ARunningGamesFileIsReportedInUse) {
  TempDir dir;
  installFakeGame(dir.path());
  const std::string exe = joinPath(dir.path(), "hl.exe"), from = dir.file("hl.exe.part");
  writeTestFile(joinPath(dir.path(), "hold"), "");
  auto game = startProcess(exe, {}, dir.path());
  ASSERT_TRUE(game) << game.error().text();
  ASSERT_EQ(waitGameRecords(dir.path(), 1).size(), 1u);
  writeTestFile(from, "новое");
  Error e = replaceFile(from, exe);
  removeFile(joinPath(dir.path(), "hold"));
  (void)game->wait();
  if (e.ok()) GTEST_SKIP() << "Wine replaced a running program's file; Windows refuses it";
  EXPECT_NE(e.text().find("файл занят другой программой"), std::string::npos) << e.text();
}

// A leftover that a running launcher still has open is never removed, however old.
TEST(FilesWin, RemoveIfIdleLeavesAnOpenFile) {
  TempDir dir;
  const std::string path = dir.file("zentar_pack_a-0123abcd-0.zip");
  writeTestFile(path, "часть");
  Held old(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(old.h, INVALID_HANDLE_VALUE);
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t{};
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  t.QuadPart -= 48ULL * 3600 * 10'000'000;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  ASSERT_TRUE(SetFileTime(old.h, nullptr, nullptr, &ft));
  EXPECT_FALSE(removeIfIdle(path, std::chrono::hours(1)));
  EXPECT_EQ(readTestFile(path), "часть");
  CloseHandle(old.h);
  old.h = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(removeIfIdle(path, std::chrono::hours(1)));
  EXPECT_EQ(GetFileAttributesW(wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace zentar
