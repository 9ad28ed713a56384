// zentar-cli digest and manifest as the administrator runs them: the program built beside the
// tests, started as a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/sha256.h"
#include "install/manifest.h"
#include "install/verify.h"
#include "support/test_web.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sys.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;

// The tests' executable sits one directory below the program, so two steps to the parent reach the
// directory to search. If neither name is a regular file there, the running test is marked failed
// and an empty path returned; ADD_FAILURE does not end the test by itself.
std::string cli() {
  auto exe = exePath();
  // The path's bytes go in as char8_t, so std::filesystem takes them as UTF-8 and not in the
  // system's narrow encoding, which would garble a build directory with non-ASCII letters on
  // Windows.
  const fs::path dir = fs::path(std::u8string(exe->begin(), exe->end())).parent_path().parent_path();
  for (const char* name : {"zentar-cli.exe", "zentar-cli"})
    if (fs::is_regular_file(dir / name)) return pathText(dir / name);
  ADD_FAILURE() << "zentar-cli is not built beside the tests";
  return "";
}

// Drops every CR, so one expected text fits both the CR LF and the LF line ends a child process
// may write.
std::string noCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

// The whole output is compared, so the comma after the size and its absence after the digest are
// part of the contract: both lines can be pasted as members of a JSON object.
TEST(CliDigest, PrintsSizeAndSha256AsLauncherJsonMembers) {
  testing::TempDir dir;
  const std::string f = dir.file("abc.zip");
  testing::writeTestFile(f, "abc");
  auto got = runCapture(cli(), {"digest", f});
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->status, 0);
  EXPECT_EQ(noCr(got->out),
            "\"size\": 3,\n"
            "\"sha256\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"\n");
  // A missing file does not stop the program from running, so the result is ok and the failure
  // shows only in exit status 1.
  auto missing = runCapture(cli(), {"digest", dir.file("none")});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 1);
}

// A round trip: the program writes the manifest and the launcher's own parser reads it back.
TEST(CliManifest, WritesAManifestTheLauncherReads) {
  testing::TempDir dir;
  const std::string folder = dir.file("client");
  makeDirs(joinPath(folder, "cl_dlls"));
  testing::writeTestFile(joinPath(folder, "cl_dlls/client.dll"), "abc");
  // An empty file has to be listed too; without it the count of two below fails.
  testing::writeTestFile(joinPath(folder, "liblist.gam"), "");
  const std::string out = dir.file("manifest.json");
  auto got = runCapture(cli(), {"manifest", folder, "--base", "/client/files/", "--version", "7",
                                "--out", out});
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->status, 0);
  auto text = readFile(out);
  ASSERT_TRUE(text.ok());
  auto m = parseManifest(*text);
  ASSERT_TRUE(m.ok()) << m.error().text();
  EXPECT_EQ(m->version, "7");
  EXPECT_EQ(m->base, "/client/files/");
  ASSERT_EQ(m->files.size(), 2u);
  // Paths are relative to the folder given and use forward slashes on either system. The indexes
  // also fix the order, cl_dlls/client.dll before liblist.gam.
  EXPECT_EQ(m->files[0].path, "cl_dlls/client.dll");
  EXPECT_EQ(m->files[0].size, 3u);
  EXPECT_EQ(m->files[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(m->files[1].path, "liblist.gam");
  auto usage = runCapture(cli(), {"manifest", folder});
  ASSERT_TRUE(usage.ok());
  EXPECT_EQ(usage->status, 1) << "--base is required";
}

}  // namespace
}  // namespace zentar

namespace zentar {
namespace {

// One pack matches its digest and size, the other carries the digest of a different text, and the
// client names the good file with a size one byte too large.
TEST(CliCheckConfigDeep, DownloadsEveryNamedFileAndChecksItsDigest) {
  const std::string ns = testing::webNamespace();
  const std::string good = "хороший пак", broken = "обрезанный";
  testing::webPutFile(ns + "/p/good.zip", good);
  testing::webPutFile(ns + "/p/broken.zip", broken);
  const Json doc = {
      {"servers", Json::array({{{"name", "A"}, {"ip", "203.0.113.5:27015"}}})},
      {"skins", Json::array({{{"id", "a"}, {"name", "A"}, {"url", "/p/good.zip"},
                              {"sha256", sha256Hex(sha256(good))}, {"size", good.size()}},
                             {{"id", "b"}, {"name", "B"}, {"url", "/p/broken.zip"},
                              {"sha256", sha256Hex(sha256("целый пак"))}}})},
      {"client", {{"url", "/p/good.zip"}, {"version", "1"}, {"size", good.size() + 1}}}};
  testing::webPutFile(ns + "/launcher/launcher.json", doc.dump());
  auto got = runCapture(cli(), {"check-config", testing::webBase() + ns, "--deep"});
  ASSERT_TRUE(got.ok()) << got.error().text();
  const std::string out = noCr(got->out);
  EXPECT_EQ(got->status, 1) << out;
  EXPECT_EQ(out.find("skins[0].url"), std::string::npos) << out;
  EXPECT_NE(out.find("ошибка skins[1].url: " + std::string(kFileCorrupt)), std::string::npos) << out;
  EXPECT_NE(out.find("ошибка client.url: " + std::string(kFileCorrupt)), std::string::npos) << out;
  // Downloads are counted whether or not they pass: good.zip for the pack, broken.zip, and
  // good.zip again for the client make 3.
  EXPECT_NE(out.find("скачано и проверено файлов: 3"), std::string::npos) << out;
}

}  // namespace
}  // namespace zentar
