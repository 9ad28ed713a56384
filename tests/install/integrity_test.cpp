// Downloads checked against the size and sha256 the configuration publishes: a pack and the
// client, end to end against the local web service, in a sandboxed game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/sha256.h"
#include "install/client_update.h"
#include "install/install_world.h"
#include "install/packs.h"
#include "install/verify.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

using testing::makeZip;
using testing::readTestFile;
using testing::writeTestFile;

namespace fs = std::filesystem;

// Every file under a folder with its bytes, to compare a folder before and after.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  // Building the path from char8_t text makes the bytes count as UTF-8 on Windows too, where a
  // plain std::string would be read in the system code page.
  const fs::path root(std::u8string(dir.begin(), dir.end()));
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = e.path().lexically_relative(root).u8string();
    // Folders get a marker instead of bytes, so a folder that was created or removed, even an
    // empty one, also makes two snapshots differ.
    out[std::string(rel.begin(), rel.end())] =
        e.is_regular_file() ? readTestFile(pathText(e.path())) : "<folder>";
  }
  return out;
}

class Integrity : public testing::InstallWorld {};

// Runs the nine entries through both routes, installPack and updateClient, with the same archive
// at the same address, so only the published keys decide the outcome. An absent key or a size that
// is no number asks for no check, while a malformed digest is refused instead of being ignored.
TEST_F(Integrity, APackOrClientIsUsedOnlyWhenItsPublishedSizeAndDigestMatch) {
  const std::string zip = makeZip({{.name = "models/p.mdl", .data = "новая модель"}});
  const std::string right = sha256Hex(sha256(zip));
  std::string wrong = right;
  // One changed hex digit keeps the digest well formed, so the refusal comes from the comparison
  // and not from the format check.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  const struct {
    const char* name;
    nlohmann::json keys;
    bool installs;
  } cases[] = {
      {"no keys", nlohmann::json::object(), true},
      {"right digest and size", {{"sha256", right}, {"size", zip.size()}}, true},
      {"right digest in capitals", {{"sha256", [&] {
                                      std::string up = right;
                                      for (char& c : up) c = static_cast<char>(std::toupper(c));
                                      return up;
                                    }()}},
       true},
      {"right size alone", {{"size", zip.size()}}, true},
      {"wrong digest", {{"sha256", wrong}, {"size", zip.size()}}, false},
      {"wrong size, right digest", {{"sha256", right}, {"size", zip.size() + 1}}, false},
      {"wrong size alone", {{"size", zip.size() - 1}}, false},
      {"digest not 64 hex digits", {{"sha256", "abc"}}, false},
      {"size of another type counts as absent", {{"size", "12"}}, true},
  };
  serve("/p.zip", zip);
  for (const bool client : {false, true}) {
    for (const auto& [name, keys, installs] : cases) {
      SCOPED_TRACE(std::string(client ? "client: " : "pack: ") + name);
      // Each round puts the old files back first, because an earlier round that installed has
      // replaced the model; the snapshot must come after this.
      makeDirs(cstrike("models"));
      writeTestFile(cstrike("models/p.mdl"), "старая модель");
      writeTestFile(cstrike("config.cfg"), "мой конфиг");
      const auto before = snapshot(game);
      nlohmann::json entry = {{"url", "/p.zip"}};
      entry.update(keys);
      Error err;
      if (client) {
        entry["version"] = "2";
        putCfg({{"client", entry}});
        // An accepted client round may leave the new version in the profile, so it goes back to 1
        // before each client round.
        ASSERT_FALSE(changeState([](State& s) { s.ClientVersion = "1"; }).failed());
        auto v = updateClient();
        if (!v) err = v.error();
      } else {
        entry["id"] = "p";
        putCfg({{"skins", {entry}}});
        err = installPack("p");
      }
      if (installs) {
        EXPECT_FALSE(err.failed()) << err.text();
        EXPECT_EQ(readTestFile(cstrike("models/p.mdl")), "новая модель");
      } else {
        // The pack route puts its own prefix before the text; the client route returns it bare.
        EXPECT_EQ(err.text(), client ? std::string(kFileCorrupt)
                                     : "скачивание не удалось: " + std::string(kFileCorrupt));
        EXPECT_EQ(snapshot(game), before) << "the game folder is untouched";
        EXPECT_EQ(stateCopy().ClientVersion, client ? "1" : stateCopy().ClientVersion);
      }
      EXPECT_TRUE(fs::is_empty(fs::path(std::u8string(tmp.begin(), tmp.end()))))
          << "no temporary file is left behind";
    }
  }
}

TEST_F(Integrity, VerifyFileRemovesWhatDoesNotMatchAndKeepsWhatDoes) {
  const std::string path = joinPath(tmp, "f");
  const struct {
    Published want;
    bool ok;
  } cases[] = {
      {{}, true},
      {{3, std::nullopt}, true},
      {{std::nullopt, sha256Hex(sha256("abc"))}, true},
      {{4, std::nullopt}, false},
      {{3, sha256Hex(sha256("abd"))}, false},
  };
  for (const auto& [want, ok] : cases) {
    // Written anew each round, since a failed check deletes the file. At three bytes, abc passes
    // size 3 and fails size 4, while the digest of abd fails though the size fits.
    writeTestFile(path, "abc");
    const Error err = verifyFile(path, want);
    EXPECT_EQ(err.failed(), !ok);
    EXPECT_EQ(fileExists(path), ok);
  }
  EXPECT_TRUE(verifyFile(joinPath(tmp, "missing"), Published{1, std::nullopt}).failed());
}

}  // namespace
}  // namespace zentar
