// Extraction against archives built here byte by byte (names that real tools refuse to write),
// so the same cases run natively and as the Windows binary under Wine.
#include "install/extract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/zip_writer.h"
#include "install/tree_snapshot.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;
using testing::kFolderAttrs;
using testing::kLinkAttrs;
using testing::makeZip;
using testing::noise;
using testing::TempDir;
using testing::ZipItem;

// Copies the bytes into a char8_t string so that the path reads them as UTF-8. Built from a plain
// std::string on Windows, the path would take them in the active code page, and the Cyrillic names
// below would not match.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// Everything under `root`, as paths relative to it with '/' ("d/" for a folder).
std::set<std::string> tree(const std::string& root) {
  // A set gives sorted names whatever order the iterator visits them in, so two trees compare
  // directly. The iterator throws if `root` does not exist, so callers need the folder made first.
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(u8(root))) {
    // generic_u8string writes '/' on Windows too, which lets one list of expected names serve both
    // platforms.
    const std::u8string rel = e.path().lexically_relative(u8(root)).generic_u8string();
    std::string s(rel.begin(), rel.end());
    out.insert(e.is_directory() ? s + "/" : s);
  }
  return out;
}

// A sandbox with the archive beside an existing destination folder, so that anything written
// outside the destination shows up in the sandbox's tree.
struct Sandbox {
  // Has to stay the first member: the initializers of `dest` and `zip` call it, and members are
  // initialized in the order they are declared.
  TempDir dir;
  std::string dest = dir.file("dest");
  std::string zip = dir.file("a.zip");
  // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be used
  // in a constructor.
  Sandbox() { EXPECT_FALSE(makeDir(dest).failed()); }
  // Builds the archive from `items`, writes it to a.zip and installs it into `dest`. Repeated
  // calls on one sandbox use the same archive path and the same folder, which is how the repeated
  // installs below work.
  Error unpack(const std::vector<ZipItem>& items, bool cfgMode = false) {
    testing::writeTestFile(zip, makeZip(items));
    return zipInto(zip, dest, cfgMode);
  }
  std::string read(const std::string& rel) const {
    return testing::readTestFile(joinPath(dest, rel));
  }
  // Lists what lies in the sandbox besides the archive and the destination. The prefix test
  // includes the slash, so a sibling such as "dest2/x" would still be reported, while "dest/maps/"
  // is left out.
  std::set<std::string> outside() const {
    auto all = tree(dir.path());
    std::set<std::string> out;
    for (const auto& p : all)
      if (p != "a.zip" && p != "dest/" && p.rfind("dest/", 0) != 0) out.insert(p);
    return out;
  }
};

// One archive mixes names that must be dropped with names that must be written in a cleaned form.
// The result is compared as a whole tree, so both a missing file and an extra one fail the test.
TEST(ZipInto, NameRulesAndSafeFormKeepEverythingInside) {
  Sandbox s;
  // Backslashes count as separators: "sound\weapons\ak47.wav" lands in sound/weapons. A leading
  // slash, "." parts and doubled slashes are removed, so "/models/player.mdl" becomes
  // models/player.mdl and "./dot/./a.txt" becomes dot/a.txt. Names with a colon or a ".." that
  // climbs are dropped.
  const std::vector<ZipItem> items = {
      {.name = "..\\evil.dll", .data = "evil"},
      {.name = "maps/../../x.bsp", .data = "evil"},
      {.name = "..hidden", .data = "evil"},
      {.name = "a/..\\..\\b.txt", .data = "evil"},
      // Names that resolve to the folder above without a "../" in them.
      {.name = "/..", .data = "evil"},
      {.name = "\\..", .data = "evil"},
      {.name = "./..", .data = "evil"},
      {.name = ".\\..", .data = "evil"},
      {.name = "/./..", .data = "evil"},
      {.name = "//..", .data = "evil"},
      {.name = "C:\\x", .data = "evil"},
      {.name = "C:x", .data = "evil"},
      {.name = "a:b", .data = "evil"},
      {.name = "/models/player.mdl", .data = "model"},
      {.name = "sound\\weapons\\ak47.wav", .data = "wave", .deflate = true},
      {.name = "folder/", .data = ""},
      {.name = "empty", .data = "", .externalAttrs = kFolderAttrs},
      {.name = "link", .data = "../../outside", .externalAttrs = kLinkAttrs},
      {.name = "./dot/./a.txt", .data = "dot"},
      {.name = "deep//x.txt", .data = "deep"},
      {.name = "модели/игрок.mdl", .data = "кириллица"},
      {.name = "maps/de_dust2.bsp", .data = noise(300000, 1), .deflate = true},
  };
  // Success is part of the rule: a refused name is skipped and does not fail the archive, so the
  // good entries around it are still installed.
  ASSERT_FALSE(s.unpack(items).failed());
  // Folders appear here only as parents of written files. "folder/", the entry with folder
  // attributes and the link leave nothing behind, and "..hidden" is dropped as well, although it
  // climbs nowhere.
  const std::set<std::string> want = {
      "models/",
      "models/player.mdl",
      "sound/",
      "sound/weapons/",
      "sound/weapons/ak47.wav",
      "dot/",
      "dot/a.txt",
      "deep/",
      "deep/x.txt",
      "модели/",
      "модели/игрок.mdl",
      "maps/",
      "maps/de_dust2.bsp",
  };
  EXPECT_EQ(tree(s.dest), want);
  // The message is evaluated only when the expectation fails, which is when the set has a first
  // element, so begin() is not dereferenced on an empty set.
  EXPECT_TRUE(s.outside().empty()) << *s.outside().begin();
  EXPECT_EQ(s.read("models/player.mdl"), "model");
  EXPECT_EQ(s.read("sound/weapons/ak47.wav"), "wave");
  EXPECT_EQ(s.read("модели/игрок.mdl"), "кириллица");
  // The expected bytes are generated again with the same arguments as in the archive, so this
  // relies on noise() being repeatable.
  EXPECT_EQ(s.read("maps/de_dust2.bsp"), noise(300000, 1));
}

// A game folder with files of the player's that an archive replaces, and one it does not name.
void fillGame(const Sandbox& s) {
  // The contents differ from what goodItems() brings, so a file that was replaced and not put back
  // shows up in a snapshot. liblist.gam is the file no entry names.
  EXPECT_FALSE(makeDir(joinPath(s.dest, "cl_dlls")).failed());
  testing::writeTestFile(joinPath(s.dest, "cl_dlls/client.dll"), "old client");
  testing::writeTestFile(joinPath(s.dest, "b.txt"), "old");
  testing::writeTestFile(joinPath(s.dest, "userconfig.cfg"), "bind x jump");
  testing::writeTestFile(joinPath(s.dest, "liblist.gam"), "game");
}

// Three entries that replace files and three that make new ones in new folders.
std::vector<ZipItem> goodItems() {
  // The order and the number of entries matter to the tests that pick a position in this list. The
  // last entry is empty, so a write of zero bytes is also tried as the final step, and zentar.mdl
  // needs three nested folders that a rollback must remove again.
  return {
      {.name = "cl_dlls/client.dll", .data = noise(200000, 7), .deflate = true},
      {.name = "resource/GameMenu.res", .data = "menu"},
      {.name = "b.txt", .data = "new data"},
      {.name = "models/player/zentar/zentar.mdl", .data = noise(300000, 8)},
      {.name = "userconfig.cfg", .data = "pack config"},
      {.name = "sound/new.wav", .data = ""},
  };
}

// Each kind of damage is tried at three positions and in both modes. An installer that checked
// entries only as it wrote them would pass with the damage first and fail with it in the middle or
// at the end.
TEST(ZipInto, DamagedEntryFirstMiddleOrLastWritesNothing) {
  // The whole archive is checked before the first file is written.
  struct Damage {
    const char* name;
    ZipItem bad;
    std::string error;
  };
  // Each entry overrides one header field so that it disagrees with the data: "short" has 5 bytes
  // but declares 6, and the deflated noise expands to 500000 bytes against a declared 1000. The
  // error is compared whole, so the entry's name has to be in it.
  const std::vector<Damage> damages = {
      {"checksum",
       {.name = "bad.txt", .data = "new data", .crc = 0x12345678u},
       "bad.txt: контрольная сумма не совпадает"},
      {"outgrows its size (deflate)",
       {.name = "bad.txt", .data = noise(500000, 2), .deflate = true, .size = 1000},
       "bad.txt: размер данных не совпадает"},
      {"shorter than its size",
       {.name = "bad.txt", .data = "short", .size = 6},
       "bad.txt: размер данных не совпадает"},
      {"unknown method",
       {.name = "bad.txt", .data = "x", .method = 99},
       "bad.txt: метод сжатия 99 не поддерживается"},
  };
  for (const auto& [name, bad, error] : damages) {
    // There are six good entries, so 0 puts the bad one first, 3 puts it between the third and the
    // fourth, and 6 puts it after the last. With 6 the insert position is end(), which insert
    // accepts.
    for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{6}}) {
      for (bool cfgMode : {false, true}) {
        Sandbox s;
        fillGame(s);
        const auto before = testing::snapshot(s.dest);
        auto items = goodItems();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), bad);
        testing::writeTestFile(s.zip, makeZip(items));
        int writes = 0;
        UnpackOptions options;
        options.cfgMode = cfgMode;
        // Counts attempts to write and returns an empty error, which lets the install go on. The
        // count catches a file that was written and then rolled back, which the snapshot alone
        // would miss.
        options.beforeWrite = [&writes](const std::string&) {
          ++writes;
          return Error{};
        };
        Error e = zipInto(s.zip, s.dest, options);
        EXPECT_EQ(writes, 0) << name << " at " << at << ": a file was written before the check";
        ASSERT_TRUE(e.failed()) << name << " at " << at;
        EXPECT_EQ(e.text(), error) << name << " at " << at;
        // The snapshot holds contents as well as names, so a file rewritten in place is noticed
        // too.
        EXPECT_EQ(testing::snapshot(s.dest), before) << name << " at " << at;
        EXPECT_TRUE(s.outside().empty()) << name;
      }
    }
  }
}

// The world fails while the files are written: each ends with the folder as it was.
TEST(ZipInto, FailurePartWayPutsTheFolderBack) {
  struct World {
    const char* name;
    std::function<Error(const std::string& target, std::atomic<bool>& cancel)> make;
    std::string error;  // the error's beginning
  };
  // The two worlds fail by different routes. The full disk is an error returned by the hook
  // itself. The cancel returns no error and only raises the flag, so zipInto has to notice the
  // flag on its own, even when it is raised before the last file and no further file follows.
  const std::vector<World> worlds = {
      {"the disk fills",
       [](const std::string&, std::atomic<bool>&) {
         return Error::of("не удалось записать x: нет места на диске");
       },
       "не удалось записать x: нет места на диске"},
      {"the window closes (cancel)",
       [](const std::string&, std::atomic<bool>& cancel) {
         cancel = true;
         return Error{};
       },
       install::kInstallCancelled},
  };
  const std::size_t files = goodItems().size();
  for (const auto& [name, make, error] : worlds) {
    // With six entries the positions are 0, 3 and 5: nothing written yet, half written, and all
    // but the last written.
    for (std::size_t at : {std::size_t{0}, files / 2, files - 1}) {
      for (bool cfgMode : {false, true}) {
        Sandbox s;
        fillGame(s);
        const auto before = testing::snapshot(s.dest);
        testing::writeTestFile(s.zip, makeZip(goodItems()));
        std::atomic<bool> cancel{false};
        std::size_t n = 0;
        UnpackOptions options;
        options.cfgMode = cfgMode;
        options.cancel = &cancel;
        options.beforeWrite = [&](const std::string& target) -> Error {
          // `n` counts the hook's calls from 0, so `make` runs in one call only and the others let
          // the write go on.
          return n++ == at ? make(target, cancel) : Error{};
        };
        Error e = zipInto(s.zip, s.dest, options);
        ASSERT_TRUE(e.failed()) << name << " at " << at;
        // rfind with position 0 can match only at the start, so a result of 0 means the text
        // begins with `error`. The rest of the message is left open.
        EXPECT_EQ(e.text().rfind(error, 0), 0u) << name << " at " << at << ": " << e.text();
        EXPECT_EQ(testing::snapshot(s.dest), before) << name << " at " << at;
      }
    }
  }
}

// Cancelled while an entry is being read: both in the check and in the writing.
TEST(ZipInto, CancelRaisedBeforehandWritesNothing) {
  Sandbox s;
  fillGame(s);
  const auto before = testing::snapshot(s.dest);
  testing::writeTestFile(s.zip, makeZip(goodItems()));
  // The flag is already up when zipInto starts, so this run needs no hook and no timing to be
  // cancelled.
  std::atomic<bool> cancel{true};
  UnpackOptions options;
  options.cancel = &cancel;
  Error e = zipInto(s.zip, s.dest, options);
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text(), install::kInstallCancelled);
  EXPECT_EQ(testing::snapshot(s.dest), before);
}

// The window's close stops the install from another thread and waits for it: when
// stopFolderWrites() returns, the folder is as it was, and no install starts any more.
TEST(ZipInto, StopFromAnotherThreadWaitsForTheRollback) {
  const std::size_t files = goodItems().size();
  // Each round stops the install before a different write: the first, the fourth and the last of
  // six.
  for (std::size_t at : {std::size_t{0}, files / 2, files - 1}) {
    Sandbox s;
    fillGame(s);
    const auto before = testing::snapshot(s.dest);
    testing::writeTestFile(s.zip, makeZip(goodItems()));
    // Carries the signal from the installing thread that it is inside the chosen write, so the
    // stop comes at a known point and not after a guessed delay.
    std::promise<void> reached;
    std::size_t n = 0;
    UnpackOptions options;  // the process-wide stop flag
    options.beforeWrite = [&](const std::string&) -> Error {
      // The promise may be set only once, as a second set_value would throw, so every other call
      // returns before reaching it.
      if (n++ != at) return {};
      reached.set_value();
      // The install goes on writing until the close has raised the flag.
      while (!install::folderWritesStop().load()) std::this_thread::yield();
      return {};
    };
    Error e;
    std::thread installing([&] { e = zipInto(s.zip, s.dest, options); });
    reached.get_future().wait();
    install::stopFolderWrites();
    // Returned only once the transaction ended: the folder is back already.
    EXPECT_EQ(install::openFolderTxns(), 0);
    EXPECT_EQ(testing::snapshot(s.dest), before) << at;
    // `e` is assigned on the other thread, so it may be read only after the join.
    installing.join();
    ASSERT_TRUE(e.failed()) << at;
    EXPECT_EQ(e.text(), install::kInstallCancelled) << at;
    // The flag is still up, so a new install with default options is refused with the same text
    // and leaves the folder alone.
    Error later = s.unpack(goodItems());
    ASSERT_TRUE(later.failed());
    EXPECT_EQ(later.text(), install::kInstallCancelled);
    EXPECT_EQ(testing::snapshot(s.dest), before) << at;
    // The stop flag belongs to the whole process. Left up, it would cancel the next round of this
    // loop and the installs of later tests.
    install::resumeFolderWrites();
  }
}

TEST(ZipInto, SuccessLeavesNoWorkingFolder) {
  for (bool cfgMode : {false, true}) {
    Sandbox s;
    fillGame(s);
    // The expectation starts from the folder as it was, so liblist.gam has to survive and any
    // leftover working folder or file breaks the equality.
    auto want = testing::snapshot(s.dest);
    for (const auto& item : goodItems()) {
      // Adds every parent folder of the entry. For "models/player/zentar/zentar.mdl" the cuts give
      // "models", "models/player" and "models/player/zentar".
      for (std::size_t cut = item.name.find('/'); cut != std::string::npos;
           cut = item.name.find('/', cut + 1))
        want[item.name.substr(0, cut)] = "<folder>";
      want[item.name] = item.data;
    }
    // Only configuration mode keeps the replaced config, and the backup must hold the old bytes,
    // not the pack's.
    if (cfgMode) want["userconfig.cfg.bak_launcher"] = "bind x jump";
    ASSERT_FALSE(s.unpack(goodItems(), cfgMode).failed());
    EXPECT_EQ(testing::snapshot(s.dest), want) << cfgMode;
  }
}

TEST(ZipInto, ArchiveThatCannotBeOpenedIsDamaged) {
  Sandbox s;
  testing::writeTestFile(s.zip, "это не архив, а просто текст");
  Error e = zipInto(s.zip, s.dest, false);
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text(), "архив повреждён: не найден конец центрального каталога");
  // A path with no file behind it is reported as a damaged archive as well. Only the common
  // beginning is compared here, while the text file above has its full message checked.
  Error missing = zipInto(s.dir.file("missing.zip"), s.dest, false);
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.text().rfind("архив повреждён: ", 0), 0u) << missing.text();
  EXPECT_TRUE(tree(s.dest).empty());
}

// Each case sets up the top-level config and its backup, installs in the given mode and checks
// both afterwards. A nullptr stands for an absent file, which is different from an empty one.
TEST(ZipInto, UserConfigBackupInConfigurationModeOnly) {
  struct Case {
    const char* name;
    bool cfgMode;
    std::vector<ZipItem> items;
    const char* oldTop;     // existing top-level userconfig.cfg (nullptr: none)
    const char* oldBackup;  // existing backup (nullptr: none)
    const char* top;        // expected afterwards (nullptr: absent)
    const char* backup;
  };
  // The backup is a move, not a copy. In the subfolder case the entry is written to
  // cfg/UserConfig.CFG, so after the move nothing refills the top-level name and it is expected to
  // be absent. The match on the entry's name ignores case and folder, while the file that is
  // backed up is the one at the top.
  const std::vector<Case> cases = {
      {"top entry",
       true,
       {{.name = "userconfig.cfg", .data = "new"}},
       "old",
       nullptr,
       "new",
       "old"},
      {"entry in a subfolder, other case",
       true,
       {{.name = "cfg/UserConfig.CFG", .data = "new"}},
       "old",
       nullptr,
       nullptr,
       "old"},
      // The first backup keeps the player's file; what the first entry wrote goes to ".2"
      // (UserConfigBackupsAcrossRepeatedInstalls).
      {"second entry moves the first aside",
       true,
       {{.name = "userconfig.cfg", .data = "one"}, {.name = "userconfig.cfg", .data = "two"}},
       "old",
       nullptr,
       "two",
       "old"},
      {"an existing backup is never replaced",
       true,
       {{.name = "userconfig.cfg", .data = "new"}},
       "old",
       "older",
       "new",
       "older"},
      {"nothing to back up",
       true,
       {{.name = "userconfig.cfg", .data = "new"}},
       nullptr,
       nullptr,
       "new",
       nullptr},
      {"not in configuration mode",
       false,
       {{.name = "userconfig.cfg", .data = "new"}},
       "old",
       nullptr,
       "new",
       nullptr},
      {"other names leave it",
       true,
       {{.name = "autoexec.cfg", .data = "new"}},
       "old",
       nullptr,
       "old",
       nullptr},
  };
  for (const auto& c : cases) {
    Sandbox s;
    const std::string top = joinPath(s.dest, "userconfig.cfg");
    const std::string backup = top + ".bak_launcher";
    if (c.oldTop) testing::writeTestFile(top, c.oldTop);
    if (c.oldBackup) testing::writeTestFile(backup, c.oldBackup);
    ASSERT_FALSE(s.unpack(c.items, c.cfgMode).failed()) << c.name;
    const auto all = tree(s.dest);
    // Compares presence with presence, so a file that should be gone fails the case just as a
    // missing one does. Contents are read only where a file is expected.
    EXPECT_EQ(all.count("userconfig.cfg") == 1, c.top != nullptr) << c.name;
    EXPECT_EQ(all.count("userconfig.cfg.bak_launcher") == 1, c.backup != nullptr) << c.name;
    if (c.top) {
      EXPECT_EQ(testing::readTestFile(top), c.top) << c.name;
    }
    if (c.backup) {
      EXPECT_EQ(testing::readTestFile(backup), c.backup) << c.name;
    }
  }
  // No top-level config exists here, so there is nothing to move, and the entry must still arrive
  // in its subfolder with its name's case kept.
  Sandbox s;
  ASSERT_FALSE(s.unpack({{.name = "cfg/UserConfig.CFG", .data = "new"}}, true).failed());
  EXPECT_EQ(s.read("cfg/UserConfig.CFG"), "new");
}

// Installing configuration packs again and again never loses a version of userconfig.cfg that
// exists nowhere else: the player's own file stays in the first backup, every other version
// that was replaced is kept once under ".2", ".3"..., and a file that is the incoming one or is
// already kept adds nothing.
TEST(ZipInto, UserConfigBackupsAcrossRepeatedInstalls) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    const char* player;              // the player's userconfig.cfg before (nullptr: none)
    std::vector<std::string> steps;  // a pack's userconfig.cfg, or "edit:" + the player's edit
    Files after;                     // every userconfig.cfg* in the folder afterwards
  };
  // Traced for "two packs in turn": A moves "player" to the first backup, B moves A to ".2", the
  // second A moves B to ".3", and the last B finds A already kept and adds nothing. With no file
  // of the player's, the first version replaced, A, takes the first backup name.
  const std::vector<Case> cases = {
      {"one pack twice",
       "player",
       {"A", "A"},
       {{"userconfig.cfg", "A"}, {"userconfig.cfg.bak_launcher", "player"}}},
      {"one pack three times",
       "player",
       {"A", "A", "A"},
       {{"userconfig.cfg", "A"}, {"userconfig.cfg.bak_launcher", "player"}}},
      {"two packs in turn",
       "player",
       {"A", "B", "A", "B"},
       {{"userconfig.cfg", "B"},
        {"userconfig.cfg.bak_launcher", "player"},
        {"userconfig.cfg.bak_launcher.2", "A"},
        {"userconfig.cfg.bak_launcher.3", "B"}}},
      {"the player edits between installs",
       "player",
       {"A", "edit:mine", "A"},
       {{"userconfig.cfg", "A"},
        {"userconfig.cfg.bak_launcher", "player"},
        {"userconfig.cfg.bak_launcher.2", "mine"}}},
      {"the player goes back to the original",
       "player",
       {"A", "edit:player", "A"},
       {{"userconfig.cfg", "A"}, {"userconfig.cfg.bak_launcher", "player"}}},
      {"no file of the player's",
       nullptr,
       {"A", "A", "B"},
       {{"userconfig.cfg", "B"}, {"userconfig.cfg.bak_launcher", "A"}}},
      {"the pack brings the player's own file",
       "player",
       {"player"},
       {{"userconfig.cfg", "player"}}},
      {"an empty file is a version too",
       "",
       {"A", "A"},
       {{"userconfig.cfg", "A"}, {"userconfig.cfg.bak_launcher", ""}}},
  };
  for (const auto& [name, player, steps, after] : cases) {
    Sandbox s;
    const std::string top = joinPath(s.dest, "userconfig.cfg");
    if (player) testing::writeTestFile(top, player);
    for (const std::string& step : steps) {
      // "edit:" is five characters long, so substr(5) is the new content. It is written straight
      // to the file, as a player would do it, without an install.
      if (step.rfind("edit:", 0) == 0) {
        testing::writeTestFile(top, step.substr(5));
        continue;
      }
      ASSERT_FALSE(s.unpack({{.name = "userconfig.cfg", .data = step}}, true).failed()) << name;
    }
    // Collects every name beginning with userconfig.cfg, so an unexpected extra backup makes the
    // maps differ.
    Files files;
    for (const std::string& p : tree(s.dest))
      if (p.rfind("userconfig.cfg", 0) == 0) files[p] = s.read(p);
    EXPECT_EQ(files, after) << name;
  }
}

TEST(ZipInto, WritesOntoFoldersFail) {
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    std::vector<std::string> folders;  // made before
    std::set<std::string> after;
  };
  // "textures/.." comes back to the destination itself and must not leave a textures folder
  // behind. In the last case "skins\" becomes a file, the next entry then needs a folder of that
  // name, and the failure has to remove the file again.
  const std::vector<Case> cases = {
      {"name resolving to the destination", {{.name = "textures/..", .data = "x"}}, {}, {}},
      {"userconfig.cfg is a folder (configuration mode)",
       {{.name = "userconfig.cfg", .data = "x"}},
       {"userconfig.cfg"},
       {"userconfig.cfg/"}},
      {"file where a parent folder must be",
       {{.name = "skins\\", .data = ""}, {.name = "skins\\x.mdl", .data = "model"}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    Sandbox s;
    for (const auto& f : c.folders) ASSERT_FALSE(makeDir(joinPath(s.dest, f)).failed());
    // Configuration mode is on for every case, because the second one depends on the backup step
    // meeting a folder.
    Error e = s.unpack(c.items, true);
    ASSERT_TRUE(e.failed()) << c.name;
    EXPECT_EQ(e.text().rfind("не удалось ", 0), 0u) << c.name << ": " << e.text();
    EXPECT_EQ(tree(s.dest), c.after) << c.name;
    EXPECT_TRUE(s.outside().empty()) << c.name << ": " << *s.outside().begin();
  }
}

}  // namespace
}  // namespace zentar
