// Extraction of archives made by other tools (Info-ZIP zip, Python's zipfile), checked against
// Info-ZIP unzip as a peer. Linux only: the tools run here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "install/extract.h"
#include "install/folder_txn.h"
#include "install/tree_snapshot.h"
#include "platform/file.h"
#include "support/sandbox.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;
using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;

int sh(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()); }

// Every file and folder under root with its content ("/" for a folder, "->" + target for a link).
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink())
      out[rel] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "/";
    else
      out[rel] = readTestFile(it->path().string());
  }
  return out;
}

TEST(ZipIntoPeers, InfoZipArchiveMatchesUnzipAndLinksAreNotCreated) {
  TempDir dir;
  const std::string src = dir.file("src");
  ASSERT_FALSE(makeDir(src).failed());
  ASSERT_FALSE(makeDir(src + "/models").failed());
  ASSERT_FALSE(makeDir(src + "/звуки").failed());
  writeTestFile(src + "/models/player.mdl", std::string(200000, 'm'));
  writeTestFile(src + "/звуки/выстрел.wav", "звук");
  writeTestFile(src + "/userconfig.cfg", "bind x");
  fs::create_symlink("/etc/passwd", src + "/link");
  ASSERT_EQ(sh("cd " + src + " && zip -r -y -q " + dir.file("pack.zip") + " ."), 0);

  const std::string ours = dir.file("ours"), peer = dir.file("peer");
  ASSERT_FALSE(makeDir(ours).failed());
  ASSERT_EQ(sh("unzip -q " + dir.file("pack.zip") + " -d " + peer), 0);
  ASSERT_FALSE(zipInto(dir.file("pack.zip"), ours, false).failed());

  auto want = tree(peer);
  ASSERT_EQ(want.at("link"), "->/etc/passwd") << "unzip restores the link; we must not";
  want.erase("link");
  EXPECT_EQ(tree(ours), want);
}

TEST(ZipIntoPeers, PythonArchiveWithHostileNamesStaysInside) {
  TempDir dir;
  const std::string script =
      "import zipfile\n"
      "z = zipfile.ZipFile('" +
      dir.file("evil.zip") +
      "', 'w', zipfile.ZIP_DEFLATED)\n"
      "for n in ['../up.txt', 'a/../../up2.txt', '..\\\\up3.txt', 'C:/Windows/x.dll', "
      "'ok/file.txt', '/abs.txt']:\n"
      "    z.writestr(n, 'data ' + n)\n"
      "z.close()\n";
  writeTestFile(dir.file("make.py"), script);
  ASSERT_EQ(sh("python3 " + dir.file("make.py")), 0);
  const std::string dest = dir.file("a/b/dest");
  ASSERT_FALSE(makeDir(dir.file("a")).failed());
  ASSERT_FALSE(makeDir(dir.file("a/b")).failed());
  ASSERT_FALSE(makeDir(dest).failed());
  ASSERT_FALSE(zipInto(dir.file("evil.zip"), dest, false).failed());
  const std::map<std::string, std::string> want = {
      {"ok", "/"}, {"ok/file.txt", "data ok/file.txt"}, {"abs.txt", "data /abs.txt"}};
  EXPECT_EQ(tree(dest), want);
  const auto all = tree(dir.path());
  for (const auto& [path, content] : all)
    EXPECT_TRUE(path.rfind("a/b/dest", 0) == 0 || path == "a" || path == "a/b" ||
                path == "evil.zip" || path == "make.py")
        << "written outside: " << path;
}

// A game folder and an archive that replaces two of its files and adds others in new folders.
struct Game {
  TempDir dir;
  std::string dest = dir.file("cstrike");
  std::string zip = dir.file("client.zip");
  Game() {
    EXPECT_FALSE(makeDir(dest).failed());
    EXPECT_FALSE(makeDir(dest + "/cl_dlls").failed());
    writeTestFile(dest + "/cl_dlls/client.dll", "old client");
    writeTestFile(dest + "/userconfig.cfg", "bind x jump");
    writeTestFile(dest + "/liblist.gam", "game");
    writeTestFile(zip, testing::makeZip({
                           {.name = "cl_dlls/client.dll", .data = "new client"},
                           {.name = "userconfig.cfg", .data = "pack"},
                           {.name = "resource/GameMenu.res", .data = std::string(100000, 'r')},
                           {.name = "models/player/big.mdl", .data = std::string(400000, 'm')},
                           {.name = "sound/last.wav", .data = "wave"},
                       }));
  }
};

// A disk that fills part-way: the file size limit makes the kernel refuse the writes of the
// big model (EFBIG), after three files went in.
TEST(ZipIntoWorlds, DiskThatFillsPartWayLeavesTheFolderAsItWas) {
  for (bool cfgMode : {false, true}) {
    Game g;
    const auto before = testing::snapshot(g.dest);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past the limit the kernel sends SIGXFSZ, which would end the test process.
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 200000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Error e = zipInto(g.zip, g.dest, cfgMode);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(e.failed()) << cfgMode;
    EXPECT_EQ(e.text().rfind("не удалось записать ", 0), 0u) << e.text();
    EXPECT_EQ(testing::snapshot(g.dest), before) << cfgMode;
  }
}

// The launcher killed part-way (the process ends between two files, nothing rolled back): the
// next transaction in the folder undoes what the killed one did, from its journal.
TEST(ZipIntoWorlds, InstallKilledPartWayIsUndoneByTheNextTransaction) {
  for (int at : {0, 2, 4}) {
    for (bool cfgMode : {false, true}) {
      Game g;
      const auto before = testing::snapshot(g.dest);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int n = 0;
        UnpackOptions options;
        options.cfgMode = cfgMode;
        options.beforeWrite = [&](const std::string&) -> Error {
          if (n++ == at) ::_exit(0);
          return {};
        };
        (void)zipInto(g.zip, g.dest, options);
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << at;
      EXPECT_TRUE(isDir(g.dest + "/" + install::kUndoFolder)) << at;
      if (at > 0) {
        EXPECT_NE(testing::snapshot(g.dest), before) << at;
      }
      auto txn = install::FolderTxn::begin(g.dest);
      ASSERT_TRUE(txn) << txn.error().text();
      ASSERT_FALSE(txn->commit().failed());
      EXPECT_EQ(testing::snapshot(g.dest), before) << at << " " << cfgMode;
    }
  }
}

}  // namespace
}  // namespace zentar
