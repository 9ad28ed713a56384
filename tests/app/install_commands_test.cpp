// The install and client-update buttons' commands: selection, the disabled state, the status
// line and the hand-off to the mods list.
#include "app/install_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/self_update_command.h"
#include "install/client_update.h"
#include "install/game_write.h"
#include "install/install_world.h"
#include "support/fixtures.h"
#include "support/zip_writer.h"
#include "values/selection.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using testing::makeZip;
using testing::readTestFile;
using testing::writeTestFile;

class InstallCommands : public testing::InstallWorld {
 protected:
  void SetUp() override {
    InstallWorld::SetUp();
    selMod = 0;
    installBtnDisabled = false;
    installHooks() = {.skinShowDesc = [this](int row) { described.push_back(row); }};
    // The install button follows the announcements of the installs' state; the list, of the
    // packs'.
    view.onChanged = [this](unsigned what) {
      if (what & part::installs) disabledSeen.push_back(installBtnDisabled.load());
      if (what & part::packs) ++rebuilt;
    };
  }
  void TearDown() override {
    view.onChanged = {};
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

// Stops a background task at a known point of the real pipeline instead of racing it against a
// timer: the first thread other than the test's own that reports a status line beginning with
// `prefix` waits in that report until release() (it holds no lock of the launcher there).
class HoldAt final : public View {
 public:
  HoldAt(View& inner, std::string prefix) : inner_(inner), prefix_(std::move(prefix)) {}
  ~HoldAt() override { release(); }
  void post(std::function<void()> fn) override {
    if (std::this_thread::get_id() != ui_ && currentStatus().rfind(prefix_, 0) == 0 &&
        !held_.exchange(true)) {
      reached_.set_value();
      released_.wait();
    }
    inner_.post(std::move(fn));
  }
  void changed(unsigned what) override { inner_.changed(what); }
  std::string text(Editor e) override { return inner_.text(e); }
  void setText(Editor e, const std::string& t) override { inner_.setText(e, t); }
  // Whether a task has come to the point within the guard (against a hang, not a measurement).
  bool reached() {
    return reachedFuture_.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  void release() {
    if (!releasedSet_.exchange(true)) release_.set_value();
  }

 private:
  View& inner_;
  std::string prefix_;
  std::thread::id ui_ = std::this_thread::get_id();
  std::atomic<bool> held_{false}, releasedSet_{false};
  std::promise<void> reached_, release_;
  std::future<void> reachedFuture_ = reached_.get_future();
  std::shared_future<void> released_ = release_.get_future().share();
};

// At most one task writes into the game folder: a pack install, a client update, or the
// launcher's end for its swap. The first writer runs against the web service and is held in the
// middle of its download; the second command comes meanwhile. A second pack install or client
// update is refused on the spot (the player pressed a button and learns why at once, and the
// bar and buttons stay with the running task); the swap waits for the writer and then ends with
// every file and the profile written.
TEST_F(InstallCommands, OneWriterInTheGameFolderAtATime) {
  enum class Second { pack, client, swap };
  struct Case {
    const char* name;
    GameWriter first;
    Second second;
    std::string refusal;  // empty: the second waits for the first
  };
  const std::vector<Case> cases = {
      {"pack, then pack", GameWriter::pack, Second::pack,
       std::string("Ошибка пака: ") + kPackInstallBusy},
      {"pack, then client", GameWriter::pack, Second::client,
       std::string("Клиент: ") + kPackInstallBusy},
      {"client, then client", GameWriter::client, Second::client,
       std::string("Клиент: ") + kClientUpdateBusy},
      {"client, then pack", GameWriter::client, Second::pack,
       std::string("Ошибка пака: ") + kClientUpdateBusy},
      {"swap during pack", GameWriter::pack, Second::swap, ""},
      {"swap during client", GameWriter::client, Second::swap, ""},
  };
  for (const auto& [name, first, second, refusal] : cases) {
    SCOPED_TRACE(name);
    // A fresh service namespace and profile per case.
    ns = testing::webNamespace();
    setApiBase(testing::webBase() + ns);
    ASSERT_FALSE(changeState([&](State& s) {
      s.Installed.reset();
      s.ClientVersion.clear();
    }).failed());
    installBtnDisabled = false;
    disabledSeen.clear();
    serve("/packs/p.zip", makeZip({{.name = "p.txt", .data = "пак"}}));
    serve("/client/c.zip", makeZip({{.name = "c.txt", .data = "клиент"}}));
    serve("/files/zentar.exe", testing::signedPayload());
    serve("/files/zentar.exe.sig", readTestFile(testing::sigFixture("payload.sig")));
    const nlohmann::json doc = {{"skins", {{{"id", "p"}, {"url", "/packs/p.zip"}}}},
                                {"client", {{"url", "/client/c.zip"}, {"version", "5"}}},
                                {"launcher", {{"url", "/files/zentar.exe"}}}};
    publishCfg(doc);
    putCfg(doc);
    selMod = 0;

    HoldAt hold(log, first == GameWriter::pack ? "Скачивание пака… " : "Скачивание клиента… ");
    setView(&hold);
    // Gone before `hold` is: the case's tasks have ended and the view is the test's own again,
    // so no task reaches a view that has left the stack.
    struct Restore {
      View& view;
      ~Restore() {
        // A task still running after the guard would be the case's own failure, reported there.
        (void)waitTasksIdle(std::chrono::seconds(20));
        setView(&view);
      }
    } restore{log};
    if (first == GameWriter::pack) {
      installCommand();
    } else {
      updateClientCommand();
    }
    ASSERT_TRUE(hold.reached());
    ASSERT_EQ(gameWriter(), first);
    const double progressBefore = currentProgress();
    const bool buttonBefore = installBtnDisabled;
    EXPECT_EQ(buttonBefore, first == GameWriter::pack);

    std::atomic<int> ends{0};
    State atEnd;
    std::vector<std::string> started;
    if (second == Second::swap) {
      SelfUpdateWorld world = defaultSelfUpdateWorld();
      world.publicKey = readTestFile(testing::sigFixture("test_key.hex"));
      world.self = dir.file("zentar.exe");
      world.tempDir = tmp;
      world.startScript = [&](const std::string& script) {
        started.push_back(script);
        return Error();
      };
      writeTestFile(*world.self, "old launcher");
      selfUpdateCommandWith(world, [&] {
        atEnd = stateCopy();
        ++ends;
      });
      // The update is downloaded and checked; it waits for the writer, and neither the script
      // nor the end comes while the writer is held.
      pumpUntil([] { return currentStatus().rfind("Обновление скачано — жду окончания", 0) == 0; });
      EXPECT_EQ(currentStatus(), first == GameWriter::pack
                                     ? "Обновление скачано — жду окончания установки пака…"
                                     : "Обновление скачано — жду окончания обновления клиента…");
      EXPECT_EQ(ends, 0);
      EXPECT_TRUE(started.empty());
    } else if (second == Second::pack) {
      installCommand();
      EXPECT_EQ(currentStatus(), refusal);
    } else {
      updateClientCommand();
      EXPECT_EQ(currentStatus(), refusal);
    }
    // The refused command left the running task's look alone.
    EXPECT_EQ(currentProgress(), progressBefore);
    EXPECT_EQ(bool(installBtnDisabled), buttonBefore);
    EXPECT_EQ(gameWriter(), first);

    hold.release();
    if (second == Second::swap) {
      pumpUntil([&] { return ends == 1; });
      // The process would end here: with the writer's files and its record in the profile.
      if (first == GameWriter::pack) {
        EXPECT_EQ(readTestFile(cstrike("p.txt")), "пак");
        EXPECT_EQ(atEnd.Installed,
                  std::optional<std::vector<std::string>>(std::vector<std::string>{"p"}));
      } else {
        EXPECT_EQ(readTestFile(cstrike("c.txt")), "клиент");
        EXPECT_EQ(atEnd.ClientVersion, "5");
      }
      EXPECT_EQ(started.size(), 1u);
      pumpUntil([] { return !gameWriter(); });
    } else {
      pumpUntil([&] {
        return !gameWriter() && !installBtnDisabled &&
               (currentStatus() == "Пак установлен — перезапустите CS" ||
                currentStatus() == "Клиент обновлён до 5");
      });
      EXPECT_EQ(currentStatus(), first == GameWriter::pack ? "Пак установлен — перезапустите CS"
                                                           : "Клиент обновлён до 5");
    }
    // Only the first writer downloaded anything.
    EXPECT_EQ(testing::webRequests(ns + "/packs/p.zip").size(),
              first == GameWriter::pack ? 1u : 0u);
    EXPECT_EQ(testing::webRequests(ns + "/client/c.zip").size(),
              first == GameWriter::client ? 1u : 0u);
    setView(&log);
  }
}

// While the launcher ends for its swap, nothing else starts writing into the game folder.
TEST_F(InstallCommands, NothingStartsWhileTheLauncherEndsForItsSwap) {
  serve("/files/zentar.exe", testing::signedPayload());
  serve("/files/zentar.exe.sig", readTestFile(testing::sigFixture("payload.sig")));
  serve("/packs/p.zip", makeZip({{.name = "p.txt", .data = "пак"}}));
  const nlohmann::json doc = {{"skins", {{{"id", "p"}, {"url", "/packs/p.zip"}}}},
                              {"client", {{"url", "/packs/p.zip"}, {"version", "5"}}},
                              {"launcher", {{"url", "/files/zentar.exe"}}}};
  publishCfg(doc);
  putCfg(doc);
  SelfUpdateWorld world = defaultSelfUpdateWorld();
  world.publicKey = readTestFile(testing::sigFixture("test_key.hex"));
  world.self = dir.file("zentar.exe");
  world.tempDir = tmp;
  world.startScript = [](const std::string&) { return Error(); };
  writeTestFile(*world.self, "old launcher");
  std::promise<void> ending, letGo;
  auto letGoFuture = letGo.get_future().share();
  selfUpdateCommandWith(world, [&ending, letGoFuture] {
    ending.set_value();
    letGoFuture.wait();
  });
  ASSERT_EQ(ending.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  progressSet(42);
  installCommand();
  EXPECT_EQ(currentStatus(), std::string("Ошибка пака: ") + kSwapBusy);
  EXPECT_FALSE(installBtnDisabled);
  updateClientCommand();
  EXPECT_EQ(currentStatus(), std::string("Клиент: ") + kSwapBusy);
  EXPECT_EQ(currentProgress(), 0.42);
  letGo.set_value();
  pumpUntil([] { return !gameWriter(); });
  EXPECT_EQ(testing::webRequests(ns + "/packs/p.zip").size(), 0u);
}

}  // namespace
}  // namespace zentar
