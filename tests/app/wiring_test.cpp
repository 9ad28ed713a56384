// The launcher put together: configuration from the web service, the first status refresh
// against a simulated game server, the link's auto-connect into the fake game, and the refresh
// command, all through the world the program uses.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/startup.h"
#include "app/values/paths.h"
#include "app/values/state.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "config/config.h"
#include "game/folder.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "support/test_web.h"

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
  EXPECT_GE(view.repaints(Widget::serverList), 1);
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

}  // namespace
}  // namespace zentar
