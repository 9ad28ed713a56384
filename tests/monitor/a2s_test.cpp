// The server information query against simulated servers on loopback. The same cases run
// natively and as the Windows binary under Wine (against the native simulator).
#include "monitor/a2s.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "support/gamesim.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::simRequests;
using testing::SimServer;
using testing::simStart;

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Zero-terminated strings one after another.
std::string strings(std::initializer_list<std::string> list) {
  std::string s;
  for (const auto& t : list) s += t + '\0';
  return s;
}

// A Source information reply built by hand, from the header to the slots byte, plus `tail`.
std::string sourceReply(int players, int max, const std::string& tail = {}) {
  return kHeader + "I" + bytes({0x30}) +
         strings({"Сервер", "de_dust2", "cstrike", "Counter-Strike"}) +
         bytes({10, 0, players, max}) + tail;
}

// The obsolete GoldSrc reply, up to the slots byte, plus `tail`.
std::string goldsrcReply(int players, int max, const std::string& tail = {}) {
  return kHeader + "m" +
         strings({"10.0.0.1:27015", "Сервер", "de_dust2", "cstrike", "Counter-Strike"}) +
         bytes({players, max}) + tail;
}

// Queries a simulated server and checks the answer: its counts, or "short packet" when
// `players` is -1; and how many requests the server got.
void expectInfo(const std::string& name, const std::string& addr, int players, int max,
                std::size_t requests) {
  auto got = a2sInfo(addr);
  if (players < 0) {
    ASSERT_FALSE(got.ok()) << name;
    EXPECT_EQ(got.error().text(), "short packet") << name;
  } else {
    ASSERT_TRUE(got.ok()) << name << ": " << got.error().text();
    EXPECT_EQ(got->players, players) << name;
    EXPECT_EQ(got->max, max) << name;
  }
  EXPECT_EQ(simRequests(addr).size(), requests) << name;
}

TEST(A2sRequest, Layout) {
  const std::string plain = a2sRequest();
  EXPECT_EQ(plain, std::string("\xFF\xFF\xFF\xFFTSource Engine Query\0", 25));
  const std::string challenge("\x00\xA1\xFF\x7F", 4);
  EXPECT_EQ(a2sRequest(challenge), plain + challenge);
}

// Replies given byte for byte: the walk of both layouts and where it stops.
TEST(A2sParse, ReplyWalk) {
  struct Case {
    const char* name;
    std::string reply;
    int players, max;  // -1: fails with "short packet"
  };
  const std::string source = sourceReply(5, 20);
  const std::string gold = goldsrcReply(7, 16);
  const std::vector<Case> cases = {
      {"ends right after the slots byte", source, 5, 20},
      {"one byte shorter", source.substr(0, source.size() - 1), -1, -1},
      {"description not terminated",
       kHeader + "I" + bytes({0x30}) + strings({"n", "m", "f"}) + "Counter", -1, -1},
      {"folder not terminated", kHeader + "I" + bytes({0x30}) + strings({"n", "m"}) + "cstrike", -1,
       -1},
      {"player byte 0xFF is 255", sourceReply(0xFF, 0xFF), 255, 255},
      {"bots, type and extra data are not read",
       sourceReply(3, 10,
                   bytes({9, 'd', 'l', 0, 1}) + "1.1.2.7" + std::string("\0\x80\x87\x69", 4)),
       3, 10},
      {"empty strings", kHeader + "I" + bytes({0x30, 0, 0, 0, 0, 10, 0, 6, 12}), 6, 12},
      {"a challenge is walked as a Source reply", kHeader + "A" + bytes({0xA1, 0xB2, 0xC3, 0}), -1,
       -1},
      {"shorter than six bytes", kHeader + "I", -1, -1},
      {"five bytes of GoldSrc type", kHeader + "m", -1, -1},
      {"an empty datagram", "", -1, -1},
      {"GoldSrc reply ends right after the slots byte", gold, 7, 16},
      {"GoldSrc reply one byte shorter", gold.substr(0, gold.size() - 1), -1, -1},
      {"GoldSrc reply with its whole tail", goldsrcReply(11, 20, bytes({48, 'd', 'l', 0, 0, 1, 2})),
       11, 20},
      {"GoldSrc reply with four strings",
       kHeader + "m" + strings({"a", "b", "c", "d"}) + bytes({1, 2, 3}), -1, -1},
  };
  for (const auto& c : cases) {
    auto got = parseInfo(c.reply);
    if (c.players < 0) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().text(), "short packet") << c.name;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(got->players, c.players) << c.name;
    EXPECT_EQ(got->max, c.max) << c.name;
    EXPECT_EQ(got->ping, 0) << c.name;
  }
}

// The same walk end to end over UDP for a few replies, and what only the exchange decides: a
// challenge is answered once.
TEST(A2sInfo, RepliesOverUdp) {
  struct Case {
    const char* name;
    std::string reply;
    int players, max;  // -1: fails with "short packet"
    std::size_t requests;
  };
  const std::string source = sourceReply(5, 20);
  const std::vector<Case> cases = {
      {"Source reply", source, 5, 20, 1},
      {"Source reply one byte shorter", source.substr(0, source.size() - 1), -1, -1, 1},
      {"GoldSrc reply", goldsrcReply(7, 16), 7, 16, 1},
      {"eight bytes with 0x41 are not a challenge", kHeader + "A" + bytes({0xA1, 0xB2, 0xC3}), -1,
       -1, 1},
      // Answering with the same challenge again: the challenge is answered once, the second one
      // is walked like any reply.
      {"a second challenge", kHeader + "A" + bytes({0x00, 0xA1, 0xFF, 0x7F}), -1, -1, 2},
      {"challenge longer than nine bytes", kHeader + "A" + bytes({1, 2, 3, 4, 5, 6}), -1, -1, 2},
  };
  for (const auto& c : cases) {
    SimServer server;
    server.raw = c.reply;
    const std::string addr = simStart(server);
    expectInfo(c.name, addr, c.players, c.max, c.requests);
  }
}

// Servers as they behave: the simulator builds the replies itself.
TEST(A2sInfo, SimulatedServers) {
  struct Case {
    const char* name;
    SimServer server;
    int players, max;  // -1: fails with "short packet"
    std::size_t requests;
  };
  auto server = [](auto change) {
    SimServer s;
    s.players = 12;
    s.max = 32;
    s.bots = 3;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"plain: bots are not subtracted", server([](SimServer&) {}), 12, 32, 1},
      {"challenge first", server([](SimServer& s) { s.challenge = true; }), 12, 32, 2},
      {"GoldSrc reply before the Source one", server([](SimServer& s) { s.goldsrc = true; }), 12,
       32, 1},
      {"challenge, then both replies", server([](SimServer& s) {
         s.challenge = true;
         s.goldsrc = true;
       }),
       12, 32, 2},
      {"extra data", server([](SimServer& s) { s.extraData = true; }), 12, 32, 1},
      {"full server", server([](SimServer& s) { s.players = s.max = 32; }), 32, 32, 1},
      {"truncated before the counts", server([](SimServer& s) { s.truncate = 40; }), -1, -1, 1},
  };
  for (const auto& c : cases) {
    const std::string addr = simStart(c.server);
    expectInfo(c.name, addr, c.players, c.max, c.requests);
  }
}

TEST(A2sInfo, ChallengeIsSentBackUnchanged) {
  SimServer server;
  server.challenge = true;
  server.challengeBytes = std::string("\x00\xA1\xFF\x7F", 4);
  server.players = 4;
  const std::string addr = simStart(server);
  auto got = a2sInfo(addr);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->players, 4);
  auto reqs = simRequests(addr);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0], a2sRequest());
  ASSERT_EQ(reqs[1].size(), 29u);
  EXPECT_EQ(reqs[1], a2sRequest(server.challengeBytes));
}

// The ping is the whole query: a late answer is in it, and both exchanges after a challenge.
// (Lower bounds only: a loaded machine may make any of these slower, never faster.)
TEST(A2sInfo, PingCoversTheWholeQuery) {
  struct Case {
    const char* name;
    bool challenge;
    std::int64_t atLeast;
  };
  for (auto [name, challenge, atLeast] :
       {Case{"late", false, 150}, Case{"late, with a challenge", true, 300}}) {
    SimServer server;
    server.delayMs = 150;
    server.challenge = challenge;
    const std::string addr = simStart(server);
    auto got = a2sInfo(addr);
    ASSERT_TRUE(got.ok()) << name << ": " << got.error().text();
    EXPECT_GE(got->ping, atLeast) << name;
  }
}

TEST(A2sInfo, PingDropsTheRemainder) {
  SimServer server;
  server.players = 2;
  const std::string addr = simStart(server);
  const auto t0 = Clock::now();
  std::vector<Clock::time_point> times = {t0, t0 + 1900us};
  std::size_t calls = 0;
  A2sOptions opts;
  opts.now = [&] { return times[std::min(calls++, times.size() - 1)]; };
  auto got = a2sInfo(addr, opts);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->ping, 1);
  EXPECT_EQ(calls, 2u);
}

// Failures with a short deadline: none of them may end before it.
TEST(A2sInfo, NoAnswerCostsTheDeadline) {
  struct Case {
    const char* name;
    std::string address;
    std::chrono::milliseconds atLeast;
  };
  SimServer silent;
  silent.silent = true;
  SimServer late;
  late.delayMs = 1000;
  // The challenge comes 150 ms late, then the challenged request gets nothing: the deadline
  // starts anew for the second exchange.
  SimServer challengeThenSilent;
  challengeThenSilent.silentAfterChallenge = true;
  challengeThenSilent.delayMs = 150;
  const std::string closed = simStart(SimServer{});
  testing::simStop(closed);
  const std::vector<Case> cases = {
      {"silent", simStart(silent), 200ms},
      {"closed port", closed, 200ms},
      {"later than the deadline", simStart(late), 200ms},
      {"silent after its challenge", simStart(challengeThenSilent), 350ms},
  };
  A2sOptions opts;
  opts.deadline = 200ms;
  for (const auto& c : cases) {
    const auto t0 = Clock::now();
    auto got = a2sInfo(c.address, opts);
    const auto took = Clock::now() - t0;
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().text(), "сервер " + c.address + " не ответил вовремя") << c.name;
    EXPECT_GE(took, c.atLeast) << c.name;
  }
}

// The launcher's own deadline, for the two cases that matter most; run side by side so the
// suite waits 2.5 s once.
TEST(A2sInfo, RealDeadlineForSilenceAndClosedPort) {
  SimServer silent;
  silent.silent = true;
  const std::string quiet = simStart(silent);
  const std::string closed = simStart(SimServer{});
  testing::simStop(closed);
  auto ask = [](std::string addr) {
    const auto t0 = Clock::now();
    auto got = a2sInfo(addr);
    return std::make_pair(std::move(got), Clock::now() - t0);
  };
  auto a = std::async(std::launch::async, ask, quiet);
  auto b = std::async(std::launch::async, ask, closed);
  for (auto [addr, fut] : {std::pair{quiet, &a}, std::pair{closed, &b}}) {
    auto [got, took] = fut->get();
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), "сервер " + addr + " не ответил вовремя");
    EXPECT_GE(took, kA2sDeadline) << addr;
  }
}

TEST(A2sInfo, AddressesThatFailAtResolution) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "неверный адрес сервера «127.0.0.1»: нет порта"},
      {"127.0.0.1:65536",
       "неверный адрес сервера «127.0.0.1:65536»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:-5",
       "неверный адрес сервера «127.0.0.1:-5»: порт должен быть числом от 0 до 65535"},
      {"", "неверный адрес сервера «»: нет порта"},
  };
  for (const auto& [addr, text] : cases) {
    auto got = a2sInfo(addr);
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), text);
  }
}

// What the server card shows besides the counts: name, map, folder, bots and the password flag,
// each read where its layout puts it.
TEST(A2sParse, NameMapFolderBotsPassword) {
  struct Case {
    const char* name;
    std::string reply;
    std::string server, map, folder;
    int players, max, bots;
    bool password;
  };
  // Captured from zentar-gamesim: "ЗЕНТАР | Тест" on de_nuke, 4 of 12 with one bot, locked, in
  // both layouts.
  const std::string source = tools::simUnhex(
      "ffffffff4930d097d095d09dd0a2d090d0a0207c20d0a2d0b5d181d1820064655f6e756b650063737472696b"
      "6500436f756e7465722d537472696b65000a00040c01646c0101312e312e322e372f537464696f00");
  const std::string gold = tools::simUnhex(
      "ffffffff6d3132372e302e302e313a323734313500d097d095d09dd0a2d090d0a0207c20d0a2d0b5d181d182"
      "0064655f6e756b650063737472696b6500436f756e7465722d537472696b6500040c30646c01000101");
  const std::string test = "ЗЕНТАР | Тест";
  // The old layout with a mod block before the anti-cheat and bots bytes (as Half-Life mods
  // send it): link, download link, a zero byte, version, size, type, DLL flag.
  const std::string mod = std::string("www.example.org\0\0\0", 18) +
                          bytes({1, 0, 0, 0, 0, 0x9E, 0xF7, 0x0A, 0, 1});
  const std::string goldMod = goldsrcReply(5, 16, bytes({47, 'd', 'l', 0, 1}) + mod + bytes({1, 3}));
  const std::string cp1251 = "\xD1\xE5\xF0\xE2\xE5\xF0";  // "Сервер" in Windows-1251
  const std::vector<Case> cases = {
      {"Source, captured", source, test, "de_nuke", "cstrike", 4, 12, 1, true},
      {"GoldSrc, captured", gold, test, "de_nuke", "cstrike", 4, 12, 1, true},
      {"Source ending after the slots byte", sourceReply(5, 20), "Сервер", "de_dust2", "cstrike",
       5, 20, 0, false},
      {"Source ending after the bots byte", sourceReply(5, 20, bytes({3})), "Сервер", "de_dust2",
       "cstrike", 5, 20, 3, false},
      {"Source ending after the visibility byte", sourceReply(5, 20, bytes({3, 'd', 'w', 1})),
       "Сервер", "de_dust2", "cstrike", 5, 20, 3, true},
      {"Source, public", sourceReply(5, 20, bytes({2, 'd', 'w', 0, 1})), "Сервер", "de_dust2",
       "cstrike", 5, 20, 2, false},
      {"GoldSrc ending after the slots byte", goldsrcReply(7, 16), "Сервер", "de_dust2",
       "cstrike", 7, 16, 0, false},
      {"GoldSrc ending after the visibility byte", goldsrcReply(7, 16, bytes({47, 'd', 'l', 1})),
       "Сервер", "de_dust2", "cstrike", 7, 16, 0, true},
      {"GoldSrc without a mod, ending before the bots byte",
       goldsrcReply(7, 16, bytes({47, 'd', 'l', 0, 0, 1})), "Сервер", "de_dust2", "cstrike", 7,
       16, 0, false},
      {"GoldSrc with a mod block", goldMod, "Сервер", "de_dust2", "cstrike", 5, 16, 3, false},
      {"GoldSrc cut inside the mod block", goldMod.substr(0, goldMod.size() - 5), "Сервер",
       "de_dust2", "cstrike", 5, 16, 0, false},
      {"GoldSrc with a mod link that never ends",
       goldsrcReply(5, 16, bytes({47, 'd', 'l', 1, 1}) + "www.example.org"), "Сервер",
       "de_dust2", "cstrike", 5, 16, 0, true},
      {"a name in Windows-1251",
       kHeader + "I" + bytes({0x30}) + strings({cp1251, "de_dust2", "cstrike", "CS"}) +
           bytes({10, 0, 1, 2}),
       "Сервер", "de_dust2", "cstrike", 1, 2, 0, false},
      {"a map name longer than the cap",
       kHeader + "I" + bytes({0x30}) + strings({"n", std::string(100, 'm'), "f", "d"}) +
           bytes({10, 0, 1, 2}),
       "n", std::string(64, 'm') + "…", "f", 1, 2, 0, false},
  };
  for (const auto& c : cases) {
    auto got = parseInfo(c.reply);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(got->name, c.server) << c.name;
    EXPECT_EQ(got->map, c.map) << c.name;
    EXPECT_EQ(got->folder, c.folder) << c.name;
    EXPECT_EQ(got->players, c.players) << c.name;
    EXPECT_EQ(got->max, c.max) << c.name;
    EXPECT_EQ(got->bots, c.bots) << c.name;
    EXPECT_EQ(got->password, c.password) << c.name;
  }
}

// The new fields come through the whole query, from a simulated server.
TEST(A2sInfo, CardFieldsOverUdp) {
  for (bool goldsrc : {false, true}) {
    SimServer server;
    server.name = "ЗЕНТАР & Ко";
    server.map = "cs_office";
    server.password = true;
    server.goldsrc = goldsrc;
    server.challenge = true;
    server.playerList = {{"a", 1, 1}, {"BOT b", 0, 1, true}, {"BOT c", 0, 1, true}};
    auto got = a2sInfo(simStart(server));
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->name, "ЗЕНТАР & Ко") << goldsrc;
    EXPECT_EQ(got->map, "cs_office") << goldsrc;
    EXPECT_EQ(got->folder, "cstrike") << goldsrc;
    EXPECT_EQ(got->players, 3) << goldsrc;
    EXPECT_EQ(got->bots, 2) << goldsrc;
    EXPECT_TRUE(got->password) << goldsrc;
  }
}

}  // namespace
}  // namespace zentar
