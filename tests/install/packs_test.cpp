// Pack installation end to end: the configuration and the archive from the local web service,
// the game folder in a sandbox, the profile and the status line observed.
#include "install/packs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/install_world.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

// Drives installPack with a configuration and archives served over HTTP, then looks at the
// unpacked files, the stored list of installed ids, the status lines and the temporary folder. A
// test serves the archive and the configuration before the call, because installPack fetches both
// itself, and writes old game files first where their fate matters. The completion callback goes
// through the view's queue, so it is seen only after a drain. The last test needs no world and
// checks just the names that packTempPath forms.
bool folderEmpty(const std::string& dir) {
  return std::filesystem::is_empty(std::filesystem::path(std::u8string(dir.begin(), dir.end())));
}

using testing::makeZip;
using testing::readTestFile;
using testing::writeTestFile;
using testing::ZipItem;

class Packs : public testing::InstallWorld {
 protected:
  // A pack id unique to this test run, with the namespace's slashes in it.
  std::string packId() const { return "пак" + ns; }
  // A profile that never stored a list gives an empty one, so the tests need not tell the two
  // apart.
  std::vector<std::string> installed() const {
    return stateCopy().Installed.value_or(std::vector<std::string>{});
  }
};

TEST_F(Packs, InstallsIntoCstrikeRecordsTheIdAndHandsOver) {
  const std::string id = packId();
  const std::string archive =
      makeZip({{.name = "models/player.mdl", .data = "модель", .deflate = true},
               {.name = "userconfig.cfg", .data = "bind x"}});
  serve("/packs/p.zip", archive);
  // Three entries test the lookup: one with another id stands first, and the right id appears
  // twice, the second time with an address that has no file. Success therefore means that the
  // first entry with the id was used.
  putCfg({{"skins",
           {{{"id", "другой"}, {"url", "/packs/missing.zip"}},
            {{"id", id}, {"url", "/packs/p.zip"}, {"type", "CFG"}},
            {{"id", id}, {"url", "/packs/missing.zip"}}}}});
  writeTestFile(cstrike("userconfig.cfg"), "мой конфиг");
  int handed = 0;
  ASSERT_FALSE(installPack(id, [&] { ++handed; }).failed());
  EXPECT_EQ(handed, 0) << "the hand-off must run on the UI thread";
  // installPack only queues the callback on the view; drain runs what is queued.
  view.drain();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(readTestFile(cstrike("models/player.mdl")), "модель");
  // "CFG" in capitals is not the configuration mode: no backup.
  EXPECT_EQ(readTestFile(cstrike("userconfig.cfg")), "bind x");
  EXPECT_TRUE(readTestFile(cstrike("userconfig.cfg.bak_launcher")).empty());
  EXPECT_EQ(installed(), std::vector<std::string>{id});
  EXPECT_EQ(currentProgress(), 1.0);
  EXPECT_TRUE(folderEmpty(tmp)) << "the download is deleted";

  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "Установка файлов…");
  EXPECT_EQ(lines[lines.size() - 2], "Скачивание пака… 100%");
  EXPECT_EQ(lines.front(), "Готово");  // the first percent reaches the bar before the line
  // Looks at the lines between the first and the last two, which have their own checks above. With
  // the least allowed count of three there are none, and the loop body does not run.
  for (std::size_t i = 1; i + 2 < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("Скачивание пака… ", 0), 0u) << lines[i];

  // Again: unpacked again, no duplicate in the profile.
  ASSERT_FALSE(installPack(id).failed());
  EXPECT_EQ(installed(), std::vector<std::string>{id});
  // Decoded from the state file and not taken from memory, to show that the id was also saved, and
  // saved once.
  const State saved = [&] {
    State s;
    decodeState(readTestFile(statePath), s);
    return s;
  }();
  EXPECT_EQ(saved.Installed, std::optional<std::vector<std::string>>(std::vector<std::string>{id}));
}

TEST_F(Packs, ConfigurationPacksBackUpUserConfig) {
  const std::string id = packId();
  serve("/packs/cfg.zip", makeZip({{.name = "userconfig.cfg", .data = "новый"}}));
  putCfg({{"skins", {{{"id", id}, {"url", "/packs/cfg.zip"}, {"type", "cfg"}}}}});
  writeTestFile(cstrike("userconfig.cfg"), "старый");
  ASSERT_FALSE(installPack(id).failed());
  EXPECT_EQ(readTestFile(cstrike("userconfig.cfg")), "новый");
  EXPECT_EQ(readTestFile(cstrike("userconfig.cfg.bak_launcher")), "старый");
}

TEST_F(Packs, NumericIdsMatchByTheirPrintedForm) {
  serve("/packs/n.zip", makeZip({{.name = "n.txt", .data = "7"}}));
  putCfg({{"skins", {{{"id", 7}, {"url", "/packs/n.zip"}}}}});
  ASSERT_FALSE(installPack("7").failed());
  EXPECT_EQ(readTestFile(cstrike("n.txt")), "7");
}

TEST_F(Packs, FailuresLeaveTheProfileAlone) {
  const std::string id = packId();
  const std::string good = makeZip({{.name = "a.txt", .data = "a"}});
  struct Case {
    const char* name;
    nlohmann::json skins;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"id missing", {{{"id", "другой"}, {"url", "/packs/good.zip"}}}, "пак не найден в конфиге"},
      {"skins not an array", {{"id", id}}, "пак не найден в конфиге"},
      {"url missing", {{{"id", id}}}, "у пака нет ссылки"},
      {"url empty", {{{"id", id}, {"url", ""}}}, "у пака нет ссылки"},
      {"url not a string", {{{"id", id}, {"url", 5}}}, "у пака нет ссылки"},
      {"404",
       {{{"id", id}, {"url", "/packs/missing.zip"}}},
       "скачивание не удалось: сервер вернул 404"},
      {"relative without a slash",
       {{{"id", id}, {"url", "packs/good.zip"}}},
       "скачивание не удалось: сервер вернул 404"},
      // Taken as relative, it would be a 404 under the service's root; taken as the absolute
      // address it is, it reaches the file that is no archive. (A refused connection would be
      // tried again after pauses: a missing file is not.)
      {"scheme in capitals is absolute",
       {{{"id", id}, {"url", "HTTP" + testing::webBase().substr(4) + ns + "/packs/text.zip"}}},
       "архив повреждён: не найден конец центрального каталога"},
      {"not an archive",
       {{{"id", id}, {"url", "/packs/text.zip"}}},
       "архив повреждён: не найден конец центрального каталога"},
  };
  // The archive exists at /packs/good.zip, so the 404 for packs/good.zip shows that a missing
  // leading slash is not filled in.
  serve("/packs/good.zip", good);
  serve("/packs/text.zip", "это не архив");
  for (const auto& [name, skins, error] : cases) {
    putCfg({{"skins", skins}});
    Error e = installPack(id);
    ASSERT_TRUE(e.failed()) << name;
    EXPECT_EQ(e.text(), error) << name;
    EXPECT_TRUE(installed().empty()) << name;
    EXPECT_TRUE(folderEmpty(tmp)) << name << ": no download is left";
  }
}

// Both calls run with an empty CsPath, and together they show the order of the checks. With the
// configuration in reach the first call reports the game folder, before the archive that was never
// served. With the service out of reach the second call reports the connection, so the
// configuration is fetched before the game folder is checked.
TEST_F(Packs, GameFolderAndConfigurationErrorsComeFirst) {
  putCfg({{"skins", {{{"id", "x"}, {"url", "/packs/x.zip"}}}}});
  ASSERT_FALSE(changeState([](State& s) { s.CsPath.clear(); }).failed());
  Error noGame = installPack("x");
  ASSERT_TRUE(noGame.failed());
  EXPECT_EQ(noGame.text(), "папка CS не указана — настройка ниже");
  setApiBase("http://127.0.0.1:1");
  Error offline = installPack("x");
  ASSERT_TRUE(offline.failed());
  EXPECT_EQ(offline.text(), "не удалось подключиться к 127.0.0.1:1");
}

TEST(PackTempPath, IdsNeverLeaveTheTemporaryFolder) {
  struct Case {
    std::string id, stem;
  };
  // Separators, other characters that Windows forbids in names and control characters each become
  // one underscore. Dots stay: ../../evil turns into .._.._evil, which is a plain file name once
  // no slash is left.
  const std::vector<Case> cases = {
      {"dust", "zentar_pack_dust-"},
      {"мега пак", "zentar_pack_мега пак-"},
      {"../../evil", "zentar_pack_.._.._evil-"},
      {"a\\b/c:d*e?f\"g<h>i|j", "zentar_pack_a_b_c_d_e_f_g_h_i_j-"},
      {std::string("tab\there\x01", 9), "zentar_pack_tab_here_-"},
  };
  for (const auto& [id, stem] : cases) {
    const std::string p = packTempPath(id);
    EXPECT_EQ(dirName(p), tempDir()) << id;
    EXPECT_EQ(p.rfind(joinPath(tempDir(), stem), 0), 0u) << p;
    // The search starts past the separator that follows the temporary folder, since that folder's
    // own path contains separators.
    EXPECT_EQ(p.find_first_of("/\\", tempDir().size() + 1), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace zentar
