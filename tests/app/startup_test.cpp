/*
 * Tests the launcher's start-up and its profile and refresh commands in a sandbox folder. linkArg
 * and startSpine are given argument lists and files, while startupTask runs against a StartupWorld
 * whose hooks count refreshes, add up waits and record connections without doing them. A start-up
 * test first puts launcher.cfg in place, then calls applyLocalOverride and only then runStartup.
 * Outcomes are read from the status line, the view, the friends list and the log.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/commands.h"
#include "config/config.h"
#include "config/friends.h"
#include "platform/file.h"
#include "support/sandbox.h"
#include "support/shown_rows.h"
#include "support/test_web.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;

// The first element is the program's own name, so the link is looked for in the second only. The
// prefix is matched with its case, and what follows is returned untouched: a trailing slash,
// spaces and "%20" are neither trimmed nor decoded. An empty list is allowed.
TEST(LinkArgument, OnlyTheFirstArgumentWithTheExactPrefix) {
  struct Case {
    List args;
    std::string want;
  };
  std::vector<Case> cases = {
      {{"zentar.exe"}, ""},
      {{}, ""},
      {{"zentar.exe", "cs16://1.2.3.4:27015"}, "1.2.3.4:27015"},
      {{"zentar.exe", "cs16://1.2.3.4:27015/"}, "1.2.3.4:27015/"},
      {{"zentar.exe", "cs16://"}, ""},
      {{"zentar.exe", "CS16://1.2.3.4:27015"}, ""},
      {{"zentar.exe", "1.2.3.4:27015"}, ""},
      {{"zentar.exe", "-x", "cs16://1.2.3.4:27015"}, ""},
      {{"zentar.exe", "cs16:// spaced %20 "}, " spaced %20 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(linkArg(c.args), c.want) << ::testing::PrintToString(c.args);
}

class Startup : public SpineTest {
 protected:
  // The hooks act on the fixture's own members. playResult is read when the connection is made, so
  // a test may set it at any point before the run.
  void SetUp() override {
    SpineTest::SetUp();
    world.client = &fast;
    // Nothing really waits; the milliseconds asked for are added up for the test to check.
    world.sleep = [this](std::chrono::milliseconds d) { slept += d.count(); };
    world.refreshStatuses = [this] { refreshes++; };
    world.play = [this](const std::string& addr) {
      played.push_back(addr);
      return playResult;
    };
  }
  // Puts the document and a launcher.cfg pointing at it in place. The tests call
  // applyLocalOverride afterwards, before the start-up runs.
  void serve(const std::string& doc) {
    ns = webNamespace();
    webPutFile(ns + "/launcher/launcher.json", doc);
    writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
  }
  // Runs the start-up task on its own thread and the UI queue here until both are done.
  void runStartup() {
    // The task's window updates go through the view's queue, which is emptied on this thread.
    // Waiting in steps of 10 ms leaves room to drain between them; one long wait would leave the
    // queue standing.
    startTask([this] { startupTask(world); });
    while (!waitTasksIdle(std::chrono::milliseconds(10))) view.drain();
    // Takes what the task queued after the loop's last drain.
    view.drain();
  }

  HttpClient fast{HttpOptions{std::chrono::milliseconds(3000), 10}};
  StartupWorld world;
  std::string ns;
  // Changed on the task's thread and read on the test's, hence atomic.
  std::atomic<int> refreshes{0};
  std::atomic<long long> slept{0};
  List played;
  Error playResult;
};

TEST_F(Startup, SpineReadsProfileLinkAndOverride) {
  writeTestFile(statePath, R"({"nick":"Игрок"})");
  writeTestFile(dir.file("launcher.cfg"), R"({"api_base":"http://127.0.0.1:5//"})");
  startSpine({"zentar.exe", "cs16://10.0.0.1:27015"}, /*exeDirKnown=*/true);
  EXPECT_EQ(state.Nick, "Игрок");
  EXPECT_EQ(autoConnect, "10.0.0.1:27015");
  // Both trailing slashes are dropped from the address, so a path beginning with "/" can be
  // appended.
  EXPECT_EQ(apiBase(), "http://127.0.0.1:5");
  std::string log = readTestFile(dir.file("launcher.log"));
  EXPECT_NE(log.find(std::string(" start v") + kVersion + " args=[zentar.exe cs16://10.0.0.1:27015]\n"),
            std::string::npos)
      << log;
}

TEST_F(Startup, SpineSaysWhenTheProgramFolderCannotBeWritten) {
  const std::string readOnly =
      "Папка лаунчера недоступна для записи — профиль не сохранится. Распакуйте лаунчер в папку, "
      "куда можно писать (например, в Документы).";
  // A folder below a file stands for one the player may not write (Program Files): nothing can
  // be made there, even by an administrator.
  writeTestFile(dir.file("файл"), "x");
  struct Case {
    std::string exeDir, status;
  };
  const std::vector<Case> cases = {
      {dir.path(), "Готово"},
      {joinPath(dir.file("файл"), "Лаунчер"), readOnly},
  };
  for (const auto& [folder, status] : cases) {
    // Set anew for each folder: a start that finds nothing wrong leaves the line as it was, which
    // is what the first case expects.
    setStatus("Готово");
    exeDir = folder;
    startSpine({"zentar.exe"}, /*exeDirKnown=*/true);
    EXPECT_EQ(currentStatus(), status) << folder;
  }
  // The last case left exeDir below a plain file, so both paths are put back into the sandbox.
  exeDir = dir.path();
  statePath = joinPath(exeDir, "launcher_state.json");
}

TEST_F(Startup, OfflineWhenTheServiceIsUnreachable) {
  // A lone slash names no host, so the fetch has nowhere to go and the start is offline.
  writeTestFile(dir.file("launcher.cfg"), R"({"api_base":"/"})");
  state.Friends = List{"A"};
  // A link is given to show that it is left unused offline.
  autoConnect = "1.2.3.4:27015";
  applyLocalOverride();
  runStartup();
  EXPECT_EQ(currentStatus(), "Нет связи с сервером — оффлайн-режим");
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(friendLines().empty());  // lists stay empty offline
  EXPECT_EQ(view.text(Editor::news), "");
  // The player's log says why, which the status line leaves out.
  const std::string log = readTestFile(dir.file("launcher.log"));
  const std::string line = " Строка состояния: Нет связи с сервером — оффлайн-режим (";
  const std::size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  // The search begins one character after the first one inside the bracket, so an empty "()" is
  // not accepted as a reason.
  EXPECT_NE(log.find(")\n", at + line.size() + 1), std::string::npos) << log;
}

TEST_F(Startup, OnlineFillsListsRefreshesAndConnects) {
  serve(R"({"servers":[{"name":"Паблик","ip":"127.0.0.1:27015","main":true}],
            "news":[{"date":"16.12","title":"Открытие","text":"Добро пожаловать"}]})");
  state.Friends = List{"Vasya"};
  autoConnect = "127.0.0.1:27015";
  std::vector<std::string> order;
  // The hook records the news text as it stands when the description is shown; had the news been
  // built later, the entry would be just "desc:".
  world.skinShowDesc = [&] { order.push_back("desc:" + view.text(Editor::news)); };
  applyLocalOverride();
  runStartup();
  ASSERT_NE(cfg(), nullptr);
  EXPECT_EQ(jsonText(&(*cfg())["servers"][0], "name"), "Паблик");
  EXPECT_EQ(friendLines(), List{"Vasya"});
  EXPECT_EQ(view.text(Editor::news), "[16.12] Открытие\nДобро пожаловать\n\n");
  // The description after the news; the lists are told their data came.
  EXPECT_EQ(order, (List{"desc:[16.12] Открытие\nДобро пожаловать\n\n"}));
  // Only a lower bound, as a list may be told of a change more than once.
  EXPECT_GE(view.changes(part::servers), 1);
  EXPECT_GE(view.changes(part::packs), 1);
  EXPECT_EQ(refreshes, 1);
  // The single wait comes with the link, before connecting; a start without one does not wait at
  // all.
  EXPECT_EQ(slept, 1200);
  EXPECT_EQ(played, List{"127.0.0.1:27015"});
  EXPECT_EQ(currentStatus(), "Автоподключение → 127.0.0.1:27015");
}

TEST_F(Startup, FailedOrMissingLinkConnectsSilently) {
  serve(R"({"servers":[]})");
  applyLocalOverride();
  runStartup();  // no link: no wait, no game
  EXPECT_TRUE(played.empty());
  EXPECT_EQ(slept, 0);
  EXPECT_EQ(currentStatus(), "Готово");

  // The malformed address reaches play as it is, and the refusal comes back as play's result. One
  // recorded call shows that the attempt was made and not repeated.
  autoConnect = "1.2.3.4:27015 +exec x";
  playResult = Error::of("неверный адрес сервера");
  runStartup();
  EXPECT_EQ(played.size(), 1u);
  EXPECT_EQ(currentStatus(), "Готово");  // a failed auto-connect is not reported
}

// The text "null" is valid JSON, so this differs from a failed fetch: no offline line appears and
// the statuses are still refreshed once.
TEST_F(Startup, NullDocumentCountsAsFetched) {
  serve("null");
  applyLocalOverride();
  runStartup();
  EXPECT_EQ(currentStatus(), "Готово");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(view.text(Editor::news), "");
}

TEST_F(Startup, ANewerLauncherVersionIsToldAfterStartUp) {
  struct Case {
    std::string launcher;  // the document's "launcher" object
    std::string status;
  };
  // Versions around this build's own, so that a new version number changes nothing here.
  const std::string own = kVersion;
  const std::size_t dot = own.rfind('.');
  // Raises the number after the last dot by one, so "1.4.9" would become "1.4.10". That part of
  // kVersion has to start with a digit, or stoi throws.
  const std::string newer = own.substr(0, dot + 1) + std::to_string(std::stoi(own.substr(dot + 1)) + 1);
  // Only a higher version given as text is announced. An equal or older one, a number such as 150
  // and a missing version all leave the line alone.
  const Case cases[] = {
      {R"({"url":"/launcher/zentar.exe","version":")" + newer + R"("})",
       "Доступна новая версия лаунчера " + newer + " — нажмите «ОБНОВИТЬ ЛАУНЧЕР» на вкладке «СКИНЫ»"},
      {R"({"url":"/launcher/zentar.exe","version":")" + own + R"("})", "Готово"},
      {R"({"url":"/launcher/zentar.exe","version":"0.9.9"})", "Готово"},
      {R"({"url":"/launcher/zentar.exe","version":150})", "Готово"},
      {R"({"url":"/launcher/zentar.exe"})", "Готово"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher);
    // Clears the announcement an earlier case may have left, which would otherwise pass for this
    // one's.
    setStatus("Готово");
    serve(std::string(R"({"servers":[],"launcher":)") + c.launcher + "}");
    applyLocalOverride();
    runStartup();
    EXPECT_EQ(currentStatus(), c.status);
  }
}

class Commands : public SpineTest {};

TEST_F(Commands, SaveProfileTrimsButLeavesTheEditors) {
  view.setText(Editor::folder, "  C:\\Games\\CS 1.6 \t");
  view.setText(Editor::nick, "");
  // The no-break space in front is trimmed like an ordinary one, while the space inside the
  // parameters stays.
  view.setText(Editor::params, "\u00a0-freq 144 ");
  saveProfileCommand();
  EXPECT_EQ(state.CsPath, "C:\\Games\\CS 1.6");
  EXPECT_EQ(state.Nick, "");
  EXPECT_EQ(state.Params, "-freq 144");
  EXPECT_EQ(view.text(Editor::folder), "  C:\\Games\\CS 1.6 \t");
  EXPECT_EQ(currentStatus(), "Профиль сохранён");
  // Decoding the file into a fresh State shows that the trimmed value reached the disk and not
  // just the memory.
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  EXPECT_EQ(onDisk.CsPath, "C:\\Games\\CS 1.6");
}

TEST_F(Commands, SaveFailureShowsNothing) {
  // The folder does not exist, so the write fails. The profile in memory still takes the new nick,
  // and the status line gets neither the success message nor an error.
  statePath = dir.file("missing") + "/launcher_state.json";
  view.setText(Editor::nick, "x");
  saveProfileCommand();
  EXPECT_EQ(state.Nick, "x");
  EXPECT_EQ(currentStatus(), "Готово");
}

// Two clicks in a row give two runs: the second is not dropped because the first may still be
// going.
TEST_F(Commands, EveryRefreshClickStartsAnotherRefresh) {
  std::atomic<int> runs{0};
  refreshCommandWith([&] { runs++; });
  refreshCommandWith([&] { runs++; });
  // The tasks hold a reference to the local counter, so they have to finish before it is read and
  // goes out of scope.
  EXPECT_TRUE(waitTasksIdle(std::chrono::seconds(10)));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(currentStatus(), "Готово");
}

}  // namespace
}  // namespace zentar
