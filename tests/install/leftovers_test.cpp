// What earlier runs left in the temporary folder: only the launcher's own names, only once
// they have been left alone long enough, and the report of a swap that gave up.
#include "install/leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/client_update.h"
#include "install/install_world.h"
#include "install/packs.h"
#include "install/self_update.h"
#include "platform/file.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;
using testing::readTestFile;
using testing::writeTestFile;

fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string baseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST(Leftovers, OnlyTheLaunchersOwnNames) {
  struct Case {
    std::string name;
    bool ours;
  };
  const std::vector<Case> cases = {
      // As the launcher forms them today.
      {baseName(packTempPath("skins-hd")), true},
      {baseName(packTempPath("a/b:c")), true},
      {baseName(clientTempPath()), true},
      {"zentar_pack_x-0123abcd-7.zip", true},
      {"zentar_pack_x-y-0123abcd-12.zip", true},
      {"zentar_client-ffffffff-0.zip", true},
      {"zentar_new.exe", true},
      {"zentar_new.exe.sig", true},
      {"zentar_update.cmd", true},
      {"zentar_update.err", true},
      {"zentar_update.cmd.tmp1234-0", true},
      // Anything else stays: other programs' files and near misses.
      {"zentar_update.failed", false},  // the report, read and removed by the next start
      {"zentar_pack_x.zip", false},
      {"zentar_pack_-0123abcd-7.zip", true},
      {"zentar_pack_x-0123ABCD-7.zip", false},
      {"zentar_pack_x-0123abc-7.zip", false},
      {"zentar_pack_x-0123abcd-.zip", false},
      {"zentar_pack_x-0123abcd-7.zip.part", false},
      {"zentar_client-0123abcd-7.exe", false},
      {"zentar_clientX-0123abcd-7.zip", false},
      {"zentar_new.exe.bak", false},
      {"zentar_update.cmd.tmp-1", false},
      {"other.zip", false},
      {"Zentar_new.exe", false},
      {"", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(isLauncherTemp(name), ours) << name;
}

class LeftoversWorld : public testing::InstallWorld {};

TEST_F(LeftoversWorld, OldFilesOfOursGoAndEverythingElseStays) {
  struct Case {
    std::string name;
    int hoursAgo;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"zentar_pack_skins-0123abcd-0.zip", 30, false},  // a download cut off yesterday
      {"zentar_client-89abcdef-3.zip", 2, false},
      {"zentar_new.exe", 5, false},
      {"zentar_update.cmd", 5, false},
      {"zentar_pack_skins-0123abcd-1.zip", 0, true},  // a download running now
      {"zentar_new.exe.sig", 0, true},
      {"чужой.zip", 30, true},  // not ours
      {"zentar_update.failed", 30, true},
  };
  for (const auto& [name, hoursAgo, stays] : cases) {
    const std::string path = joinPath(tmp, name);
    writeTestFile(path, "x");
    fs::last_write_time(u8(path), fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
  }
  ASSERT_FALSE(makeDir(joinPath(tmp, "zentar_new.exe.sig.d")).failed());
  EXPECT_EQ(removeLeftovers(tmp), 4);
  for (const auto& [name, hoursAgo, stays] : cases)
    EXPECT_EQ(fs::exists(u8(joinPath(tmp, name))), stays) << name;
  EXPECT_TRUE(isDir(joinPath(tmp, "zentar_new.exe.sig.d")));
}

TEST_F(LeftoversWorld, TheStartReportsASwapThatGaveUpOnce) {
  struct Case {
    const char* name;
    const char* note;  // what the script left (nullptr: nothing)
    std::string status;
  };
  const std::vector<Case> cases = {
      {"no failed swap", nullptr, "Готово"},
      {"move said why", "Access is denied.\r\n",
       "Лаунчер: обновление не установлено — файл лаунчера занят другой программой (Access is "
       "denied.)"},
      {"several lines", "The process cannot access the file\r\nbecause it is being used.\r\n\r\n",
       "Лаунчер: обновление не установлено — файл лаунчера занят другой программой (The process "
       "cannot access the file because it is being used.)"},
      {"move said nothing", "",
       "Лаунчер: обновление не установлено — файл лаунчера занят другой программой"},
  };
  for (const auto& [name, note, status] : cases) {
    setStatus("Готово");
    const std::string marker = joinPath(tmp, kSwapFailedName);
    if (note) writeTestFile(marker, note);
    writeTestFile(joinPath(tmp, "zentar_new.exe"), "new build");
    tidyAfterEarlierRuns();
    EXPECT_EQ(currentStatus(), status) << name;
    EXPECT_FALSE(fs::exists(u8(marker))) << name;
    // The new build, just left, stays for the next try.
    EXPECT_EQ(readTestFile(joinPath(tmp, "zentar_new.exe")), "new build") << name;
    setStatus("Готово");
    tidyAfterEarlierRuns();  // reported once
    EXPECT_EQ(currentStatus(), "Готово") << name;
  }
}

}  // namespace
}  // namespace zentar
