// Extraction of archives made by other tools (Info-ZIP zip, Python's zipfile), checked against
// Info-ZIP unzip as a peer. Linux only: the tools run here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "install/extract.h"
#include "platform/file.h"
#include "support/sandbox.h"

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
  ASSERT_FALSE(makeDir(src));
  ASSERT_FALSE(makeDir(src + "/models"));
  ASSERT_FALSE(makeDir(src + "/звуки"));
  writeTestFile(src + "/models/player.mdl", std::string(200000, 'm'));
  writeTestFile(src + "/звуки/выстрел.wav", "звук");
  writeTestFile(src + "/userconfig.cfg", "bind x");
  fs::create_symlink("/etc/passwd", src + "/link");
  ASSERT_EQ(sh("cd " + src + " && zip -r -y -q " + dir.file("pack.zip") + " ."), 0);

  const std::string ours = dir.file("ours"), peer = dir.file("peer");
  ASSERT_FALSE(makeDir(ours));
  ASSERT_EQ(sh("unzip -q " + dir.file("pack.zip") + " -d " + peer), 0);
  ASSERT_FALSE(zipInto(dir.file("pack.zip"), ours, false));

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
  ASSERT_FALSE(makeDir(dir.file("a")));
  ASSERT_FALSE(makeDir(dir.file("a/b")));
  ASSERT_FALSE(makeDir(dest));
  ASSERT_FALSE(zipInto(dir.file("evil.zip"), dest, false));
  const std::map<std::string, std::string> want = {
      {"ok", "/"}, {"ok/file.txt", "data ok/file.txt"}, {"abs.txt", "data /abs.txt"}};
  EXPECT_EQ(tree(dest), want);
  const auto all = tree(dir.path());
  for (const auto& [path, content] : all)
    EXPECT_TRUE(path.rfind("a/b/dest", 0) == 0 || path == "a" || path == "a/b" ||
                path == "evil.zip" || path == "make.py")
        << "written outside: " << path;
}

}  // namespace
}  // namespace zentar
