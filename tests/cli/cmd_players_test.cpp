// zentar-cli players as a user runs it: the program built beside the tests, started as a child
// process against simulated servers; its output read back whole, its exit status checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "monitor/a2s_players.h"
#include "platform/process.h"
#include "platform/sys.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

namespace fs = std::filesystem;
using testing::SimServer;
using testing::simStart;

// build/<preset>/tests/zentar-tests -> build/<preset>/zentar-cli
std::string cliPath() {
  auto exe = exePath();
  // EXPECT_TRUE records the failure but lets the function go on, so the check below it must return
  // before the empty optional is read.
  EXPECT_TRUE(exe.has_value());
  if (!exe) return "";
  const fs::path dir =
      fs::path(std::u8string(exe->begin(), exe->end())).parent_path().parent_path();
  // The first name that exists as a regular file wins. The result goes back as UTF-8 bytes,
  // whatever the system's own path encoding is.
  for (const char* name : {"zentar-cli.exe", "zentar-cli"}) {
    const fs::path p = dir / name;
    if (fs::is_regular_file(p)) {
      auto u8 = p.u8string();
      return std::string(u8.begin(), u8.end());
    }
  }
  ADD_FAILURE() << "zentar-cli is not built beside the tests";
  return "";
}

// Runs the program and returns its exit status with its output. A program that cannot be found or
// started gives status -1, which matches neither the 0 nor the 1 the tests expect, so such a run
// cannot pass as an expected failure.
Captured runCli(const std::vector<std::string>& args) {
  const std::string cli = cliPath();
  if (cli.empty()) return {-1, ""};
  auto got = runCapture(cli, args);
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(got.ok()) << got.error().text();
  if (!got) return {-1, ""};
  // The Windows console runtime may end lines with CR LF in a pipe; the text is compared
  // without them.
  std::string out;
  for (char c : got->out)
    if (c != '\r') out += c;
  return {got->status, out};
}

// The rows go by falling score, not in the server's order: BOT Иван and ghost_tver tie at 12 and
// come out in the reverse of the order sent. Times lose their fraction: 2710.5 s prints as 45:10
// and 59.9 s as 0:59; from an hour on there is a third part, so 3725 s is 1:02:05. The long nick
// is cut to 32 characters and an ellipsis, and the empty one gets a text in its place.
TEST(CliPlayers, PrintsTheCardSortedByScore) {
  SimServer server;
  server.name = "ЗЕНТАР | Паблик & Ко";
  server.map = "de_dust2";
  server.max = 20;
  server.challenge = true;
  server.goldsrc = true;
  server.password = true;
  server.playerList = {{"ghost_tver", 12, 905},
                       {"", 0, 3},
                       {"Полярник", 31, 2710.5f},
                       {"BOT Иван", 12, 3725, true},
                       {"Очень_длинный_ник_который_не_помещается", -2, 59.9f},
                       {"Tom & Jerry 🔥", 5, 36000}};
  const std::string addr = simStart(server);
  auto got = runCli({"players", addr});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Сервер: ЗЕНТАР | Паблик & Ко\n"
            "Карта: de_dust2\n"
            "Игроки: 6/20 (из них ботов: 1)\n"
            "Пароль: нужен\n"
            "\n"
            "Игрок                             Счёт    В игре\n"
            "Полярник                          31      45:10\n"
            "BOT Иван                          12      1:02:05\n"
            "ghost_tver                        12      15:05\n"
            "Tom & Jerry 🔥                     5       10:00:00\n"
            "(без имени)                       0       0:03\n"
            "Очень_длинный_ник_который_не_пом… -2      0:59\n");
}

// With nobody on the server, one sentence replaces the table and its heading, the count has no
// note on bots, and the run still succeeds.
TEST(CliPlayers, AnEmptyServer) {
  SimServer server;
  server.name = "Пусто";
  server.map = "awp_map";
  server.max = 16;
  auto got = runCli({"players", simStart(server)});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "Сервер: Пусто\n"
            "Карта: awp_map\n"
            "Игроки: 0/16\n"
            "Пароль: не нужен\n"
            "\n"
            "На сервере никого нет\n");
}

// Failures end with status 1 and print nothing more on the standard output than what was known.
TEST(CliPlayers, Failures) {
  SimServer broken;
  broken.name = "Сломанный";
  // The length 9 is given because the reply holds zero bytes; built from the literal alone, the
  // string would end at the first one.
  broken.rawPlayers = std::string("\xFE\xFF\xFF\xFF\x01\x00\x00\x00\x10", 9);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  // The first three cases fail on their arguments before anything is printed. In the last the
  // server's description arrives and is printed, and only the player list fails, so the heading
  // stays without the blank line and table.
  const std::vector<Case> cases = {
      {"no address", {"players"}, ""},
      {"two addresses", {"players", "127.0.0.1:1", "127.0.0.1:2"}, ""},
      {"an address without a port", {"players", "127.0.0.1"}, ""},
      {"the list in split packets",
       {"players", simStart(broken)},
       "Сервер: Сломанный\nКарта: de_dust2\nИгроки: 0/32\nПароль: не нужен\n"},
  };
  for (const auto& c : cases) {
    auto got = runCli(c.args);
    EXPECT_EQ(got.status, 1) << c.name;
    EXPECT_EQ(got.out, c.out) << c.name;
  }
}

}  // namespace
}  // namespace zentar
