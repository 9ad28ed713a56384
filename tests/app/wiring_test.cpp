// The launcher put together: configuration from the web service, the first status refresh
// against a simulated game server, the link's auto-connect into the fake game, and the refresh
// command, all through the world the program uses.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/startup.h"
#include "config/config.h"
#include "config/friends.h"
#include "game/folder.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "support/shown_rows.h"
#include "support/test_web.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/paint_world.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using namespace std::chrono_literals;

class Wiring : public SpineTest {
 protected:
  void TearDown() override {
    EXPECT_TRUE(waitGamesEnded(30s));
    SpineTest::TearDown();
  }
  std::optional<ServerStatus> statusOf(const std::string& address) {
    std::lock_guard lock(mu);
    auto it = statuses.find(address);
    if (it == statuses.end()) return std::nullopt;
    return it->second;
  }
};

TEST_F(Wiring, StartRefreshesConnectsAndRefreshesAgainOnDemand) {
  SimServer sim;
  sim.players = 7;
  sim.max = 20;
  sim.challenge = true;
  std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());

  std::string game = joinClean(dir.path(), "CS 1.6");
  installFakeGame(game);
  state.CsPath = game;
  state.Nick = "Игрок";
  std::string ns = webNamespace();
  webPutFile(ns + "/launcher/launcher.json",
             "{\"servers\":[{\"name\":\"Паблик\",\"ip\":\"" + address + "\",\"main\":true}]}");
  writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
  applyLocalOverride();
  autoConnect = address + "/";

  StartupWorld world = launcherStartupWorld();
  world.sleep = [](std::chrono::milliseconds) {};  // the 1.2 s wait is not under test
  startTask([&world] { startupTask(world); });
  while (!waitTasksIdle(10ms)) view.drain();
  view.drain();

  auto st = statusOf(address);
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(st->online);
  EXPECT_EQ(st->players, 7);
  EXPECT_EQ(st->max, 20);
  EXPECT_GE(view.changes(part::servers), 1);
  EXPECT_EQ(currentStatus(), "Автоподключение → " + address + "/");
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, gameArgs("Игрок", "", address));

  // The refresh command asks again and sees the server's new state.
  sim.players = 12;
  simSet(address, sim);
  refreshCommand();
  EXPECT_TRUE(waitTasksIdle(30s));
  st = statusOf(address);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->players, 12);
}

// Started while the service fails: the friends page shows the profile's friends at once; the
// status loop's passes try the configuration again, and once the service answers everything fills
// as at a start that had it (packs, news, friends, the servers' state), after which no pass
// fetches it any more.
TEST_F(Wiring, OfflineStartShowsFriendsAndComesOnlineWhenTheServiceIsBack) {
  SimServer sim;
  sim.players = 3;
  sim.max = 10;
  std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());
  const std::string ns = webNamespace();
  const std::string cfgPath = ns + "/launcher/launcher.json";
  webPutRule(cfgPath, R"({"status":502,"body":"<html><body>Bad Gateway</body></html>"})");
  writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
  writeTestFile(statePath, R"({"friends":["Вася","Петя"]})");
  startSpine({"zentar.exe"}, /*exeDirKnown=*/true);
  EXPECT_EQ(friendLines(), (std::vector<std::string>{"Вася", "Петя"}));
  Painted friends = paintWith(friendsPaint, 600, 170);
  ASSERT_EQ(friends.texts().size(), 2u);
  EXPECT_EQ(friends.texts()[0].str, "Вася") << "the friends, not the empty list's text";

  StartupWorld world = launcherStartupWorld();
  startTask([&world] { startupTask(world); });
  while (!waitTasksIdle(10ms)) view.drain();
  view.drain();
  EXPECT_EQ(currentStatus(), "Нет связи с сервером — оффлайн-режим");
  EXPECT_TRUE(packLines().empty());

  // Two passes of the status loop: the first finds the service still failing, the pause after
  // it brings the service back, the second comes online; the next pause ends the loop.
  const std::string doc = R"({"servers":[{"name":"Паблик","ip":")" + address +
                          R"(","main":true}],"skins":[{"id":"p","name":"Пак","desc":"Описание"}],
                              "news":[{"date":"16.12","title":"Открытие","text":"Добро пожаловать"}]})";
  int pauses = 0;
  std::stop_source stop;
  statusesLoop(stop.get_token(), {}, [&](std::chrono::milliseconds, std::stop_token) {
    if (++pauses == 1) {
      EXPECT_EQ(currentStatus(), "Нет связи с сервером — оффлайн-режим");
      EXPECT_FALSE(statusOf(address).has_value());
      Json rule = {{"body", doc}};
      webPutRule(cfgPath, rule.dump());
    } else {
      stop.request_stop();
    }
  });
  while (!waitTasksIdle(10ms)) view.drain();
  view.drain();
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(currentStatus(), "Связь с сервером восстановлена");
  ASSERT_NE(cfg(), nullptr);
  EXPECT_EQ(packLines(), (std::vector<std::string>{"Пак"}));
  EXPECT_EQ(view.text(Editor::packDesc), "Описание");
  EXPECT_EQ(view.text(Editor::news), "[16.12] Открытие\nДобро пожаловать\n\n");
  EXPECT_EQ(friendLines(), (std::vector<std::string>{"Вася", "Петя"}));
  auto st = statusOf(address);
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(st->online);
  EXPECT_EQ(st->players, 3);
  EXPECT_GE(view.changes(part::servers), 1);

  // Online: the start-up's fetch and the two passes' tries, and no more.
  const std::size_t fetched = webRequests(cfgPath).size();
  EXPECT_EQ(fetched, 3u);
  refreshStatuses();
  refreshCommand();
  EXPECT_TRUE(waitTasksIdle(30s));
  EXPECT_EQ(webRequests(cfgPath).size(), fetched);
}

}  // namespace
}  // namespace zentar
