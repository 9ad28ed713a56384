// The client's manifest: its checks, and updates that fetch only what changed, against the local
// web service in a sandboxed game folder.
#include "install/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/sha256.h"
#include "install/client_update.h"
#include "install/folder_txn.h"
#include "install/install_world.h"
#include "install/verify.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::webRequests;
using testing::writeTestFile;

namespace fs = std::filesystem;

// Tests the manifest in two stages: the path rules, the parser, its caps and the text round trip
// work on strings in memory, then updateClient and fetchManifest run against files served over
// HTTP. In the second stage a test lays out the player's folder with put, offers a client with
// publish, runs the update and judges it by the folder's bytes, the stored ClientVersion and the
// request counts. Publishing also resets ClientVersion, so it must come before the update being
// checked. Request counts add up over a test, so a second update is compared with the count after
// the first.
fs::path fsp(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// Maps each path below dir, relative to it, to the file's bytes or to a folder marker. Two equal
// maps mean that nothing was added, removed or changed in content; file times are not compared.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  const fs::path root = fsp(dir);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = e.path().lexically_relative(root).u8string();
    out[std::string(rel.begin(), rel.end())] =
        e.is_regular_file() ? readTestFile(pathText(e.path())) : "<folder>";
  }
  return out;
}

// Size and digest both come from bytes, so the entry is true when the same bytes are served at
// path; a test gets a lying entry by passing others.
nlohmann::json fileEntry(const std::string& path, const std::string& bytes) {
  return {{"path", path}, {"size", bytes.size()}, {"sha256", sha256Hex(sha256(bytes))}};
}

TEST(ManifestPath, TheRulesOfArchiveEntriesAndWindowsNames) {
  // Device names are refused whatever their letter case and with an extension too, as in nul.txt,
  // but the whole part before the first dot must match: console.log and com10.txt pass. The
  // literal with \x01 is split in two because the hex escape would otherwise take the b as a
  // further digit.
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"cl_dlls/client.dll", true},
      {"models/player/gign/gign.mdl", true},
      {"sound/Музыка/трек 1.wav", true},
      {"con.txt.bak/x", false},  // the device test reads up to the first dot
      {"", false},
      {"/etc/passwd", false},
      {"../evil.dll", false},
      {"maps/../../x.bsp", false},
      {"maps/./x.bsp", false},
      {"maps//x.bsp", false},
      {"maps/", false},
      {"C:/Windows/x.dll", false},
      {"c:x.dll", false},
      {"file.txt:stream", false},
      {"maps\\x.bsp", false},
      {"..\\evil.dll", false},
      {"CON", false},
      {"nul.txt", false},
      {"sound/Com1.wav", false},
      {"lpt9", false},
      {"conout$", false},
      {"name.", false},
      {"name ", false},
      {"a\x01" "b", false},
      {"what?.txt", false},
      {"console.log", true},
      {"com10.txt", true},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(safeManifestPath(path), safe) << path;
}

TEST(ManifestParse, HostileOrBrokenManifestsAreRefusedWithTheirReason) {
  const std::string sha(64, 'a');
  // Wraps one entry in an otherwise valid manifest, so a refusal can only come from that entry.
  // The inner braces around file make a JSON array with one element.
  auto one = [&](nlohmann::json file) {
    return nlohmann::json{{"version", "2"}, {"base", "/c/"}, {"files", {file}}}.dump();
  };
  // A size must be a whole number that is not negative: -1, 1.5 and the string 1 count as no size,
  // and 5ull << 30 is 5 GiB, over the limit for one file. A.txt and a.TXT clash because Windows
  // file names ignore case.
  const struct {
    std::string text;
    const char* error;  // a part of the error text; nullptr: accepted
  } cases[] = {
      {one({{"path", "a.txt"}, {"size", 1}, {"sha256", sha}}), nullptr},
      {one({{"path", "../a.txt"}, {"size", 1}, {"sha256", sha}}), "недопустимый путь «../a.txt»"},
      {one({{"path", "/abs.txt"}, {"size", 1}, {"sha256", sha}}), "недопустимый путь"},
      {one({{"path", "C:\\abs.txt"}, {"size", 1}, {"sha256", sha}}), "недопустимый путь"},
      {one({{"path", "aux.cfg"}, {"size", 1}, {"sha256", sha}}), "недопустимый путь «aux.cfg»"},
      {one({{"path", "a.txt"}, {"size", -1}, {"sha256", sha}}), "нет размера"},
      {one({{"path", "a.txt"}, {"size", "1"}, {"sha256", sha}}), "нет размера"},
      {one({{"path", "a.txt"}, {"size", 1.5}, {"sha256", sha}}), "нет размера"},
      {one({{"path", "a.txt"}, {"size", 5ull << 30}, {"sha256", sha}}), "больше 4 ГиБ"},
      {one({{"path", "a.txt"}, {"size", 1}, {"sha256", "abc"}}), "нет контрольной суммы"},
      {one({{"path", "a.txt"}, {"size", 1}}), "нет контрольной суммы"},
      {R"({"files": [{"path": "A.txt", "size": 1, "sha256": ")" + sha +
           R"("}, {"path": "a.TXT", "size": 1, "sha256": ")" + sha + R"("}]})",
       "повторяется"},
      {R"({"files": 1})", "нет массива files"},
      {"[]", "не объект"},
      {"{", "не читается"},
  };
  for (const auto& [text, error] : cases) {
    auto m = parseManifest(text);
    if (!error) {
      EXPECT_TRUE(m.ok()) << text << ": " << m.error().text();
    } else {
      ASSERT_FALSE(m.ok()) << text;
      EXPECT_NE(m.error().text().find(error), std::string::npos) << m.error().text();
      EXPECT_EQ(m.error().text().rfind("список файлов клиента: ", 0), 0u) << m.error().text();
    }
  }
}

TEST(ManifestParse, CountsAndTotalsAreCapped) {
  // One more file than the cap is refused before any of it is used.
  std::string text = R"({"version":"1","base":"/c/","files":[)";
  const std::string sha(64, 'b');
  // The <= is what makes one entry too many: indexes 0 to 100000 are 100001 files.
  for (std::size_t i = 0; i <= kManifestMaxFiles; ++i) {
    if (i) text += ',';
    text += R"({"path":"f)" + std::to_string(i) + R"(","size":1,"sha256":")" + sha + "\"}";
  }
  text += "]}";
  auto m = parseManifest(text);
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().text().find("больше 100000 файлов"), std::string::npos);

  // Twenty files of 4 GiB each are within the file cap and past the total.
  nlohmann::json files = nlohmann::json::array();
  // 20 times 4 GiB is 80 GiB, over the 64 GiB total, while exactly 4 GiB still passes the limit
  // for one file.
  for (int i = 0; i < 20; ++i)
    files.push_back({{"path", "f" + std::to_string(i)}, {"size", 4ull << 30}, {"sha256", sha}});
  auto big = parseManifest(nlohmann::json{{"files", files}}.dump());
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().text().find("больше 64 ГиБ"), std::string::npos);
}

TEST(ManifestText, WhatTheCommandWritesReadsBackAsTheSameManifest) {
  // The second entry has size 0: an empty file is a valid entry and must not be taken for one
  // without a size.
  Manifest m{"1.2", "/client/files/", {{"a/b.txt", 3, std::string(64, 'c')}, {"c", 0, std::string(64, 'd')}}};
  auto back = parseManifest(manifestText(m));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->version, "1.2");
  EXPECT_EQ(back->base, "/client/files/");
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[0].path, "a/b.txt");
  EXPECT_EQ(back->files[1].sha256, std::string(64, 'd'));
}

class ManifestUpdate : public testing::InstallWorld {
 protected:
  void put(const std::string& rel, const std::string& bytes) {
    makeDirs(dirName(cstrike(rel)));
    writeTestFile(cstrike(rel), bytes);
  }
  // Publishes `files` (path -> bytes) under /c/files/ and a manifest of them at /c/manifest.json,
  // and a configuration whose client names it with `version`.
  void publish(const std::map<std::string, std::string>& files, const std::string& version) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [path, bytes] : files) {
      serve("/c/files/" + path, bytes);
      list.push_back(fileEntry(path, bytes));
    }
    publishManifest({{"version", version}, {"base", "/c/files/"}, {"files", list}}, version);
  }
  // Takes the manifest as raw JSON so a test can publish one that does not fit the served files.
  // ClientVersion is reset to a marker here, which shows afterwards whether the update stored a
  // version. A failing ASSERT leaves only this helper, and the test runs on.
  void publishManifest(const nlohmann::json& m, const std::string& version) {
    serve("/c/manifest.json", m.dump());
    putCfg({{"client", {{"manifest", "/c/manifest.json"}, {"version", version}}}});
    ASSERT_FALSE(changeState([](State& s) { s.ClientVersion = "старая"; }).failed());
  }
  std::size_t fetches(const std::string& path) { return webRequests(ns + "/c/files/" + path).size(); }
};

TEST_F(ManifestUpdate, FetchesOnlyMissingAndChangedFilesAndLeavesExtraOnes) {
  put("same.txt", "тот же");
  put("cl_dlls/client.dll", "старый клиент");
  // Equal in length to the published BBBB, so the size cannot tell them apart and the digest has
  // to.
  put("same-size.txt", "AAAA");
  put("extra.cfg", "свой файл игрока");
  publish({{"same.txt", "тот же"},
           {"cl_dlls/client.dll", "новый клиент, длиннее"},
           {"same-size.txt", "BBBB"},
           {"resource/GameMenu.res", "меню"}},
          "3.0");
  auto v = updateClient();
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(*v, "3.0");
  EXPECT_EQ(stateCopy().ClientVersion, "3.0");
  EXPECT_EQ(readTestFile(cstrike("cl_dlls/client.dll")), "новый клиент, длиннее");
  EXPECT_EQ(readTestFile(cstrike("same-size.txt")), "BBBB");
  EXPECT_EQ(readTestFile(cstrike("resource/GameMenu.res")), "меню");
  EXPECT_EQ(readTestFile(cstrike("extra.cfg")), "свой файл игрока");
  EXPECT_EQ(fetches("same.txt"), 0u);
  EXPECT_EQ(fetches("cl_dlls/client.dll"), 1u);
  EXPECT_EQ(fetches("same-size.txt"), 1u);
  EXPECT_EQ(fetches("resource/GameMenu.res"), 1u);
  EXPECT_TRUE(fileExists(digestIndexPath()));
  EXPECT_EQ(currentProgress(), 1.0);
  EXPECT_TRUE(fs::is_empty(fsp(tmp)));
  for (const auto& [rel, bytes] : snapshot(game))
    EXPECT_EQ(rel.find(install::kUndoFolder), std::string::npos) << rel;
}

TEST_F(ManifestUpdate, ASecondCheckOfAnUnchangedFolderDownloadsAndHashesNothing) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 20; ++i) files["f/" + std::to_string(i) + ".bin"] = std::string(1000 + i, 'x');
  put("f/3.bin", files["f/3.bin"]);  // one already there, hashed once
  publish(files, "1");
  ASSERT_TRUE(updateClient().ok());
  std::size_t requests = 0;
  for (const auto& f : files) requests += fetches(f.first);
  // 20 files less f/3.bin, which already matched.
  EXPECT_EQ(requests, 19u);

  // The same manifest again, under a new version: nothing is read or fetched.
  publish(files, "2");
  const std::uint64_t hashed = filesDigested();
  auto v = updateClient();
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(filesDigested(), hashed) << "an unchanged folder is checked from the index alone";
  std::size_t again = 0;
  for (const auto& f : files) again += fetches(f.first);
  EXPECT_EQ(again, requests) << "nothing is downloaded";
  EXPECT_EQ(stateCopy().ClientVersion, "2");

  // A file the player changed (other bytes, same size) is noticed by its time and fetched.
  put("f/5.bin", std::string(1005, 'y'));
  // The time is set an hour ahead so that it surely differs from the one in the index, even where
  // the clock or file system is coarse. The size gives no hint here: 1005 bytes is also the
  // published length for i = 5.
  fs::last_write_time(fsp(cstrike("f/5.bin")), fs::file_time_type::clock::now() + std::chrono::hours(1));
  publish(files, "3");
  ASSERT_TRUE(updateClient().ok());
  EXPECT_EQ(readTestFile(cstrike("f/5.bin")), files["f/5.bin"]);
  EXPECT_EQ(fetches("f/5.bin"), 2u);
}

TEST_F(ManifestUpdate, AHostileManifestIsRefusedWithNothingWritten) {
  put("cl_dlls/client.dll", "старый клиент");
  const std::string good = "новое";
  // a.txt is really served, so the path cases have one good file beside the bad one; finding it
  // absent from the folder shows that a single bad entry stops the whole update.
  serve("/c/files/a.txt", good);
  auto entry = [&](const std::string& path) { return fileEntry(path, good); };
  const struct {
    const char* name;
    nlohmann::json files;
    const char* error;
  } cases[] = {
      {"traversal", {entry("a.txt"), entry("../../escape.txt")}, "недопустимый путь"},
      {"absolute", {entry("a.txt"), entry("/tmp/escape.txt")}, "недопустимый путь"},
      {"drive", {entry("a.txt"), entry("C:/escape.txt")}, "недопустимый путь"},
      {"device", {entry("a.txt"), entry("cfg/NUL.cfg")}, "недопустимый путь"},
      {"backslash", {entry("a.txt"), entry("..\\escape.txt")}, "недопустимый путь"},
      {"a size that lies", {{{"path", "a.txt"}, {"size", 3}, {"sha256", sha256Hex(sha256(good))}}},
       kFileCorrupt},
      {"a digest that lies", {fileEntry("a.txt", "другое")}, kFileCorrupt},
  };
  for (const auto& [name, files, error] : cases) {
    SCOPED_TRACE(name);
    const auto before = snapshot(game);
    publishManifest({{"version", "9"}, {"base", "/c/files/"}, {"files", files}}, "9");
    auto v = updateClient();
    ASSERT_FALSE(v.ok());
    EXPECT_NE(v.error().text().find(error), std::string::npos) << v.error().text();
    EXPECT_EQ(snapshot(game), before);
    EXPECT_EQ(stateCopy().ClientVersion, "старая");
    EXPECT_TRUE(fs::is_empty(fsp(tmp)));
    // From game/cstrike, ../../escape.txt would land in the sandbox folder itself, outside the
    // snapshot of game, so it needs its own check.
    EXPECT_FALSE(fileExists(joinPath(dir.path(), "escape.txt")));
  }
}

// Every file checked out, and then one cannot be placed (its folder's name is taken by a file):
// the files placed before it go back, and the folder is byte for byte as it was.
TEST_F(ManifestUpdate, AFailureWhilePlacingPutsEveryFileBack) {
  put("a.txt", "старый");
  // A file named sub keeps a folder sub from being made, so sub/x.txt cannot be placed.
  put("sub", "файл на месте папки");
  const auto before = snapshot(game);
  // The map lists paths in order, so a.txt and b.txt stand before sub/x.txt in the manifest:
  // undoing means restoring one file and removing one that was new.
  publish({{"a.txt", "новый"}, {"b.txt", "ещё"}, {"sub/x.txt", "вложенный"}}, "5");
  auto v = updateClient();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(snapshot(game), before);
  EXPECT_EQ(stateCopy().ClientVersion, "старая");
  EXPECT_EQ(fetches("a.txt"), 1u);  // it did arrive: the failure came while placing
}

TEST_F(ManifestUpdate, AManifestPastItsSizeCapIsNotRead) {
  // Ten million entries would be far past the cap; a body one byte past a small cap shows the
  // rule without writing hundreds of megabytes.
  const std::string body(1025, ' ');
  const std::string url = serve("/c/huge.json", body);
  auto m = fetchManifest(url, 1024);
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().text().find("список файлов клиента: больше"), std::string::npos)
      << m.error().text();
  // With room for all 1025 bytes the body is read and fails only in the parser, since blanks alone
  // are no JSON; the first refusal came from the cap.
  EXPECT_TRUE(fetchManifest(url, 2048).error().text().find("не читается") != std::string::npos);
}

TEST_F(ManifestUpdate, AConfigurationWithOnlyTheZipUpdatesAsBefore) {
  // Covered whole by the client update's own tests; here only that a manifest key decides.
  putCfg({{"client", {{"version", "2"}}}});
  // With neither a manifest nor an archive address the update ends with the message for a client
  // not yet published, and not with a manifest error.
  auto v = updateClient();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(),
            "сборка клиента ещё не выложена — обновление настроено, но файлов нет");
}

}  // namespace
}  // namespace zentar
