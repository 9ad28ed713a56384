// One launcher per folder on Windows: what CreateMutexW's outcome means, the real mutex under
// Wine, and the one spelling of the executable's folder that both the claim and the hand-over
// check use.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"
#include "support/sandbox.h"

namespace zentar::tk {
namespace {

TEST(InstanceWin, TheMutexOutcomeTable) {
  struct Case {
    const char* name;
    bool created;
    DWORD error;
    bool first;
  };
  const Case cases[] = {
      {"created", true, 0, true},
      {"exists", true, ERROR_ALREADY_EXISTS, false},
      // The running one was started as administrator: its mutex refuses a normal start.
      {"access denied", false, ERROR_ACCESS_DENIED, false},
      // The name is taken by an object of another kind: says nothing of a launcher.
      {"another kind of object", false, ERROR_INVALID_HANDLE, true},
  };
  for (const Case& c : cases) EXPECT_EQ(firstInstance(c.created, c.error), c.first) << c.name;
}

std::wstring testName(const wchar_t* what) {
  return std::wstring(L"Local\\ZENTAR-TEST-") + what + L"-" +
         std::to_wstring(GetCurrentProcessId());
}

TEST(InstanceWin, TheRealMutexCreatedExistsAndRefused) {
  const std::wstring name = testName(L"claim");
  EXPECT_TRUE(claimInstanceNamed(name)) << "created";
  EXPECT_FALSE(claimInstanceNamed(name)) << "exists";

  // A mutex as an elevated launcher leaves it: nobody but its maker gets more than waiting on
  // it, so a normal start's CreateMutexW meets access denied.
  const std::wstring guarded = testName(L"guarded");
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100000;;;WD)",
                                                                   SDDL_REVISION_1, &sd, nullptr));
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE held = CreateMutexW(&sa, FALSE, guarded.c_str());
  LocalFree(sd);
  ASSERT_NE(held, nullptr);
  HANDLE again = CreateMutexW(nullptr, FALSE, guarded.c_str());
  const DWORD error = GetLastError();
  if (again) CloseHandle(again);
  ASSERT_EQ(again, nullptr) << "the guarded mutex opened; error " << error;
  ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(claimInstanceNamed(guarded)) << "access denied";
  CloseHandle(held);
}

// The claim hashes this process's folder and the hand-over compares another process's: both in
// one spelling, whichever alias the executable was started through.
TEST(InstanceWin, AFolderHasOneSpellingWhateverAliasNamesIt) {
  zentar::testing::TempDir dir;
  const std::string folder = joinPath(dir.path(), "Лаунчер с длинным именем папки");
  ASSERT_FALSE(makeDir(folder).failed());
  const std::string exe = joinPath(folder, "zentar.exe");
  zentar::testing::writeTestFile(exe, "MZ");
  const std::wstring longPath = widen(exe);
  wchar_t shortBuf[MAX_PATH * 2] = {};
  const DWORD n = GetShortPathNameW(longPath.c_str(), shortBuf, MAX_PATH * 2);
  ASSERT_GT(n, 0u);
  const std::wstring shortPath(shortBuf, n);
  ASSERT_NE(shortPath, longPath) << "no short alias to compare";
  const std::wstring a = finalPath(longPath), b = finalPath(shortPath);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.rfind(L"\\\\?\\", 0), 0u) << "the long-path prefix stays out";
  EXPECT_TRUE(sameFolder(a, longPath)) << narrow(a);
  // A path that does not exist comes back as it is.
  const std::wstring missing = widen(joinPath(folder, "нет.exe"));
  EXPECT_EQ(finalPath(missing), missing);
  // This process's own folder is already in that spelling.
  const std::wstring own = processFolder(0);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(finalPath(own), own);
  EXPECT_EQ(processFolder(GetCurrentProcessId()), own);
}

}  // namespace
}  // namespace zentar::tk
