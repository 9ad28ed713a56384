// The automatic search on a real Windows (under Wine): the Steam value read with the real
// `reg`, and real folders on the C: drive. make test runs the Cyrillic case a second time under
// a Russian locale, where `reg` writes in code page 866.
#include <windows.h>

#include "game/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/file.h"
#include "platform/process.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using namespace zentar::testing;
namespace fs = std::filesystem;

const char* kSteamKey = "HKCU\\Software\\Valve\\Steam";

void makeGame(const std::string& p) {
  ASSERT_TRUE(fs::create_directories(fsPath(p) / "cstrike"));
  writeTestFile(p + "\\hl.exe", "MZ");
}

class RealDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tag = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    steam = "C:\\zentar-test-steam-" + tag;
    scan = "C:\\zentar-test-scan-" + tag;
    // Keep what the prefix had, and start without a Steam value.
    auto before = runCapture("reg", {"query", kSteamKey, "/v", "SteamPath"});
    hadSteam = before.ok() && before->status == 0;
    if (hadSteam) saved = before->out;
    (void)runProcess("reg", {"delete", kSteamKey, "/v", "SteamPath", "/f"});
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(fsPath(steam), ec);
    fs::remove_all(fsPath(scan), ec);
    (void)runProcess("reg", {"delete", kSteamKey, "/v", "SteamPath", "/f"});
    if (hadSteam) {
      std::size_t at = saved.find("REG_SZ");
      std::string value = saved.substr(at + 6);
      value.erase(0, value.find_first_not_of(' '));
      value.erase(value.find_last_not_of("\r\n ") + 1);
      (void)runProcess("reg",
                       {"add", kSteamKey, "/v", "SteamPath", "/t", "REG_SZ", "/d", value, "/f"});
    }
  }
  std::string steam, scan, saved;
  bool hadSteam = false;
};

TEST_F(RealDrives, SteamValueWithForwardSlashesThenTheScan) {
  const std::string halfLife = steam + "\\steamapps\\common\\Half-Life";
  const std::string scanned = scan + "\\game";
  makeGame(halfLife);
  makeGame(scanned);

  // Without Steam the `reg` query fails and the search goes on.
  auto found = candidates();
  EXPECT_EQ(std::count(found.begin(), found.end(), scanned), 1) << ::testing::PrintToString(found);
  EXPECT_EQ(std::count(found.begin(), found.end(), halfLife), 0);

  // Steam writes its folder with forward slashes.
  std::string forward = steam;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  auto added =
      runProcess("reg", {"add", kSteamKey, "/v", "SteamPath", "/t", "REG_SZ", "/d", forward, "/f"});
  ASSERT_TRUE(added.ok() && *added == 0);
  found = candidates();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), halfLife);  // first, with backslashes
  EXPECT_EQ(std::count(found.begin(), found.end(), scanned), 1) << ::testing::PrintToString(found);
  // The Steam folder itself lies one level below C:\, its game four levels: the scan adds
  // nothing from it, so the game is listed once.
  EXPECT_EQ(std::count(found.begin(), found.end(), halfLife), 1);
}

TEST_F(RealDrives, CyrillicSteamFolderThroughTheConsolesCodePage) {
  if (const char* want = std::getenv("ZENTAR_TEST_OEMCP")) {
    ASSERT_EQ(GetOEMCP(), std::stoul(want));
  }
  const std::string folder = steam + "\\Игры\\Steam";
  const std::string halfLife = folder + "\\steamapps\\common\\Half-Life";
  const std::string scanned = scan + "\\game";
  makeGame(halfLife);
  makeGame(scanned);
  auto added =
      runProcess("reg", {"add", kSteamKey, "/v", "SteamPath", "/t", "REG_SZ", "/d", folder, "/f"});
  ASSERT_TRUE(added.ok() && *added == 0);
  std::vector<std::string> found;
  ASSERT_NO_THROW(found = candidates());
  EXPECT_EQ(std::count(found.begin(), found.end(), scanned), 1) << ::testing::PrintToString(found);
  if (GetOEMCP() == 866) {
    // "Игры" comes through the pipe as the bytes 88 A3 E0 EB and is read back as it was.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), halfLife);
  } else {
    // A code page without Cyrillic (437) loses the letters on `reg`'s side: the folder cannot
    // be named, and the search goes on without it.
    EXPECT_EQ(std::count(found.begin(), found.end(), halfLife), 0);
  }
}

}  // namespace
}  // namespace zentar
