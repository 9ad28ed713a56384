// The connect, folder-chooser, search and register commands on the headless window, with the
// fake game started for real.
#include "app/game_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "app/install_commands.h"
#include "config/config.h"
#include "game/launch.h"
#include "install/game_write.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "values/paths.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"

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
    connectDialogs() = {};
    publishCfg(Json());
  }
  void TearDown() override {
    EXPECT_TRUE(waitGamesEnded(30s));
    SpineTest::TearDown();
    folderDialog() = {};
    connectDialogs() = {};
    publishCfg(Json());
    selServer = 0;
  }
  // Runs the tasks and the UI queue until neither has anything left: a function on the UI queue
  // may start another task (the password dialog starts the game).
  void runTasks() {
    do {
      while (!waitTasksIdle(10ms)) view.drain();
    } while (view.drain() > 0);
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
  ASSERT_TRUE(waitGamesEnded(30s));  // a press while the game runs starts nothing (below)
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

// The game the launcher started and the writers of the game folder exclude each other, on every
// path that starts the game (the connect button, a link's play) and both install commands.
TEST_F(GameCommands, GameAndInstallsExcludeEachOther) {
  std::string game = makeGame("CS 1.6");
  state.CsPath = game;
  view.setText(Editor::folder, game);
  publishCfg(*parseJson(R"({"servers":[{"ip":"127.0.0.1:27015"}],
                            "skins":[{"id":"пак","url":"/packs/p.zip"}]})"));
  selMod = 0;

  // An install, a client update or the swap holds the folder: no game starts.
  struct Holder {
    GameWriter who;
    const char* busy;
  };
  const std::array holders = {Holder{GameWriter::pack, kPackInstallBusy},
                              Holder{GameWriter::client, kClientUpdateBusy},
                              Holder{GameWriter::swap, kSwapBusy}};
  for (const auto& [who, busy] : holders) {
    auto held = claimGameWrite(who);
    ASSERT_TRUE(held);
    setStatus("Готово");
    connectCommand();
    runTasks();
    EXPECT_EQ(currentStatus(), std::string("Ошибка: ") + busy);
    Error link = play("127.0.0.1:27015");  // what a link's connect calls
    EXPECT_EQ(link.text(), busy);
    setStatus("Готово");
    EXPECT_TRUE(showStartRefusal(link));
    EXPECT_EQ(currentStatus(), std::string("Ошибка: ") + busy);
  }
  EXPECT_TRUE(gameRecords(game).empty());
  EXPECT_EQ(gameWriter(), std::nullopt);

  // The game runs: a connect says so and starts nothing; installs are refused.
  writeTestFile(joinClean(game, "hold"), "");
  connectCommand();
  runTasks();
  EXPECT_EQ(currentStatus(), "CS запущена → 127.0.0.1:27015");
  ASSERT_EQ(waitGameRecords(game, 1).size(), 1u);
  struct Press {
    const char* what;
    void (*press)();
    const char* want;
  };
  const std::array presses = {
      Press{"connect", connectCommand, "CS 1.6 уже запущена"},
      Press{"pack", installCommand, "Ошибка пака: закройте CS 1.6 перед установкой"},
      Press{"client", updateClientCommand, "Клиент: закройте CS 1.6 перед установкой"},
  };
  for (const auto& [what, press, want] : presses) {
    setStatus("Готово");
    press();
    runTasks();
    EXPECT_EQ(currentStatus(), want) << what;
    EXPECT_EQ(gameWriter(), std::nullopt) << what;
    EXPECT_FALSE(installBtnDisabled) << what;
  }
  Error link = play("127.0.0.1:27015");
  EXPECT_EQ(link.text(), "CS 1.6 уже запущена");
  setStatus("Готово");
  EXPECT_TRUE(showStartRefusal(link));
  EXPECT_EQ(currentStatus(), "CS 1.6 уже запущена");
  EXPECT_FALSE(showStartRefusal(Error::of("в папке нет hl.exe и cstrike")));
  EXPECT_EQ(gameRecords(game).size(), 1u);

  // The game has ended: the folder can be claimed again, and the next connect starts.
  ASSERT_TRUE(removeFile(joinClean(game, "hold")));
  ASSERT_TRUE(waitGamesEnded(30s));
  {
    auto held = claimGameWrite(GameWriter::pack);
    EXPECT_TRUE(held);
  }
  connectCommand();
  runTasks();
  EXPECT_EQ(currentStatus(), "CS запущена → 127.0.0.1:27015");
  EXPECT_EQ(waitGameRecords(game, 2).size(), 2u);
}

// A server whose information reply says it wants a password: the dialog asks, the game gets
// "+password" with the text as one argument, Cancel starts nothing, the log never sees it.
TEST_F(GameCommands, LockedServerAsksForThePassword) {
  SimServer locked;
  locked.password = true;
  const std::string lockedAddr = simStart(locked);
  const std::string openAddr = simStart(SimServer{});
  ASSERT_FALSE(lockedAddr.empty());
  ASSERT_FALSE(openAddr.empty());

  std::vector<std::string> prompts;
  std::optional<std::string> answer;
  connectDialogs().password = [&](const std::string& title, const std::string& prompt) {
    prompts.push_back(title + " | " + prompt);
    return answer;
  };
  struct Case {
    std::string addr;
    std::optional<std::string> answer;
    std::string status;  // the status line at the end
    List tail;           // the game's arguments from "+password" or "+connect"; empty: none
    bool asked;
  };
  const std::string tricky = "мой пароль \"x\" ; quit +exec y\\";
  const std::vector<Case> cases = {
      {lockedAddr, "sесrеt", "CS запущена → " + lockedAddr,
       {"+password", "sесrеt", "+connect", lockedAddr}, true},
      {lockedAddr, tricky, "CS запущена → " + lockedAddr,
       {"+password", tricky, "+connect", lockedAddr}, true},
      {lockedAddr, std::nullopt, "Подключение отменено", {}, true},
      {lockedAddr, "zq7\n+quit", "Ошибка: пароль содержит недопустимые символы", {}, true},
      {lockedAddr, "", "CS запущена → " + lockedAddr, {"+connect", lockedAddr}, true},
      {openAddr, "never", "CS запущена → " + openAddr, {"+connect", openAddr}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A game folder of its own per case: its records are this case's alone.
    const std::string game = makeGame("CS " + std::to_string(++n));
    state.CsPath = game;
    view.setText(Editor::folder, game);
    Json doc = Json::object();
    doc["servers"] = Json::array({Json{{"ip", c.addr}}});
    publishCfg(doc);
    prompts.clear();
    answer = c.answer;
    connectCommand();
    runTasks();
    EXPECT_EQ(currentStatus(), c.status) << c.status;
    EXPECT_EQ(prompts.size(), c.asked ? 1u : 0u) << c.status;
    if (c.asked && !prompts.empty()) {
      EXPECT_EQ(prompts[0], "Вход по паролю | Сервер " + c.addr +
                                " закрыт паролем. Введите пароль:");
    }
    ASSERT_TRUE(waitGamesEnded(30s));
    auto records = gameRecords(game);
    ASSERT_EQ(records.size(), c.tail.empty() ? 0u : 1u) << c.status;
    if (c.tail.empty()) continue;
    const GameRecord& r = records[0];
    ASSERT_GE(r.args.size(), c.tail.size());
    EXPECT_EQ(List(r.args.end() - static_cast<long>(c.tail.size()), r.args.end()), c.tail)
        << r.cmdline;
    EXPECT_EQ(std::count(r.args.begin(), r.args.end(), "+password"),
              c.tail.front() == "+password" ? 1 : 0);
    if (nativeStyle() == PathStyle::windows) {
      EXPECT_EQ(r.crt, r.args) << r.cmdline;
    }
  }
  const std::string log = readTestFile(joinClean(exeDir, "launcher.log"));
  EXPECT_NE(log.find("Игра запущена: сервер " + lockedAddr + ", без ника, с паролем"),
            std::string::npos)
      << log;
  for (const char* piece : {"sесrеt", "мой пароль", "zq7", "+exec y"}) {
    EXPECT_EQ(log.find(piece), std::string::npos) << piece << "\n" << log;
  }
}

// Settings typed on the settings page and not saved: the connect asks whether to save them.
TEST_F(GameCommands, UnsavedSettingsAreOfferedForSaving) {
  publishCfg(*parseJson(R"({"servers":[{"ip":"127.0.0.1:27015"}]})"));
  std::vector<std::string> questions;
  tk::Reply reply = tk::Reply::no;
  connectDialogs().question = [&](const std::string& q) {
    questions.push_back(q);
    return reply;
  };
  struct Case {
    const char* name;
    std::string nickEdit, paramsEdit;
    tk::Reply reply;
    bool asked;
    const char* savedNick;  // the profile's nickname afterwards
    List played;            // from "+name" on; empty: nothing started
  };
  const std::vector<Case> cases = {
      {"same as saved", "Старый", "-w 800", tk::Reply::cancel, false, "Старый",
       {"+name", "Старый", "-w", "800", "+connect", "127.0.0.1:27015"}},
      {"white space only differs", "  Старый ", "-w 800\t", tk::Reply::cancel, false, "Старый",
       {"+name", "Старый", "-w", "800", "+connect", "127.0.0.1:27015"}},
      {"yes saves, then connects", "Новый", "-w 800", tk::Reply::yes, true, "Новый",
       {"+name", "Новый", "-w", "800", "+connect", "127.0.0.1:27015"}},
      {"no connects with the saved", "Новый", "-w 1024", tk::Reply::no, true, "Старый",
       {"+name", "Старый", "-w", "800", "+connect", "127.0.0.1:27015"}},
      {"cancel connects to nothing", "Новый", "-w 800", tk::Reply::cancel, true, "Старый", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string game = makeGame("CS " + std::to_string(++n));
    ASSERT_FALSE(changeState([&](State& s) {
      s.CsPath = game;
      s.Nick = "Старый";
      s.Params = "-w 800";
    }).failed());
    view.setText(Editor::folder, game);
    view.setText(Editor::nick, c.nickEdit);
    view.setText(Editor::params, c.paramsEdit);
    questions.clear();
    reply = c.reply;
    setStatus("Готово");
    connectCommand();
    runTasks();
    EXPECT_EQ(questions, c.asked ? List{"Сохранить изменённые настройки перед подключением?"}
                                 : List{})
        << c.name;
    EXPECT_EQ(state.Nick, c.savedNick) << c.name;
    State onDisk;
    decodeState(readTestFile(statePath), onDisk);
    EXPECT_EQ(onDisk.Nick, c.savedNick) << c.name;
    EXPECT_EQ(currentStatus(),
              c.played.empty() ? "Готово" : "CS запущена → 127.0.0.1:27015")
        << c.name;
    ASSERT_TRUE(waitGamesEnded(30s));
    auto records = gameRecords(game);
    ASSERT_EQ(records.size(), c.played.empty() ? 0u : 1u) << c.name;
    if (c.played.empty()) continue;
    const List& args = records[0].args;
    ASSERT_EQ(args.size(), 6 + c.played.size()) << c.name;  // the six fixed ones first
    EXPECT_EQ(List(args.begin() + 6, args.end()), c.played) << c.name;
  }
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
  view.setText(Editor::folder, "было");

  answer = std::nullopt;  // cancelled or failed: nothing at all
  browseCommand();
  EXPECT_EQ(currentStatus(), "Готово");
  EXPECT_EQ(state.CsPath, "");

  answer = dir.path();
  browseCommand();
  EXPECT_EQ(currentStatus(), "В выбранной папке нет hl.exe/cstrike");
  EXPECT_EQ(state.CsPath, "");
  EXPECT_EQ(view.text(Editor::folder), "было");

  answer = messy;
  browseCommand();
  EXPECT_EQ(currentStatus(), "Папка игры сохранена");
  EXPECT_EQ(state.CsPath, game);  // cleaned
  EXPECT_EQ(view.text(Editor::folder), game);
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
  view.setText(Editor::folder, "было");

  findCommandWith(world);
  // The search runs on a task; its result reaches the window only through the UI queue.
  EXPECT_EQ(currentStatus(), "Ищу CS 1.6 на дисках…");
  runTasks();
  EXPECT_EQ(currentStatus(), "Найдено: " + first + " (всего 2)");
  EXPECT_EQ(state.CsPath, first);
  EXPECT_EQ(view.text(Editor::folder), first);
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  EXPECT_EQ(onDisk.CsPath, first);

  findCommandWith(SearchWorld{{joinClean(dir.path(), "empty drive")}, {}});
  runTasks();
  EXPECT_EQ(currentStatus(), "Автоматически не нашёл — выберите папку вручную");
  EXPECT_EQ(state.CsPath, first);
  EXPECT_EQ(view.text(Editor::folder), first);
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
