// The swap for real under Windows: the script written by writeSwapScript, started through the
// real `cmd` and `start`, replaces a "running launcher" (the fake game under the launcher's
// name) and starts it anew, from folders whose names hold Cyrillic letters, a blank and "%".
// make test runs it twice: under Wine's default (OEM code page 437, which lacks Cyrillic, so the
// folders go in as short names) and under a Russian locale (866, where they go in as they are).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "install/self_update.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::writeTestFile;

TEST(SwapScriptWin, CmdReplacesAndRestartsTheLauncherInFoldersWithCyrillicAndPercent) {
  testing::TempDir dir;
  const std::string selfDir = joinPath(dir.path(), "Лаунчер 100% ЗЕНТАР");
  // A lone "%": Wine's start.exe (unlike the start built into Windows' cmd) expands %NAME% pairs
  // even in its working folder.
  const std::string tmpDir = joinPath(dir.path(), "Временные файлы 50%");
  ASSERT_FALSE(makeDir(selfDir).failed());
  ASSERT_FALSE(makeDir(tmpDir).failed());
  const std::string game = readTestFile(testing::fakeGamePath());
  ASSERT_FALSE(game.empty());
  const std::string self = joinPath(selfDir, "zentar.exe");
  const std::string newPath = joinPath(tmpDir, "zentar_new.exe");
  const std::string script = joinPath(tmpDir, "zentar_update.cmd");
  writeTestFile(self, game);
  // Bytes after the image are ignored by the loader: the new build runs like the old one but
  // can be told from it.
  const std::string newBuild = game + "new build";
  writeTestFile(newPath, newBuild);

  Error err = writeSwapScript(script, newPath, self);
  ASSERT_FALSE(err.failed()) << err.text();
  const std::string bytes = readTestFile(script);
  EXPECT_EQ(bytes.rfind("@echo off\r\n\"" + systemHelperPath("timeout") + "\" /t 2 /nobreak >nul\r\n", 0),
            0u)
      << bytes;
  EXPECT_NE(bytes.find("\r\nmove /y \""), std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // The run that must see a particular code page says so, so that a change in Wine cannot turn
  // it into a second run of the other case.
  if (const char* want = std::getenv("ZENTAR_TEST_OEMCP")) {
    ASSERT_EQ(GetOEMCP(), std::stoul(want));
  }
  if (GetOEMCP() == 866) {
    // Both folders spelled in code page 866, their "%" doubled.
    EXPECT_NE(
        bytes.find("\x8b\xa0\xe3\xad\xe7\xa5\xe0 100%% \x87\x85\x8d\x92\x80\x90\\zentar.exe\""),
        std::string::npos)
        << bytes;
    EXPECT_NE(
        bytes.find(
            "\x82\xe0\xa5\xac\xa5\xad\xad\xeb\xa5 \xe4\xa0\xa9\xab\xeb 50%%\\zentar_new.exe\""),
        std::string::npos)
        << bytes;
  } else if (GetOEMCP() == 437) {
    // No Cyrillic in 437: the folders in short form, the file names kept.
    EXPECT_NE(bytes.find("~"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\\zentar.exe\""), std::string::npos) << bytes;
  }

  err = startSwapScript(script);
  ASSERT_FALSE(err.failed()) << err.text();
  // The restarted launcher leaves its record beside itself (a guard against a hang, not a
  // measurement).
  auto records = testing::waitGameRecords(selfDir, 1);
  ASSERT_EQ(records.size(), 1u) << "the script did not start the launcher; script:\n" << bytes;
  EXPECT_EQ(readTestFile(self), newBuild);
  EXPECT_EQ(readTestFile(newPath), "") << "the move leaves nothing behind";
  EXPECT_FALSE(swapFailure(tmpDir)) << "a swap that worked leaves no report";
  EXPECT_EQ(readTestFile(joinPath(tmpDir, kSwapErrName)), "");
}

// The old launcher's file held by another program (as a virus scanner may) for longer than the
// script tries: the script gives up, starts the old build so the player is not left without a
// launcher, keeps the new build, and leaves what `move` said for that start to report.
TEST(SwapScriptWin, AHeldLauncherIsReportedAndTheNewBuildKept) {
  testing::TempDir dir;
  const std::string selfDir = joinPath(dir.path(), "Лаунчер");
  const std::string tmpDir = joinPath(dir.path(), "Временные");
  ASSERT_FALSE(makeDir(selfDir).failed());
  ASSERT_FALSE(makeDir(tmpDir).failed());
  const std::string game = readTestFile(testing::fakeGamePath());
  ASSERT_FALSE(game.empty());
  const std::string self = joinPath(selfDir, "zentar.exe");
  const std::string newPath = joinPath(tmpDir, "zentar_new.exe");
  const std::string script = joinPath(tmpDir, "zentar_update.cmd");
  writeTestFile(self, game);
  writeTestFile(newPath, game + "new build");
  ASSERT_FALSE(writeSwapScript(script, newPath, self).failed());

  // Readable and runnable, but neither replaceable nor removable while held.
  std::wstring wself;
  for (const auto& c : fsPath(self).wstring()) wself += c;
  HANDLE held = CreateFileW(wself.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Error err = startSwapScript(script);
  ASSERT_FALSE(err.failed()) << err.text();
  auto records = testing::waitGameRecords(selfDir, 1);
  CloseHandle(held);
  ASSERT_EQ(records.size(), 1u) << "the script did not start the old launcher";
  EXPECT_EQ(readTestFile(self), game) << "the old build still in place";
  EXPECT_EQ(readTestFile(newPath), game + "new build") << "the new build kept for the next try";
  auto why = swapFailure(tmpDir);
  ASSERT_TRUE(why);
  EXPECT_EQ(why->rfind("файл лаунчера занят другой программой", 0), 0u) << *why;
  EXPECT_FALSE(swapFailure(tmpDir)) << "reported once";
}

// The swap script read back as written: its waits run the system folder's timeout.exe by its
// full path, never a "timeout" lying in the temporary folder the script runs in. (That cmd and
// the script's cmd start with /d is read back in SwapScript.TheCommandSkipsAutoRunAndNamesCmdInFull;
// the real run above goes through that command. Wine's cmd keeps no %CMDCMDLINE% to read it
// from inside.)
TEST(SwapScriptWin, TheScriptsWaitsNameTheSystemsTimeout) {
  testing::TempDir dir;
  const std::string tmpDir = joinPath(dir.path(), "Временные");
  ASSERT_FALSE(makeDir(tmpDir).failed());
  // The waits of the real swap script.
  const std::string swap = joinPath(tmpDir, "swap.cmd");
  const std::string self = joinPath(tmpDir, "zentar.exe"), newPath = joinPath(tmpDir, "new.exe");
  writeTestFile(self, "old");
  writeTestFile(newPath, "new");
  ASSERT_FALSE(writeSwapScript(swap, newPath, self).failed());
  const std::string bytes = readTestFile(swap);
  const std::string timeout = systemHelperPath("timeout");
  ASSERT_NE(timeout, "timeout");
  EXPECT_EQ(bytes.rfind("@echo off\r\n\"" + timeout + "\" /t 2 /nobreak >nul\r\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\r\n\"" + timeout + "\" /t 1 /nobreak >nul\r\n"), std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.find("\ntimeout"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace zentar
