// Files held by other programs for real under Windows (Wine keeps the same sharing rules): a
// reader of ours never stands in the way of a replace, and a replace waits out a short hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/rfile.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::TempDir;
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
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text().rfind("не удалось заменить " + path + ": ", 0), 0u) << e.text();
  EXPECT_NE(e.text().find("(код "), std::string::npos) << e.text();
  const std::string from = dir.file("новый.cfg");
  writeTestFile(from, "новое");
  Error r = replaceFile(from, path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.text().rfind("не удалось заменить " + path + ": ", 0), 0u) << r.text();
  CloseHandle(other.h);
  other.h = INVALID_HANDLE_VALUE;
  EXPECT_EQ(readTestFile(path), "старое");
  r = replaceFile(from, path);
  EXPECT_FALSE(r) << r.text();
  EXPECT_EQ(readTestFile(path), "новое");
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
