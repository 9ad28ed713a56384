// Files another program holds, under Windows' own sharing rules (run under Wine): an install
// refuses before writing anything, and one taken part-way puts the folder back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/extract.h"
#include "install/tree_snapshot.h"
#include "platform/file.h"
#include "platform/utf16_win.h"
#include "support/sandbox.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

using testing::TempDir;
using testing::writeTestFile;

// Another program's handle on a file, with the sharing it allows others.
class Held {
 public:
  // Opens an existing file for reading and writing. `share` is what others may still do while the
  // handle is open: 0 shuts them out, and without FILE_SHARE_DELETE the file cannot be renamed or
  // deleted.
  Held(const std::string& path, DWORD share)
      : h_(CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Held() { release(); }
  // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with a null handle, so this is
  // the value to compare with.
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (ok()) CloseHandle(h_);
    // Marks the handle as closed, so a release() followed by the destructor closes it only once.
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

struct Game {
  TempDir dir;
  std::string dest = dir.file("cstrike");
  std::string zip = dir.file("client.zip");
  Game() {
    EXPECT_FALSE(makeDir(dest).failed());
    EXPECT_FALSE(makeDir(joinPath(dest, "cl_dlls")).failed());
    writeTestFile(joinPath(dest, "cl_dlls\\client.dll"), "old client");
    writeTestFile(joinPath(dest, "userconfig.cfg"), "bind x jump");
    writeTestFile(joinPath(dest, "liblist.gam"), "game");
    // client.dll comes last so that three entries are already written when it is reached.
    // cfg/userconfig.cfg makes configuration mode back up the top-level config, although no entry
    // writes to that file.
    writeTestFile(zip, testing::makeZip({
                           {.name = "resource/GameMenu.res", .data = "menu"},
                           {.name = "cfg/userconfig.cfg", .data = "pack"},
                           {.name = "models/player/big.mdl", .data = std::string(300000, 'm')},
                           {.name = "cl_dlls/client.dll", .data = "new client"},
                       }));
  }
  std::string at(const std::string& rel) const { return joinPath(dest, rel); }
};

TEST(ZipIntoHeld, AFileAnotherProgramHoldsRefusesTheInstallBeforeWriting) {
  struct Case {
    const char* name;
    const char* held;
    DWORD share;
    bool cfgMode;
    bool refused;
  };
  // Sharing for reading and writing is still refused, since replacing the file also needs the
  // right to delete it. The player's config matters only in configuration mode, where the backup
  // moves it. Outside that mode the same handle does no harm.
  const std::vector<Case> cases = {
      {"the game's client, no sharing", "cl_dlls\\client.dll", 0, false, true},
      {"the game's client, shared for reading", "cl_dlls\\client.dll", FILE_SHARE_READ, false,
       true},
      {"shared for everything but deletion", "cl_dlls\\client.dll",
       FILE_SHARE_READ | FILE_SHARE_WRITE, false, true},
      {"the player's config the backup moves", "userconfig.cfg", FILE_SHARE_READ, true, true},
      {"the player's config outside configuration mode", "userconfig.cfg", FILE_SHARE_READ, false,
       false},
      {"a file the archive does not name", "liblist.gam", 0, false, false},
  };
  for (const auto& c : cases) {
    Game g;
    // Taken before the handle is opened, because a file held with no sharing could not be read for
    // the snapshot.
    const auto before = testing::snapshot(g.dest);
    Held held(g.at(c.held), c.share);
    ASSERT_TRUE(held.ok()) << c.name;
    Error e = zipInto(g.zip, g.dest, c.cfgMode);
    // Let go before the checks for the same reason: they read the held file.
    held.release();
    if (c.refused) {
      ASSERT_TRUE(e.failed()) << c.name;
      EXPECT_EQ(e.text(), kCloseGame) << c.name;
      EXPECT_EQ(testing::snapshot(g.dest), before) << c.name;
    } else {
      EXPECT_FALSE(e.failed()) << c.name << ": " << e.text();
      EXPECT_EQ(testing::readTestFile(g.at("cl_dlls\\client.dll")), "new client") << c.name;
    }
  }
}

TEST(ZipIntoHeld, AFileTakenPartWayPutsTheFolderBack) {
  for (bool cfgMode : {false, true}) {
    Game g;
    const auto before = testing::snapshot(g.dest);
    // Lives outside the hook so that the handle stays open after the hook returns, through the
    // replacement that must fail.
    std::unique_ptr<Held> held;
    UnpackOptions options;
    options.cfgMode = cfgMode;
    // The game starts while the last file is about to be replaced.
    options.beforeWrite = [&](const std::string& target) -> Error {
      // Takes the file after the check for held files has passed, so the refusal before writing
      // cannot catch it and the rollback is put to work.
      if (target == g.at("cl_dlls\\client.dll")) held = std::make_unique<Held>(target, 0);
      return {};
    };
    Error e = zipInto(g.zip, g.dest, options);
    // Also fails if the hook never saw this target, which would otherwise leave the test proving
    // nothing.
    ASSERT_TRUE(held && held->ok());
    held.reset();
    ASSERT_TRUE(e.failed()) << cfgMode;
    // Code 32 is Windows' sharing violation. The message names the full path of the file that
    // could not be replaced.
    EXPECT_EQ(e.text(), "не удалось заменить " + g.at("cl_dlls\\client.dll") +
                            ": файл занят другой программой (код 32)")
        << cfgMode;
    // The three entries written earlier, with their new folders, must be gone and the old client
    // back in place.
    EXPECT_EQ(testing::snapshot(g.dest), before) << cfgMode;
  }
}

}  // namespace
}  // namespace zentar
