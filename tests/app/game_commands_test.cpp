// The connect, folder-chooser, search and register commands on the headless window, with the
// fake game started for real.
#include "app/game_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "app/values/paths.h"
#include "app/values/selection.h"
#include "app/values/state.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "config/config.h"
#include "game/launch.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using namespace std::chrono_literals;
using List = std::vector<std::string>;

class GameCommands : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    selServer = 0;
    folderDialog() = {};
    publishCfg(Json());
  }
  void TearDown() override {
    EXPECT_TRUE(waitGamesEnded(30s));
    SpineTest::TearDown();
    folderDialog() = {};
    publishCfg(Json());
    selServer = 0;
  }
  void runTasks() {
    while (!waitTasksIdle(10ms)) view.drain();
    view.drain();
  }
  std::string makeGame(const std::string& name) {
    std::string game = joinClean(dir.path(), name);
    installFakeGame(game);
    return game;
  }
};

TEST_F(GameCommands, ConnectNeedsASelectedServerWithAnIp) {
  struct Case {
    const char* doc;
    int sel;
  };
  const std::array cases = {
      Case{"null", 0},
      Case{R"({"servers":[]})", 0},
      Case{R"({"servers":[{"ip":"1.2.3.4:27015"}]})", 1},
      Case{R"({"servers":[{"ip":"1.2.3.4:27015"}]})", -1},
      Case{R"({"servers":[{"name":"без адреса"}]})", 0},
      Case{R"({"servers":[{"ip":27015}]})", 0},
      Case{R"({"servers":["1.2.3.4:27015"]})", 0},
      Case{R"({"servers":{"ip":"1.2.3.4:27015"}})", 0},
  };
  state.CsPath = makeGame("CS 1.6");
  for (const auto& [doc, sel] : cases) {
    publishCfg(*parseJson(doc));
    selServer = sel;
    setStatus("Готово");
    connectCommand();
    runTasks();
    EXPECT_EQ(currentStatus(), "Выберите сервер в списке") << doc << " @" << sel;
  }
  EXPECT_TRUE(gameRecords(state.CsPath).empty());
}

TEST_F(GameCommands, ConnectStartsTheSelectedServerEveryPress) {
  std::string game = makeGame("Counter Strike 1.6");
  state.CsPath = game;
  publishCfg(*parseJson(R"({"servers":[{"ip":"1.1.1.1:27015"},{"ip":"127.0.0.1:27016"}]})"));
  selServer = 1;
  // play reads the profile under its lock; holding the lock here shows the status the click
  // sets before the game is started.
  (void)changeState([&](State&) {
    connectCommand();
    EXPECT_EQ(currentStatus(), "Запускаю CS 1.6 → 127.0.0.1:27016");
  });
  runTasks();
  EXPECT_EQ(currentStatus(), "CS запущена → 127.0.0.1:27016");
  connectCommand();
  runTasks();
  auto records = waitGameRecords(game, 2);
  ASSERT_EQ(records.size(), 2u);  // two presses, two games
  for (const auto& r : records) {
    ASSERT_GE(r.args.size(), 2u);
    EXPECT_EQ(List(r.args.end() - 2, r.args.end()), (List{"+connect", "127.0.0.1:27016"}));
  }
}

TEST_F(GameCommands, ConnectReportsErrors) {
  std::string game = makeGame("CS 1.6");
  struct Case {
    std::string csPath, ip, want;
  };
  const std::vector<Case> cases = {
      {"", "1.2.3.4:27015", "Ошибка: папка CS не указана — настройка ниже"},
      {dir.path(), "1.2.3.4:27015", "Ошибка: в папке нет hl.exe и cstrike"},
      {game, "1.2.3.4:27015 +exec x", "Ошибка: недопустимый адрес сервера"},
  };
  for (const auto& c : cases) {
    state.CsPath = c.csPath;
    Json doc = Json::object();
    doc["servers"] = Json::array({Json{{"ip", c.ip}}});
    publishCfg(doc);
    connectCommand();
    runTasks();
    EXPECT_EQ(currentStatus().rfind(c.want, 0), 0u) << currentStatus();
  }
  EXPECT_TRUE(gameRecords(game).empty());
}

TEST_F(GameCommands, BrowseKeepsOnlyAGameFolder) {
  std::string game = makeGame("Игры/CS 1.6");
  std::string messy = dir.path() + kPathSep + "Игры" + kPathSep + kPathSep + "CS 1.6" + kPathSep;
  std::vector<std::string> titles;
  std::optional<std::string> answer;
  folderDialog() = [&](const std::string& title) {
    titles.push_back(title);
    return answer;
  };
  view.setText(Widget::folderEdit, "было");

  answer = std::nullopt;  // cancelled or failed: nothing at all
  browseCommand();
  EXPECT_EQ(currentStatus(), "Готово");
  EXPECT_EQ(state.CsPath, "");

  answer = dir.path();
  browseCommand();
  EXPECT_EQ(currentStatus(), "В выбранной папке нет hl.exe/cstrike");
  EXPECT_EQ(state.CsPath, "");
  EXPECT_EQ(view.text(Widget::folderEdit), "было");

  answer = messy;
  browseCommand();
  EXPECT_EQ(currentStatus(), "Папка игры сохранена");
  EXPECT_EQ(state.CsPath, game);  // cleaned
  EXPECT_EQ(view.text(Widget::folderEdit), game);
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  EXPECT_EQ(onDisk.CsPath, game);
  EXPECT_EQ(titles, List(3, "Выберите папку CS 1.6"));

  folderDialog() = {};  // no window yet: the button does nothing
  setStatus("Готово");
  browseCommand();
  EXPECT_EQ(currentStatus(), "Готово");
}

TEST_F(GameCommands, FindTakesTheFirstFolderFound) {
  std::string drive = joinClean(dir.path(), "C");
  std::string first = joinClean(drive, "Games/CS 1.6");
  makeGame("C/Games/CS 1.6");
  makeGame("C/Zgame");
  SearchWorld world{{drive}, {}};
  view.setText(Widget::folderEdit, "было");

  findCommandWith(world);
  // The search runs on a task; its result reaches the window only through the UI queue.
  EXPECT_EQ(currentStatus(), "Ищу CS 1.6 на дисках…");
  runTasks();
  EXPECT_EQ(currentStatus(), "Найдено: " + first + " (всего 2)");
  EXPECT_EQ(state.CsPath, first);
  EXPECT_EQ(view.text(Widget::folderEdit), first);
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  EXPECT_EQ(onDisk.CsPath, first);

  findCommandWith(SearchWorld{{joinClean(dir.path(), "empty drive")}, {}});
  runTasks();
  EXPECT_EQ(currentStatus(), "Автоматически не нашёл — выберите папку вручную");
  EXPECT_EQ(state.CsPath, first);
  EXPECT_EQ(view.text(Widget::folderEdit), first);
}

TEST_F(GameCommands, RegisterReportsTheResult) {
  int calls = 0;
  registerCommandWith([&](const List&) -> Result<int> { return ++calls == 2 ? 1 : 0; });
  runTasks();
  EXPECT_EQ(currentStatus(), "Ошибка: reg: код завершения 1");
  EXPECT_EQ(calls, 2);
  calls = 10;
  registerCommandWith([&](const List&) -> Result<int> {
    ++calls;
    return 0;
  });
  runTasks();
  EXPECT_EQ(currentStatus(), "Протокол cs16:// зарегистрирован");
  EXPECT_EQ(calls, 13);
}

TEST_F(GameCommands, RegisterRunsRegOffTheUiThread) {
  // `reg` is held until the command has returned. Run on the UI thread it would hold the
  // command itself; the wait's limit (a guard against that hang, not a measurement) then lets
  // it go on, and the thread check below fails.
  std::promise<void> released;
  std::shared_future<void> gate = released.get_future().share();
  std::mutex mu;
  std::vector<std::thread::id> threads;
  setStatus("Готово");
  registerCommandWith([&](const List&) -> Result<int> {
    (void)gate.wait_for(20s);  // the guard's outcome shows in the thread check
    std::lock_guard lock(mu);
    threads.push_back(std::this_thread::get_id());
    return 0;
  });
  EXPECT_EQ(currentStatus(), "Готово");  // nothing reported before `reg` has run
  released.set_value();
  runTasks();
  EXPECT_EQ(currentStatus(), "Протокол cs16:// зарегистрирован");
  std::lock_guard lock(mu);
  ASSERT_EQ(threads.size(), 3u);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace zentar
