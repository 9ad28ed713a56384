// The install and client-update buttons' commands: selection, the disabled state, the status
// line and the hand-off to the mods list.
#include "app/install_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/values/selection.h"
#include "install/client_update.h"
#include "install/install_world.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

using testing::makeZip;
using testing::readTestFile;

class InstallCommands : public testing::InstallWorld {
 protected:
  void SetUp() override {
    InstallWorld::SetUp();
    selMod = 0;
    installBtnDisabled = false;
    installHooks() = {
        .buildSkinList = [this] { ++rebuilt; },
        .skinShowDesc = [this](int row) { described.push_back(row); },
        .repaintInstallBtn = [this] { disabledSeen.push_back(installBtnDisabled.load()); }};
  }
  void TearDown() override {
    InstallWorld::TearDown();
    installHooks() = {};
  }
  int rebuilt = 0;
  std::vector<int> described;
  std::vector<bool> disabledSeen;
};

TEST_F(InstallCommands, WithoutAValidSelectionNothingStarts) {
  struct Case {
    const char* name;
    nlohmann::json doc;
    int sel;
  };
  const std::vector<Case> cases = {
      {"no configuration", nullptr, 0},
      {"no skins", {{"servers", nlohmann::json::array()}}, 0},
      {"row out of range", {{"skins", {{{"id", "a"}}}}}, 1},
      {"negative row", {{"skins", {{{"id", "a"}}}}}, -1},
      {"numeric id", {{"skins", {{{"id", 7}}}}}, 0},
      {"empty id", {{"skins", {{{"id", ""}}}}}, 0},
      {"row not an object", {{"skins", {"a"}}}, 0},
  };
  for (const auto& [name, doc, sel] : cases) {
    publishCfg(doc);
    selMod = sel;
    installCommand();
    EXPECT_EQ(currentStatus(), "Сначала выберите пак в списке") << name;
    EXPECT_FALSE(installBtnDisabled) << name;
  }
  EXPECT_TRUE(disabledSeen.empty());
}

TEST_F(InstallCommands, InstallDisablesTheButtonUntilItEndsAndRebuildsTheList) {
  const std::string id = "пак" + ns;
  serve("/packs/p.zip", makeZip({{.name = "p.txt", .data = "пак"}}));
  const nlohmann::json doc = {
      {"skins",
       {{{"id", "первый"}, {"url", "/packs/missing.zip"}}, {{"id", id}, {"url", "/packs/p.zip"}}}}};
  publishCfg(doc);
  putCfg(doc);
  selMod = 1;
  installCommand();
  EXPECT_TRUE(installBtnDisabled);
  pumpUntil([] { return !installBtnDisabled; });
  EXPECT_EQ(currentStatus(), "Пак установлен — перезапустите CS");
  EXPECT_EQ(disabledSeen, (std::vector<bool>{true, false}));
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(described, std::vector<int>{1});
  EXPECT_EQ(readTestFile(cstrike("p.txt")), "пак");
  EXPECT_EQ(stateCopy().Installed,
            std::optional<std::vector<std::string>>(std::vector<std::string>{id}));
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Устанавливаю пак…");
  EXPECT_EQ(lines.back(), "Пак установлен — перезапустите CS");
  EXPECT_EQ(lines[lines.size() - 2], "Установка файлов…");
}

TEST_F(InstallCommands, FailedInstallReportsAndEnablesTheButtonAgain) {
  const nlohmann::json doc = {{"skins", {{{"id", "a"}, {"url", "/packs/missing.zip"}}}}};
  publishCfg(doc);
  putCfg(doc);
  installCommand();
  pumpUntil([] { return !installBtnDisabled; });
  EXPECT_EQ(currentStatus(), "Ошибка пака: скачивание не удалось: сервер вернул 404");
  EXPECT_EQ(disabledSeen, (std::vector<bool>{true, false}));
  EXPECT_EQ(rebuilt, 0);
  EXPECT_TRUE(described.empty());
  EXPECT_FALSE(stateCopy().Installed.has_value());
}

TEST_F(InstallCommands, ClientUpdateReportsItsOutcome) {
  serve("/client/b.zip", makeZip({{.name = "c.txt", .data = "клиент"}}));
  putCfg({{"client", {{"url", "/client/b.zip"}, {"version", "3.0"}}}});
  updateClientCommand();
  EXPECT_EQ(currentStatus(), "Проверяю обновления клиента…");
  pumpUntil([] { return currentStatus().rfind("Клиент", 0) == 0; });
  EXPECT_EQ(currentStatus(), "Клиент обновлён до 3.0");
  EXPECT_EQ(readTestFile(cstrike("c.txt")), "клиент");
  updateClientCommand();
  pumpUntil([] { return currentStatus().rfind("Клиент", 0) == 0; });
  EXPECT_EQ(currentStatus(), "Клиент: у вас уже последняя версия (3.0)");
}

TEST_F(InstallCommands, ASecondClientUpdateIsRefusedWhileOneRuns) {
  serve("/client/b.zip", makeZip({{.name = "c.txt", .data = "клиент"}}));
  testing::webPutRule(
      ns + "/launcher/launcher.json",
      nlohmann::json{
          {"body", nlohmann::json{{"client", {{"url", "/client/b.zip"}, {"version", "4"}}}}.dump()},
          {"delayMs", 3000}}
          .dump());
  updateClientCommand();
  pumpUntil([] { return clientUpdateRunning(); });
  updateClientCommand();
  EXPECT_EQ(currentStatus(), std::string("Клиент: ") + kClientUpdateBusy);
  pumpUntil([] { return !clientUpdateRunning() && currentStatus() == "Клиент обновлён до 4"; });
  EXPECT_EQ(testing::webRequests(ns + "/client/b.zip").size(), 1u);
}

}  // namespace
}  // namespace zentar
