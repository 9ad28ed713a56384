// A cs16:// link from the command line to the started game: the start-up task's auto-connect
// with the real play() and the fake game, against the local web service.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "config/config.h"
#include "game/folder.h"
#include "game/launch.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/sandbox.h"
#include "support/test_web.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using namespace std::chrono_literals;
using List = std::vector<std::string>;

// Each test gives a command line to start(), which keeps what linkArg() finds in it, runs
// startupTask() as a task and drains the view until no task is left. The world it runs in has a
// real HTTP client, the real play() and a sleep that returns at once. Results are read from the
// records of the fake game and from the status text.
class Link : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    world.client = &client;
    world.sleep = [](std::chrono::milliseconds) {};
    world.play = play;
    game = joinClean(dir.path(), "Counter Strike 1.6");
    installFakeGame(game);
    state.CsPath = game;
    std::string ns = webNamespace();
    webPutFile(ns + "/launcher/launcher.json", R"({"servers":[{"ip":"127.0.0.1:27015"}]})");
    // Must be written before applyLocalOverride(); it points api_base at this test's own
    // namespace, where launcher.json was just put.
    writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
    applyLocalOverride();
  }
  void TearDown() override {
    EXPECT_TRUE(waitGamesEnded(30s));
    SpineTest::TearDown();
  }
  void start(const List& args) {
    autoConnect = linkArg(args);
    startTask([this] { startupTask(world); });
    while (!waitTasksIdle(10ms)) view.drain();
    // A task may still post to the view after the loop's last drain and before it counts as idle.
    view.drain();
  }

  HttpClient client{HttpOptions{std::chrono::milliseconds(3000), 10}};
  StartupWorld world;
  std::string game;
};

TEST_F(Link, ABrowsersLinkConnectsWithoutItsSlash) {
  start({"zentar.exe", "cs16://127.0.0.1:27015/"});
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_GE(records[0].args.size(), 2u);
  EXPECT_EQ(records[0].args.back(), "127.0.0.1:27015");
  EXPECT_EQ(records[0].args[records[0].args.size() - 2], "+connect");
  // The status keeps the slash of the link, while the argument the game received has lost it.
  EXPECT_EQ(currentStatus(), "Автоподключение → 127.0.0.1:27015/");
}

TEST_F(Link, LinksThatStartNoGame) {
  const std::vector<List> cases = {
      {"zentar.exe", "cs16://1.2.3.4:27015 +exec autoexec.cfg"},  // console commands
      {"zentar.exe", "cs16://1.2.3.4:27015%20+quit"},
      {"zentar.exe", "CS16://127.0.0.1:27015"},  // the prefix in capitals is no link
      {"zentar.exe", "cs16://"},
  };
  for (const auto& args : cases) {
    // Set again for each case, so a text left by an earlier one cannot hide a change.
    setStatus("Готово");
    start(args);
    EXPECT_EQ(currentStatus(), "Готово") << args[1];  // an auto-connect failure is not shown
  }
  EXPECT_EQ(gamesRunning(), 0);
  EXPECT_TRUE(gameRecords(game).empty());
}

}  // namespace
}  // namespace zentar
