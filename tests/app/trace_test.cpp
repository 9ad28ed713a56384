/*
 * Checks the trace log by calling tracef or the launcher's commands and then reading launcher.log
 * back from disk. The first tests fix the line format, the escaping of control characters, the
 * fallback folder and writing from several threads. The PlayerLog tests run commands against a
 * local web service and a fake game: each command is followed by draining its background tasks and
 * waiting for the game to end, and then the log is examined. State carries over from one command
 * to the next within a test, including the selected rows, the profile, the published document and
 * the read position in the log.
 */
#include "values/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "app/game_commands.h"
#include "app/install_commands.h"
#include "app/self_update_command.h"
#include "game/launch.h"
#include "install/install_world.h"
#include "install/self_update.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "support/fake_game.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/zip_writer.h"
#include "values/paths.h"
#include "values/selection.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::SpineTest;
using testing::TempDir;
using namespace std::chrono_literals;

// The arguments are day, month, hour, minute and second. The result with its closing space is 15
// characters long, the length that later tests cut off to reach the message.
TEST(TracePrefix, TwoDigitFields) {
  EXPECT_EQ(tracePrefix(5, 3, 7, 8, 9), "05.03 07:08:09 ");
  EXPECT_EQ(tracePrefix(31, 12, 23, 59, 0), "31.12 23:59:00 ");
}

// Points the user cache folder at `dir` (or removes it) for one test.
class CacheDirOverride {
 public:
  // The old values are read in the initializer list, before the body changes anything, so the
  // destructor can put them back.
  explicit CacheDirOverride(const std::optional<std::string>& dir)
      : xdg_(getEnv("XDG_CACHE_HOME")), home_(getEnv("HOME")), local_(getEnv("LocalAppData")) {
    setEnv("XDG_CACHE_HOME", dir);
    setEnv("LocalAppData", dir);
    // By the XDG convention a missing XDG_CACHE_HOME means $HOME/.cache, so HOME has to go too
    // before there is truly no cache folder.
    if (!dir) setEnv("HOME", std::nullopt);
  }
  // Variables outlive the test within the process, so all three are put back, including HOME,
  // which the constructor changes only when no folder is given.
  ~CacheDirOverride() {
    setEnv("XDG_CACHE_HOME", xdg_);
    setEnv("HOME", home_);
    setEnv("LocalAppData", local_);
  }

 private:
  std::optional<std::string> xdg_, home_, local_;
};

class Trace : public SpineTest {};

TEST_F(Trace, LinesGoBesideTheExecutable) {
  tracef("start v%v args=%v", "1.4.0", std::vector<std::string>{"zentar.exe", "cs16://x"});
  tracef("run");
  std::string log = readTestFile(dir.file("launcher.log"));
  // The raw string contains real line breaks, and regex_match must cover the whole file: two lines
  // in this order, each ended by a newline, and nothing else.
  std::regex line(R"(\d\d\.\d\d \d\d:\d\d:\d\d start v1\.4\.0 args=\[zentar\.exe cs16://x\]
\d\d\.\d\d \d\d:\d\d:\d\d run
)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(Trace, ControlCharactersInValuesNeverMakeAnotherLine) {
  struct Case {
    const char* name;
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a forged line", "cs16://x\n16.12 00:00:00 start v9.9.9 args=[forged]",
       "cs16://x\\n16.12 00:00:00 start v9.9.9 args=[forged]"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"escape sequence", "\x1b]0;title\x07\x1b[31mred", "\\x1b]0;title\\x07\\x1b[31mred"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"Cyrillic and backslashes stay", "C:\\Игры\\CS", "C:\\Игры\\CS"},
  };
  for (const auto& [name, value, written] : cases) {
    // The file is emptied for each case, so the count below sees one call's output.
    testing::writeTestFile(dir.file("launcher.log"), "");
    traceReset();
    tracef("start v%v args=%v", "1.4.0", std::vector<std::string>{"zentar.exe", value});
    const std::string log = readTestFile(dir.file("launcher.log"));
    // The single newline allowed is the one that ends the line; an unescaped one from the value
    // would make two.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << name << ": " << log;
    EXPECT_EQ(log.substr(15), "start v1.4.0 args=[zentar.exe " + written + "]\n") << name;
  }
}

TEST_F(Trace, AppendsToAnExistingLog) {
  testing::writeTestFile(dir.file("launcher.log"), "earlier\n");
  tracef("UI created");
  std::string log = readTestFile(dir.file("launcher.log"));
  // rfind with position 0 can match only at the very start, so this shows that the old content was
  // neither overwritten nor moved.
  EXPECT_EQ(log.rfind("earlier\n", 0), 0u);
  EXPECT_NE(log.find(" UI created\n"), std::string::npos);
}

TEST_F(Trace, FallsBackToCacheFolderAndRetriesEveryLine) {
  TempDir cache;
  exeDir = dir.file("missing-folder");  // not writable: it does not exist
  {
    // The inner block ends before `over` is built, so `over` saves the original variables and not
    // the removed ones.
    CacheDirOverride none(std::nullopt);
    tracef("dropped");  // nowhere to write: dropped without a fault
  }
  // There is no traceReset between the two calls: the failure to write "dropped" must not stop the
  // next line from looking for a folder again.
  CacheDirOverride over(cache.path());
  tracef("shown");
  // The test creates only the cache folder itself; the ZENTAR folder inside it has to come from
  // the trace code.
  std::string fallback = joinPath(joinPath(cache.path(), "ZENTAR"), "launcher.log");
  std::string log = readTestFile(fallback);
  EXPECT_NE(log.find(" shown\n"), std::string::npos) << fallback;
  EXPECT_EQ(log.find("dropped"), std::string::npos);
}

TEST_F(Trace, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8, kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) tracef("поток %v строка %v конец", t, i);
    });
  }
  // Joining first means that every line has been handed to tracef before the file is read.
  for (auto& th : threads) th.join();
  const std::string log = readTestFile(dir.file("launcher.log"));
  // Thread numbers run from 0 to 7, so one digit is enough; line numbers reach 49 and need \d+.
  // Raising kThreads above 10 would break this pattern.
  const std::regex line(R"(\d\d\.\d\d \d\d:\d\d:\d\d поток \d строка \d+ конец)");
  int count = 0;
  std::size_t at = 0;
  // `at` is the start of the next unread line. Each turn takes the text up to the newline and
  // steps over it.
  for (std::size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1, ++count)
    EXPECT_TRUE(std::regex_match(log.substr(at, nl - at), line)) << log.substr(at, nl - at);
  // Equality means that the file ends with a newline and has no unfinished tail.
  EXPECT_EQ(at, log.size());
  // 8 threads with 50 lines each make 400; a lost line lowers the count.
  EXPECT_EQ(count, kThreads * kLines);
}

// The log a player sends for help, written by the real commands against the local web service
// and the fake game: what each command's outcome adds to it.
class PlayerLog : public testing::InstallWorld {
 protected:
  void SetUp() override {
    InstallWorld::SetUp();
    testing::installFakeGame(game);
    ASSERT_FALSE(changeState([](State& s) {
      // The spaces around the nickname are deliberate: the log is expected to show «Игрок» without
      // them.
      s.Nick = " Игрок ";
      s.Params = kParams;
    }).failed());
    serve("/packs/p.zip", testing::makeZip({{.name = "p.txt", .data = "пак"}}));
    serve("/files/zentar.exe", testing::signedPayload());
    serve("/files/zentar.exe.sig", readTestFile(testing::sigFixture("payload.sig")));
    publish({{"url", "/client/c.zip"}, {"version", "3.0"}});
    serve("/client/c.zip", testing::makeZip({{.name = "c.txt", .data = "клиент"}}));
    update = defaultSelfUpdateWorld();
    update.publicKey = readTestFile(testing::sigFixture("test_key.hex"));
    update.self = dir.file("zentar.exe");
    update.tempDir = tmp;
    update.startScript = [](const std::string&) { return Error(); };
    testing::writeTestFile(*update.self, "old launcher");
    selMod = 0;
    selServer = 0;
  }
  void TearDown() override {
    // A game may still be running when a test ends, so it is waited for before the base class
    // takes the world down.
    EXPECT_TRUE(waitGamesEnded(30s));
    InstallWorld::TearDown();
    selMod = 0;
    selServer = 0;
  }
  // The one document of this world, with `client` as its client section.
  void publish(const nlohmann::json& client) {
    // The extra braces around the server make a one-element array of objects. The second pack's
    // address is listed but SetUp serves nothing there, which gives the 404 in the failing pack
    // case.
    const nlohmann::json doc = {{"servers", {{{"name", "Паблик"}, {"ip", "127.0.0.1:27016"}}}},
                                {"skins",
                                 {{{"id", "наш-пак"}, {"url", "/packs/p.zip"}},
                                  {{"id", "нет-файла"}, {"url", "/packs/missing.zip"}}}},
                                {"client", client},
                                {"launcher", {{"url", "/files/zentar.exe"}}}};
    publishCfg(*parseJson(doc.dump()));
    putCfg(doc);
  }
  void runTasks() {
    while (!waitTasksIdle(10ms)) view.drain();
    // Tasks may queue work for the view after the loop's last drain, and the loop body does not
    // run at all if they are already idle, so one more drain is needed.
    view.drain();
  }
  // The lines written since the last call, without their time prefix.
  std::vector<std::string> newLines() {
    const std::string written = readTestFile(dir.file("launcher.log"));
    std::vector<std::string> out;
    const std::regex stamp(R"(\d\d\.\d\d \d\d:\d\d:\d\d )");
    // `seen` is the offset just past the last newline consumed. It is a member, so the next call
    // continues there, and text without its newline yet is left for that call.
    for (std::size_t nl; (nl = written.find('\n', seen)) != std::string::npos; seen = nl + 1) {
      const std::string line = written.substr(seen, nl - seen);
      EXPECT_TRUE(line.size() > 15 && std::regex_match(line.substr(0, 15), stamp)) << line;
      // substr throws when its start lies beyond the end, so a line shorter than 15 characters is
      // cut at its own length; the check above has already reported it.
      out.push_back(line.substr(std::min<std::size_t>(15, line.size())));
    }
    return out;
  }

  static constexpr const char* kParams = "-noforcemspd +exec тайный_конфиг.cfg +rcon_password 7xQ9";
  SelfUpdateWorld update;
  std::size_t seen = 0;
};

TEST_F(PlayerLog, EachOutcomeLeavesItsLines) {
  const std::string badSig =
      "новая версия не прошла проверку подлинности и удалена: ";  // then the system's reason
  struct Case {
    const char* name;
    std::function<void()> act;
    // The lines expected, in order; a line ending in '*' is matched up to it (the system's words
    // follow there).
    std::vector<std::string> lines;
  };
  // The row is set when the case runs, not when the table is built: row 0 is «наш-пак» and row 1
  // is «нет-файла».
  auto install = [](int row) {
    return [row] {
      selMod = row;
      installCommand();
    };
  };
  // The served file and signature stay the same and only the public key changes, so test_key.hex
  // accepts the download and other_key.hex refuses it.
  auto selfUpdate = [this](const char* key) {
    return [this, key] {
      update.publicKey = readTestFile(testing::sigFixture(key));
      selfUpdateCommandWith(update, [] {});
    };
  };
  // The order of the cases matters. "Client up to date" relies on version 3.0 from the case
  // before, and "client failed" then publishes 3.1 without a url. The nickname and game folder
  // changes also last to the end, so the final case shows that a bad address is reported ahead of
  // the wrong folder.
  const std::vector<Case> cases = {
      {"pack installed", install(0), {"Пак «наш-пак» установлен"}},
      {"pack failed",
       install(1),
       {"Пак «нет-файла» не установлен: скачивание не удалось: сервер вернул 404",
        "Строка состояния: Ошибка пака: скачивание не удалось: сервер вернул 404"}},
      {"client updated", updateClientCommand, {"Клиент обновлён до версии 3.0"}},
      {"client up to date",
       updateClientCommand,
       {"Клиент: обновление не нужно, установлена последняя версия 3.0"}},
      {"client failed",
       [this] {
         publish({{"version", "3.1"}});
         updateClientCommand();
       },
       {"Клиент не обновлён: сборка клиента ещё не выложена — обновление настроено, но файлов нет",
        "Строка состояния: Клиент: сборка клиента ещё не выложена — обновление настроено, но "
        "файлов нет"}},
      {"launcher updated",
       selfUpdate("test_key.hex"),
       {"Лаунчер: новая версия скачана, подпись верна — перезапуск для замены"}},
      {"launcher refused: signed with another key",
       selfUpdate("other_key.hex"),
       // The status line keeps the first clause; its line in the log carries the reason too.
       {"Лаунчер не обновлён: " + badSig + "*",
        "Строка состояния: Лаунчер: новая версия не прошла проверку подлинности и удалена (*"}},
      {"game started", connectCommand, {"Игра запущена: сервер 127.0.0.1:27016, ник «Игрок»"}},
      {"game without a nickname",
       [] {
         (void)changeState([](State& s) { s.Nick = ""; });
         connectCommand();
       },
       {"Игра запущена: сервер 127.0.0.1:27016, без ника"}},
      {"game folder without the game",
       [this] {
         (void)changeState([this](State& s) { s.CsPath = dir.path(); });
         connectCommand();
       },
       {"Игра не запущена (сервер 127.0.0.1:27016): в папке нет hl.exe и cstrike",
        "Строка состояния: Ошибка: в папке нет hl.exe и cstrike"}},
      {"a server address that is not plain",
       [] { (void)play("127.0.0.1:27016;quit"); },
       {"Игра не запущена: недопустимый адрес сервера*"}},
  };
  (void)newLines();
  // The newLines() call above moves `seen` past what SetUp wrote, so the first case is compared
  // with its own lines alone.
  for (const auto& [name, act, want] : cases) {
    act();
    runTasks();
    // A game still running would refuse the next start.
    ASSERT_TRUE(waitGamesEnded(30s)) << name;
    const std::vector<std::string> got = newLines();
    // This must stop the test on a mismatch, because the loop below indexes `got` by the size of
    // `want`.
    ASSERT_EQ(got.size(), want.size()) << name << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i].back() == '*') {
        const std::string head = want[i].substr(0, want[i].size() - 1);
        EXPECT_EQ(got[i].substr(0, head.size()), head) << name;
        // Something must follow the fixed part: a line that stops at the prefix has lost its
        // reason.
        EXPECT_GT(got[i].size(), head.size()) << name;
      } else {
        EXPECT_EQ(got[i], want[i]) << name;
      }
    }
  }
  // The status texts on the way (progress, "Устанавливаю пак…") are not recorded.
  const std::string written = readTestFile(dir.file("launcher.log"));
  EXPECT_EQ(written.find("Скачивание"), std::string::npos);
  EXPECT_EQ(written.find("Устанавливаю"), std::string::npos);
}

// The game gets the profile's launch parameters; the log gets the server and the nickname, never
// the parameters or the game folder, whichever way the game was started.
TEST_F(PlayerLog, LaunchParametersNeverReachTheLog) {
  // Four starts are expected to leave two game records, so the log is also checked for starts that
  // never reach the game.
  const std::vector<std::function<void()>> starts = {
      connectCommand,
      [] { (void)play("127.0.0.1:27016/"); },  // a cs16:// link, as the browser passes it
      [] { (void)play("127.0.0.1:27016 " + std::string(kParams)); },
      [this] {
        (void)changeState([this](State& s) { s.CsPath = joinPath(game, "cstrike"); });
        connectCommand();
      },
  };
  for (const auto& start : starts) {
    start();
    runTasks();
    ASSERT_TRUE(waitGamesEnded(30s));  // the next start would be refused beside this game
  }
  const auto records = testing::waitGameRecords(game, 2);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    // Proves that the parameters were really in use; without this, their absence from the log
    // would say nothing.
    EXPECT_NE(std::find(r.args.begin(), r.args.end(), "+rcon_password"), r.args.end());
  }
  const std::string written = readTestFile(dir.file("launcher.log"));
  EXPECT_NE(written.find("ник «Игрок»"), std::string::npos) << written;
  // The words are given without their dashes or plus signs and the value is searched for
  // separately, so a partly copied parameter is found too.
  for (const std::string word : {"noforcemspd", "тайный_конфиг", "rcon_password", "7xQ9"}) {
    EXPECT_EQ(written.find(word), std::string::npos) << word << "\n" << written;
  }
  EXPECT_EQ(written.find(game), std::string::npos) << written;
}

}  // namespace
}  // namespace zentar
