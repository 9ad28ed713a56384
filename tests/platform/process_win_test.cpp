// What only Windows does with child processes (under Wine): helpers named bare come from the
// system folder whatever lies in the launcher's or the current folder, what they print is read
// in the OEM code page, and the shell's start used for a program that must run elevated hands
// over the same arguments and working folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/process_win.h"
#include "platform/sys.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;

TEST(ProcessWin, ConsoleTextIsReadInTheOemCodePage) {
  // The run that must see a particular code page says so (make test's Russian-locale run).
  if (const char* want = std::getenv("ZENTAR_TEST_OEMCP")) {
    ASSERT_EQ(GetOEMCP(), std::stoul(want));
  }
  struct Case {
    UINT codePage;
    std::string bytes, text;
  };
  const std::array cases = {
      Case{866, "C:\\\x88\xa3\xe0\xeb\\Steam\r\n", "C:\\Игры\\Steam\r\n"},
      Case{437, "C:\\Caf\x82\r\n", "C:\\Café\r\n"},
      Case{65001, "C:\\Игры\r\n", "C:\\Игры\r\n"},
  };
  bool seen = false;
  for (const auto& [codePage, bytes, text] : cases) {
    if (codePage != GetOEMCP()) continue;
    seen = true;
    EXPECT_EQ(consoleText(bytes), text) << codePage;
  }
  if (!seen) GTEST_SKIP() << "no case for OEM code page " << GetOEMCP();
  EXPECT_EQ(consoleText("SteamPath    REG_SZ    C:/Steam\r\n"),
            "SteamPath    REG_SZ    C:/Steam\r\n");  // ASCII in every one of them
}

// A reg.exe and a cmd.exe (the fake game under those names) beside the running program and in
// the current folder: CreateProcessW's search would take the first of them.
class PlantedHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string game = readTestFile(fakeGamePath());
    ASSERT_FALSE(game.empty());
    exeDir = dirName(exePath().value_or(""));
    ASSERT_FALSE(exeDir.empty());
    for (const std::string& folder : {exeDir, cwd.path()}) {
      for (const char* name : {"reg.exe", "cmd.exe"}) {
        const std::string p = joinPath(folder, name);
        writeTestFile(p, game);
        planted.push_back(p);
      }
    }
    wchar_t buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    saved.assign(buf, n);
    ASSERT_TRUE(SetCurrentDirectoryW(fsPath(cwd.path()).c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(saved.c_str());
    for (const auto& p : planted) (void)removeFile(p);
    // The records a planted copy left beside the test binary, should one have run.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fsPath(exeDir), ec)) {
      const std::string name = pathText(e.path().filename());
      if (name.rfind("hl-record-", 0) == 0) (void)removeFile(pathText(e.path()));
    }
  }
  TempDir cwd;
  std::string exeDir;
  std::wstring saved;
  List planted;
};

TEST_F(PlantedHelpers, BareNamesRunTheSystemsOwn) {
  const std::string key = "HKCU\\Software\\ZentarTest";
  auto added = runProcess("reg", {"add", key, "/v", "Name", "/d", "zentar-value", "/f"});
  ASSERT_TRUE(added.ok()) << added.error().text();
  EXPECT_EQ(*added, 0);
  auto queried = runCapture("reg", {"query", key, "/v", "Name"});
  ASSERT_TRUE(queried.ok()) << queried.error().text();
  EXPECT_NE(queried->out.find("zentar-value"), std::string::npos) << queried->out;
  auto echoed = runCapture("cmd", {"/c", "echo", "zentar-cmd"});
  ASSERT_TRUE(echoed.ok()) << echoed.error().text();
  EXPECT_NE(echoed->out.find("zentar-cmd"), std::string::npos) << echoed->out;
  auto started = startProcess("cmd", {"/c", "exit", "5"});
  ASSERT_TRUE(started.ok()) << started.error().text();
  auto st = started->wait();
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(*st, 5);
  (void)runProcess("reg", {"delete", key, "/f"});
  // None of the planted copies ran.
  EXPECT_TRUE(gameRecords(exeDir).empty());
  EXPECT_TRUE(gameRecords(cwd.path()).empty());
}

TEST(ProcessWin, ShellStartHandsOverArgumentsAndFolder) {
  TempDir dir;
  const std::string game = joinPath(dir.path(), "Игры\\CS 1.6");
  installFakeGame(game);
  const std::string exe = joinPath(game, "hl.exe");
  const std::string work = joinPath(dir.path(), "рабочая папка");
  ASSERT_FALSE(makeDir(work).failed());
  const List args = {"-game", "cstrike", "+name",    "Вася \"Ёж\" Пупкин",
                     "",      "a b\\",   "+connect", "127.0.0.1:27015"};
  StartAttempt a = startElevated(exe, args, work);
  ASSERT_TRUE(a.started.ok()) << a.started.error().text();
  EXPECT_EQ(a.code, 0u);
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, args) << records[0].cmdline;
  EXPECT_EQ(records[0].cwd, work);
  (void)a.started->wait();
}

TEST(ProcessWin, DirectStartGivesTheSystemsCode) {
  TempDir dir;
  StartAttempt a = startDirect(joinPath(dir.path(), "нет\\hl.exe"), {}, {});
  EXPECT_FALSE(a.started.ok());
  EXPECT_TRUE(a.code == ERROR_PATH_NOT_FOUND || a.code == ERROR_FILE_NOT_FOUND) << a.code;
}

}  // namespace
}  // namespace zentar
