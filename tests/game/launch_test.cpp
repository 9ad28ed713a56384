// Starting the game: the argument list, the address check, and play() starting the fake game
// for real (posix_spawn natively, CreateProcessW under Wine).
#include "game/launch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>

#include "game/folder.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/sandbox.h"
#include "support/server_addresses.h"
#include "values/paths.h"
#include "values/state.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using namespace std::chrono_literals;
using List = std::vector<std::string>;

// Expected at the front of the argument list, in this order. The tests compare whole lists, so a
// switch added to the launcher has to be added here in the same place.
const List kFixed = {"-game", "cstrike", "-console", "-nojoy", "-noforcemparms", "-noforcemaccel"};

List fixedThen(const List& rest) {
  List out = kFixed;
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(GameArgs, FromNicknameParametersAndAddress) {
  struct Case {
    std::string nick, params;
    List want;
  };
  // The order is the fixed switches, the name, the parameters, then the address. The nickname is
  // trimmed but stays one argument, inner space included, and a blank one gives no "+name". The
  // parameters are split at white space with no regard for quotes, so "Big Boss" becomes two
  // arguments that still carry their quote marks.
  const std::vector<Case> cases = {
      {"", "", fixedThen({"+connect", "1.2.3.4:27015"})},
      {" \t", " \n\t ", fixedThen({"+connect", "1.2.3.4:27015"})},
      {"Игрок", "-freq 144 -w 1280 -h 960",
       fixedThen({"+name", "Игрок", "-freq", "144", "-w", "1280", "-h", "960", "+connect",
                  "1.2.3.4:27015"})},
      {"  Вася Пупкин\t", "", fixedThen({"+name", "Вася Пупкин", "+connect", "1.2.3.4:27015"})},
      {"", "-name \"Big Boss\"  +exec \"x y.cfg\"",
       fixedThen(
           {"-name", "\"Big", "Boss\"", "+exec", "\"x", "y.cfg\"", "+connect", "1.2.3.4:27015"})},
      // The launcher's own "+connect" is always the last one.
      {"", "+connect 6.6.6.6:27015",
       fixedThen({"+connect", "6.6.6.6:27015", "+connect", "1.2.3.4:27015"})},
      // Any Unicode white space separates: no-break space, ideographic space, em space.
      {"", "-w\u00A01280\u3000-h\u2003960",
       fixedThen({"-w", "1280", "-h", "960", "+connect", "1.2.3.4:27015"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gameArgs(c.nick, c.params, "1.2.3.4:27015"), c.want) << c.nick << " | " << c.params;
  }
}

TEST(ServerAddress, OnlyPlainAddressesPass) {
  for (const char* a : kGoodServerAddresses) EXPECT_TRUE(plainAddress(a)) << a;

  for (const char* a : kBadServerAddresses) EXPECT_FALSE(plainAddress(a)) << a;
  // The length is passed because the text has a NUL inside; sizeof also counts the closing zero,
  // hence the minus 1. As a plain C string it would end after 27015 and look like a good address.
  const char withNul[] = "1.2.3.4:27015\0+exec x";
  EXPECT_FALSE(plainAddress(std::string(withNul, sizeof withNul - 1)));
  // 63 characters is the DNS limit for one label, so 64 is the first length refused.
  EXPECT_TRUE(plainAddress(std::string(63, 'a') + ".ru:27015"));
  EXPECT_FALSE(plainAddress(std::string(64, 'a') + ".ru:27015"));
}

TEST(ServerAddress, OneTrailingSlashOfALinkIsDropped) {
  struct Case {
    std::string in, want;  // want empty: refused
  };
  const std::array cases = {
      Case{"1.2.3.4:27015", "1.2.3.4:27015"},
      Case{"1.2.3.4:27015/", "1.2.3.4:27015"},
      Case{"[::1]:27015/", "[::1]:27015"},
      Case{"1.2.3.4:27015//", ""},
      Case{"/", ""},
      Case{"1.2.3.4:27015 +exec x/", ""},
      Case{"1.2.3.4:27015/+exec", ""},
  };
  for (const auto& [in, want] : cases) {
    auto r = connectAddress(in);
    ASSERT_EQ(r.ok(), !want.empty()) << in;
    if (r.ok()) {
      EXPECT_EQ(*r, want) << in;
    } else {
      // rfind from position 0 can match at index 0 alone, so this tests for a prefix and leaves
      // the rest of the message open.
      EXPECT_EQ(r.error().text().rfind("недопустимый адрес сервера", 0), 0u) << r.error().text();
    }
  }
}

// Fixture for tests that start real processes. A test may return while its last game still runs,
// since TearDown waits for it.
class Play : public SpineTest {
 protected:
  void TearDown() override {
    // A running game keeps its folder in use on Windows: let every game end first.
    EXPECT_TRUE(waitGamesEnded(30s));
    // The override replaces the base teardown, so it has to be called here, and after the wait.
    SpineTest::TearDown();
  }
  // A fresh game folder (spaces and Cyrillic in its path) with the fake game.
  std::string newGame() {
    // The number keeps the folders of one test apart, so the records of one game are not mixed
    // with those of another: "Игры 0", then "Игры 1".
    std::string game =
        joinClean(dir.path(), "Игры " + std::to_string(games++) + "/Counter Strike 1.6");
    installFakeGame(game);
    return game;
  }
  // Counts the folders made in this test, not the games that run.
  int games = 0;
};

TEST_F(Play, StartsHlExeWithTheArgumentListInTheGameFolder) {
  struct Case {
    std::string nick, params, address;
    List want;
  };
  // Spaces, quotes and the backslash before a quote have to reach the program unchanged, as must
  // the Cyrillic letters.
  const std::vector<Case> cases = {
      {"", "", "127.0.0.1:27015", fixedThen({"+connect", "127.0.0.1:27015"})},
      {"Игрок", "-freq 144 -w 1280 -h 960", "127.0.0.1:27015",
       fixedThen({"+name", "Игрок", "-freq", "144", "-w", "1280", "-h", "960", "+connect",
                  "127.0.0.1:27015"})},
      {" Вася \"Ёж\" Пупкин ", "+exec \"my cfg.cfg\" -h\\\"x", "[::1]:27016",
       fixedThen({"+name", "Вася \"Ёж\" Пупкин", "+exec", "\"my", "cfg.cfg\"", "-h\\\"x",
                  "+connect", "[::1]:27016"})},
      // A browser's trailing slash does not reach the game.
      {"", "", "cs.zentar.ru:27015/", fixedThen({"+connect", "cs.zentar.ru:27015"})},
  };
  for (const auto& c : cases) {
    std::string game = newGame();
    state.CsPath = "  " + game + "\t";
    state.Nick = c.nick;
    state.Params = c.params;
    Error err = play(c.address);
    ASSERT_FALSE(err.failed()) << err.text();
    auto records = waitGameRecords(game, 1);
    // Stops the test before records[0] is read from an empty list.
    ASSERT_EQ(records.size(), 1u);
    const GameRecord& r = records[0];
    EXPECT_EQ(r.args, c.want) << r.cmdline;
    EXPECT_EQ(r.program, joinClean(game, "hl.exe"));
    EXPECT_EQ(r.cwd, game);  // as csDir returned it: trimmed
    if (nativeStyle() == PathStyle::windows) {
      // A Windows program gets one command line and splits it itself, so the quoting is checked on
      // this second list as well.
      EXPECT_EQ(r.crt, c.want) << r.cmdline;
    }
    ASSERT_TRUE(waitGamesEnded(30s));  // the next start would be refused beside this game
  }
}

TEST(GameArgs, PasswordIsOneArgumentBeforeTheConnect) {
  // Unlike the parameters, the password is not split: its space, semicolon and quote stay inside
  // one argument.
  EXPECT_EQ(gameArgs("Игрок", "-w 1280", "1.2.3.4:27015", "a b;c\"d"),
            fixedThen({"+name", "Игрок", "-w", "1280", "+password", "a b;c\"d", "+connect",
                       "1.2.3.4:27015"}));
  // An empty password leaves out "+password" and gives the same list as the call without one.
  EXPECT_EQ(gameArgs("", "", "1.2.3.4:27015", ""), fixedThen({"+connect", "1.2.3.4:27015"}));
}

TEST(GameArgs, PasswordsWithControlCharactersAreRefused) {
  struct Case {
    std::string password;
    bool ok;
  };
  // Quotes, semicolons and a closing backslash are allowed, because the password travels as one
  // argument. The check has to go by runes, not bytes: U+0085 is C2 85 and refused, yet the р in
  // the accepted "пароль" is D1 80, whose second byte also lies in 80..9F. The NUL row passes its
  // length, 5, or the string would end as a plain "nul".
  const std::vector<Case> cases = {
      {"", true},
      {"secret", true},
      {"пароль с пробелами", true},
      {"\"quoted\" ; quit +exec x", true},
      {"trailing\\", true},
      {"a\nquit", false},
      {"a\rb", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"c1\xc2\x85", false},          // U+0085, the next-line control
      {"ls\xe2\x80\xa8", false},      // U+2028, the line separator
      {"bad\xff", false},              // not UTF-8
  };
  for (const auto& [password, ok] : cases) {
    Error err = checkPassword(password);
    EXPECT_EQ(err.failed(), !ok) << password;
    if (err.failed()) {
      EXPECT_EQ(err.text(), "пароль содержит недопустимые символы");
    }
  }
}

TEST_F(Play, ExecutablePathIsCleanedFolderIsPassedAsGiven) {
  std::string game = newGame();
  // The same folder in another spelling, on POSIX game/.// with its doubled slash. csDir hands it
  // on uncleaned, so the program path shows whether play cleans it.
  std::string messy = game + kPathSep + "." + kPathSep + kPathSep;
  state.CsPath = messy;
  ASSERT_FALSE(play("1.2.3.4:27015").failed());
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].program, joinClean(game, "hl.exe"));
  EXPECT_EQ(cleanPath(records[0].cwd), game);  // the system may tidy the working folder itself
}

TEST_F(Play, InjectionAttemptsStartNothing) {
  std::string game = newGame();
  state.CsPath = game;
  // The folder is a valid one, so a refusal can come only from the address. The row with "//" is
  // there because a single slash would be accepted.
  const std::array attempts = {
      "1.2.3.4:27015 +exec x",     "1.2.3.4:27015\n+quit",
      "1.2.3.4:27015;quit",        "1.2.3.4:27015\" +exec \"x",
      "1.2.3.4:27015%20+exec%20x", "+exec x",
      "1.2.3.4:27015//",           "",
  };
  for (const char* a : attempts) {
    Error err = play(a);
    ASSERT_TRUE(err.failed()) << a;
    EXPECT_EQ(err.text().rfind("недопустимый адрес сервера", 0), 0u) << err.text();
  }
  EXPECT_EQ(gamesRunning(), 0);
  // A game that started and ended at once would not be counted as running, but it would have left
  // a record.
  EXPECT_TRUE(gameRecords(game).empty());
}

TEST_F(Play, FolderAndStartErrors) {
  state.CsPath = "";
  // play passes on the error text of csDir word for word.
  EXPECT_EQ(play("1.2.3.4:27015").text(), "папка CS не указана — настройка ниже");
  state.CsPath = dir.path();
  EXPECT_EQ(play("1.2.3.4:27015").text(), "в папке нет hl.exe и cstrike");
  // An "hl.exe" that is no program: the folder is valid, the start fails.
  std::string broken = joinClean(dir.path(), "broken");
  ASSERT_FALSE(makeDir(broken).failed());
  ASSERT_FALSE(makeDir(joinClean(broken, "cstrike")).failed());
  writeTestFile(joinClean(broken, "hl.exe"), "not a program");
  state.CsPath = broken;
  Error err = play("1.2.3.4:27015");
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.text().rfind("запуск не удался: ", 0), 0u) << err.text();
  // Something must follow the prefix, but its wording depends on the system, so just its presence
  // is checked.
  EXPECT_GT(err.text().size(), std::string("запуск не удался: ").size());
  EXPECT_EQ(gamesRunning(), 0);
}

TEST_F(Play, ASecondStartWhileTheGameRunsIsRefused) {
  std::string game = newGame();
  state.CsPath = game;
  // While "hold" lies beside it the fake game keeps running.
  writeTestFile(joinClean(game, "hold"), "");
  // The "hold" file has to be there before the start; put down later, it could miss a game that
  // has already ended.
  ASSERT_FALSE(play("1.2.3.4:27015").failed());
  EXPECT_EQ(waitGameRecords(game, 1).size(), 1u);
  EXPECT_EQ(gamesRunning(), 1);  // it still runs, and play returned all the same
  EXPECT_TRUE(gameActive());
  EXPECT_EQ(play("1.2.3.4:27016").text(), kGameRunning);
  EXPECT_EQ(playWithPassword("1.2.3.4:27016", "x").text(), kGameRunning);
  // Set by the callback and checked apart from the returned value, so a callback that ran although
  // false came back would show.
  bool ran = false;
  EXPECT_FALSE(whileNoGame([&] { ran = true; }));  // an install's claim is not even tried
  EXPECT_FALSE(ran);
  // A wait of zero just asks: the game still runs, so the answer is false.
  EXPECT_FALSE(waitGamesEnded(0ms));
  // Lets the fake game end; with the file left in place the waits here and in TearDown would run
  // out.
  ASSERT_TRUE(removeFile(joinClean(game, "hold")));
  EXPECT_TRUE(waitGamesEnded(30s));
  EXPECT_EQ(gamesRunning(), 0);
  EXPECT_FALSE(gameActive());
  EXPECT_TRUE(whileNoGame([&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Still one record, so the two refused starts above launched nothing.
  EXPECT_EQ(gameRecords(game).size(), 1u);
  // Once it has ended, the next start goes ahead.
  ASSERT_FALSE(play("1.2.3.4:27015").failed());
  // Records add up in the folder, so the second game is awaited as a count of 2.
  EXPECT_EQ(waitGameRecords(game, 2).size(), 2u);
}

TEST_F(Play, AFolderHeldByAnInstallStartsNothing) {
  std::string game = newGame();
  state.CsPath = game;
  // A text means the folder is held, no value means it is free. The callback reads this variable
  // by reference, so reset() below frees the folder without setting a new callback.
  std::optional<std::string> busy = "идёт установка пака — дождитесь её окончания";
  // The earlier callback is put back at the end, because this one refers to a local that dies with
  // the test. The checks in between are EXPECT and not ASSERT, whose early return would skip that
  // step.
  FolderBusy before = setFolderBusy([&] { return busy; });
  EXPECT_EQ(play("1.2.3.4:27015").text(), *busy);
  EXPECT_EQ(gamesRunning(), 0);
  EXPECT_FALSE(gameActive());
  busy.reset();
  EXPECT_FALSE(play("1.2.3.4:27015").failed());
  EXPECT_EQ(waitGameRecords(game, 1).size(), 1u);
  (void)setFolderBusy(std::move(before));
}

TEST_F(Play, ThePasswordReachesTheGameAndNeverTheLog) {
  std::string game = newGame();
  state.CsPath = game;
  state.Nick = "Игрок";
  // The closing backslash is the hard case for Windows quoting: left single, it would escape the
  // quote that ends the argument.
  const std::string password = "pa ss \"w;rd\" +quit\\";
  ASSERT_FALSE(playWithPassword("1.2.3.4:27015", password).failed());
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  const List want =
      fixedThen({"+name", "Игрок", "+password", password, "+connect", "1.2.3.4:27015"});
  EXPECT_EQ(records[0].args, want) << records[0].cmdline;
  if (nativeStyle() == PathStyle::windows) {
    EXPECT_EQ(records[0].crt, want) << records[0].cmdline;
  }
  // With no game running, the refusal below can only be about the password.
  ASSERT_TRUE(waitGamesEnded(30s));
  // A password with a line break starts nothing.
  EXPECT_EQ(playWithPassword("1.2.3.4:27015", "zq7\n+quit").text(),
            "пароль содержит недопустимые символы");
  EXPECT_EQ(gameRecords(game).size(), 1u);
  // Read after both attempts, so the log is searched for the refused password too.
  const std::string log = readTestFile(joinClean(exeDir, "launcher.log"));
  EXPECT_NE(log.find("Игра запущена: сервер 1.2.3.4:27015, ник «Игрок», с паролем"),
            std::string::npos)
      << log;
  // Pieces are searched for, not the whole password, so a copy that was escaped or cut would be
  // found as well.
  for (const char* piece : {"pa ss", "w;rd", "+quit", "zq7"}) {
    EXPECT_EQ(log.find(piece), std::string::npos) << piece << "\n" << log;
  }
}

}  // namespace
}  // namespace zentar
