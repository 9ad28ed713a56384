// The player query: its request, the walk of the list (replies captured from the simulator, and
// the forms old and broken servers send), the order a list is shown in, and the exchange over
// UDP with a simulated server. The same cases run natively and under Wine.
#include "monitor/a2s_players.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/gamesim.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::simRequests;
using testing::SimServer;
using testing::simStart;
using tools::simUnhex;

// A single-packet datagram opens with these four FF bytes. A split packet starts with FE FF FF FF
// instead, so the first byte alone moves a reply from one error text to another in the cases
// below.
const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

// Captured from zentar-gamesim: the challenge and the list of a server with four players
// ("Полярник" 31 2710.5 s, "Tom & Jerry" -2 65 s, one still connecting without a name, and
// "BOT 🔥" 7 3600 s).
const std::string kChallenge = simUnhex("ffffffff4100a1ff7f");
// After the header come the type 'D' (44), the count 04, then per player an index byte, the name
// with its closing zero, a 4-byte score and a 4-byte float time, both little-endian. Tom & Jerry's
// score FE FF FF FF is -2 and the time 00 00 82 42 is 65. Tests cut and patch this string by
// offset: byte 5 is the count, and the last player fills the final 18 bytes.
const std::string kList = simUnhex(
    "ffffffff440400d09fd0bed0bbd18fd180d0bdd0b8d0ba001f0000000068294501546f6d2026204a657272"
    "7900feffffff000082420200000000000000404003424f5420f09f94a5000700000000006145");
// Kept in the order sent, not by score (31, -2, 0, 7), because parsing must not sort. The nameless
// player still holds its place.
const std::vector<PlayerInfo> kListPlayers = {
    {"Полярник", 31, 2710.5}, {"Tom & Jerry", -2, 65}, {"", 0, 3}, {"BOT 🔥", 7, 3600}};

// Lowest byte first through shifts, so the result does not depend on the host's byte order:
// 0xFFFFFFFE gives FE FF FF FF.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// One player as the list carries it.
std::string entry(const std::string& name, std::int32_t score, float seconds) {
  std::uint32_t bits;
  // Copies the float's bit pattern; a cast to an integer would convert the value instead, and NaN
  // or infinity could not be sent.
  std::memcpy(&bits, &seconds, 4);
  // The index byte is zero for each player built here, so the lists with several entries also show
  // that parsing does not rely on it. An entry takes 10 bytes plus the name.
  return std::string(1, '\0') + name + '\0' + le32(static_cast<std::uint32_t>(score)) + le32(bits);
}

// The count is not derived from the body, so a case can state more or fewer players than follow. A
// count of 255 travels as the byte FF and has to be read back as unsigned.
std::string list(int count, const std::string& body) {
  return kHeader + "D" + static_cast<char>(count) + body;
}

// A failed ASSERT returns only from this helper, so a caller looping over cases goes on to the
// next one.
void expectPlayers(const std::string& name, const Result<std::vector<PlayerInfo>>& got,
                   const std::vector<PlayerInfo>& want) {
  ASSERT_TRUE(got.ok()) << name << ": " << got.error().text();
  // Sizes must match before the loop indexes both lists.
  ASSERT_EQ(got->size(), want.size()) << name;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*got)[i].name, want[i].name) << name << " #" << i;
    EXPECT_EQ((*got)[i].score, want[i].score) << name << " #" << i;
    EXPECT_EQ((*got)[i].seconds, want[i].seconds) << name << " #" << i;
  }
}

TEST(A2sPlayersRequest, Layout) {
  EXPECT_EQ(a2sPlayersRequest(), simUnhex("ffffffff55ffffffff"));
  // The explicit length matters: the challenge starts with a zero byte, at which a plain literal
  // would end.
  const std::string challenge("\x00\xA1\xFF\x7F", 4);
  EXPECT_EQ(a2sPlayersRequest(challenge), kHeader + "U" + challenge);
}

TEST(A2sPlayersParse, Replies) {
  struct Case {
    const char* name;
    std::string reply;
    std::vector<PlayerInfo> players;
    // Rows that leave this out expect success, and their player list is compared even when it is
    // empty.
    const char* error = nullptr;  // set: fails with this text
  };
  // NaN, infinity and a negative time must come out as 0, while the large but finite 3.0e38 stays.
  // NaN could not be expected as itself, since it never compares equal.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Leaves one of the four bytes of the last player's time.
  const std::string cut = kList.substr(0, kList.size() - 3);
  const std::string cp1251Name = "\xCF\xEE\xEB\xFF\xF0\xED\xE8\xEA";  // "Полярник"
  // The walk ends at the stated count or at the last whole player, whichever comes first: a count
  // of 9 over four players gives four, a count of 2 gives two. Cutting 12 bytes removes the last
  // score and time (8), the name's zero (1) and three bytes of the emoji, so that name never ends.
  // "Ё\x98" is D0 81 98: as Windows-1251, D0 is Р, 81 is Ѓ, and 98 has no character, hence U+FFFD.
  const std::vector<Case> cases = {
      {"captured from the simulator", kList, kListPlayers},
      {"zero players", list(0, ""), {}},
      {"zero players with junk after the count", list(0, "junk\0\0\0\0\0\0\0\0"), {}},
      {"no count byte", kHeader + "D", {}, kPlayersShort},
      {"count larger than the body: the whole players are read",
       kList.substr(0, 5) + '\x09' + kList.substr(6), kListPlayers},
      {"count 255 over two players",
       list(255, entry("a", 1, 1) + entry("b", 2, 2)),
       {{"a", 1, 1}, {"b", 2, 2}}},
      {"cut inside the last player's time: that player is dropped",
       cut,
       {kListPlayers[0], kListPlayers[1], kListPlayers[2]}},
      {"cut inside the last name",
       kList.substr(0, kList.size() - 12),
       {kListPlayers[0], kListPlayers[1], kListPlayers[2]}},
      {"cut right after an index byte",
       list(2, entry("a", 1, 1) + std::string(1, '\0')),
       {{"a", 1, 1}}},
      {"a name without terminator up to the end", list(1, std::string(1, '\0') + "abc"), {}},
      {"count smaller than the body: the rest is not read",
       kList.substr(0, 5) + '\x02' + kList.substr(6),
       {kListPlayers[0], kListPlayers[1]}},
      {"The Ship's extra fields after the list", kList + std::string(16, '\x01'), kListPlayers},
      {"a name in Windows-1251", list(1, entry(cp1251Name, 5, 10)), {{"Полярник", 5, 10}}},
      {"an invalid UTF-8 byte makes the whole name Windows-1251",
       list(1, entry("Ё\x98", 0, 0)),
       {{"РЃ\xEF\xBF\xBD", 0, 0}}},
      {"a long name is cut to 32 characters",
       list(1, entry(std::string(40, 'x'), 0, 0)),
       {{std::string(32, 'x') + "…", 0, 0}}},
      {"a name of exactly 32 characters stays",
       list(1, entry(std::string(32, 'y'), 0, 0)),
       {{std::string(32, 'y'), 0, 0}}},
      {"extreme scores, odd times",
       list(4, entry("min", std::numeric_limits<std::int32_t>::min(), nan) +
                   entry("max", std::numeric_limits<std::int32_t>::max(), inf) +
                   entry("neg", -1, -5) + entry("big", 0, 3.0e38f)),
       {{"min", std::numeric_limits<std::int32_t>::min(), 0},
        {"max", std::numeric_limits<std::int32_t>::max(), 0},
        {"neg", -1, 0},
        {"big", 0, 3.0e38f}}},
      {"a split-packet fragment (Source)",
       simUnhex("feffffff010000000200e004") + kList.substr(4),
       {},
       kPlayersSplit},
      {"a split-packet fragment (GoldSrc)",
       simUnhex("feffffff0100000010") + kList,
       {},
       kPlayersSplit},
      {"the header of a split packet alone", simUnhex("feffffff"), {}, kPlayersSplit},
      {"a challenge where the list belongs", kChallenge, {}, kPlayersChallengeAgain},
      {"an information reply", kHeader + "I0name\0", {}, kPlayersNotList},
      {"a list without the single-packet header",
       std::string(4, '\0') + kList.substr(4),
       {},
       kPlayersNotList},
      {"lower-case type", kHeader + "d" + kList.substr(5), {}, kPlayersNotList},
      {"an HTTP error text", "HTTP/1.1 400 Bad Request\r\n\r\n", {}, kPlayersNotList},
      {"header alone", kHeader, {}, kPlayersNotList},
      {"an empty datagram", "", {}, kPlayersNotList},
  };
  for (const auto& c : cases) {
    auto got = parsePlayers(c.reply);
    if (c.error) {
      // Unlike the ASSERTs in expectPlayers, this one leaves the test and skips the remaining
      // cases.
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().text(), c.error) << c.name;
    } else {
      expectPlayers(c.name, got, c.players);
    }
  }
}

TEST(SortByScore, ScoreDescendingThenNameThenServerOrder) {
  struct Case {
    const char* name;
    std::vector<PlayerInfo> in;
    std::vector<std::string> order;
  };
  // The scores 2147483647 and -3 would overflow a comparison done by subtraction. "alice" before
  // "Zed" needs case folding, as the byte 'Z' (5A) is below 'a' (61); the same byte order puts
  // "Bob" before "bob" once folding finds them equal.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"scores, negative ones last",
       {{"a", -3, 0}, {"b", 10, 0}, {"c", 0, 0}, {"d", 2147483647, 0}},
       {"d", "b", "c", "a"}},
      {"equal scores by name, case ignored, Cyrillic after Latin",
       {{"борис", 5, 0}, {"Zed", 5, 0}, {"alice", 5, 0}, {"Анна", 5, 0}, {"", 5, 0}},
       {"", "alice", "Zed", "Анна", "борис"}},
      {"names equal but for case: upper-case bytes first",
       {{"bob", 1, 0}, {"Bob", 1, 0}},
       {"Bob", "bob"}},
  };
  for (const auto& c : cases) {
    // sortByScore works in place, so it gets a copy of the constant case.
    auto players = c.in;
    sortByScore(players);
    std::vector<std::string> names;
    for (const auto& p : players) names.push_back(p.name);
    EXPECT_EQ(names, c.order) << c.name;
  }
  // Players equal in both keys keep the server's order: told apart by their times.
  std::vector<PlayerInfo> twins = {{"x", 1, 30}, {"y", 2, 0}, {"x", 1, 10}, {"x", 1, 20}};
  // The times 30, 10, 20 run neither up nor down, so a sort that used time as a further key would
  // show.
  sortByScore(twins);
  ASSERT_EQ(twins.size(), 4u);
  EXPECT_EQ(twins[0].name, "y");
  EXPECT_EQ(twins[1].seconds, 30);
  EXPECT_EQ(twins[2].seconds, 10);
  EXPECT_EQ(twins[3].seconds, 20);
}

// Over UDP with the simulator: the challenge handshake, old servers that skip it, and what a
// broken server sends.
TEST(A2sPlayers, SimulatedServers) {
  struct Case {
    const char* name;
    SimServer server;
    std::vector<PlayerInfo> players;
    const char* error;  // set: fails with this text
    // Datagrams the server must have received: 2 when a challenge was answered, 1 when the first
    // reply settled the query.
    std::size_t requests;
  };
  // Same values as kListPlayers, so one expected list serves both the simulated and the captured
  // replies.
  const std::vector<tools::SimPlayer> sim = {{"Полярник", 31, 2710.5f, false},
                                             {"Tom & Jerry", -2, 65, false},
                                             {"", 0, 3, false},
                                             {"BOT 🔥", 7, 3600, true}};
  // The list is filled before the change runs, which lets the empty-server row clear it.
  auto server = [&](auto change) {
    SimServer s;
    s.playerList = sim;
    change(s);
    return s;
  };
  // In the last row the first reply counts as the challenge and is answered; the second ends the
  // query with an error, so a server repeating itself cannot keep the client asking.
  const std::vector<Case> cases = {
      {"challenge first", server([](SimServer&) {}), kListPlayers, nullptr, 2},
      {"an old server answers at once", server([](SimServer& s) { s.playersAtOnce = true; }),
       kListPlayers, nullptr, 1},
      {"an empty server", server([](SimServer& s) { s.playerList.clear(); }), {}, nullptr, 2},
      {"the captured list as raw bytes", server([](SimServer& s) { s.rawPlayers = kList; }),
       kListPlayers, nullptr, 1},
      {"a split-packet answer",
       server([](SimServer& s) { s.rawPlayers = simUnhex("feffffff0100000010") + kList; }),
       {},
       kPlayersSplit,
       1},
      {"a challenge every time: answered once",
       server([](SimServer& s) { s.rawPlayers = kChallenge; }),
       {},
       kPlayersChallengeAgain,
       2},
  };
  for (const auto& c : cases) {
    const std::string addr = simStart(c.server);
    auto got = a2sPlayers(addr);
    if (c.error) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().text(), c.error) << c.name;
    } else {
      expectPlayers(c.name, got, c.players);
    }
    auto reqs = simRequests(addr);
    // Checked before reqs is indexed below.
    ASSERT_EQ(reqs.size(), c.requests) << c.name;
    EXPECT_EQ(reqs[0], a2sPlayersRequest()) << c.name;
    if (c.requests == 2) {
      // The repeated-challenge row sets only rawPlayers, so it passes only while the default
      // challengeBytes equal the last four bytes of kChallenge, 00 A1 FF 7F.
      EXPECT_EQ(reqs[1], a2sPlayersRequest(c.server.challengeBytes)) << c.name;
    }
  }
}

TEST(A2sPlayers, ChallengeIsSentBackUnchanged) {
  SimServer server;
  // Leading zeros would be lost if the challenge were handled as a C string.
  server.challengeBytes = std::string("\x00\x00\xFE\x01", 4);
  server.playerList = {{"a", 1, 1, false}};
  const std::string addr = simStart(server);
  auto got = a2sPlayers(addr);
  expectPlayers("list", got, {{"a", 1, 1}});
  auto reqs = simRequests(addr);
  ASSERT_EQ(reqs.size(), 2u);
  // Built by hand rather than with a2sPlayersRequest, so an error in that function cannot hide
  // here.
  EXPECT_EQ(reqs[1], kHeader + "U" + server.challengeBytes);
}

// A silent server, and one that falls silent after its challenge: the platform's time-out, not
// before the deadline of each exchange.
TEST(A2sPlayers, NoAnswerCostsTheDeadline) {
  SimServer silent;
  silent.silent = true;
  A2sOptions opts;
  opts.deadline = 200ms;
  const std::string addr = simStart(silent);
  // Taken after the server has started, so only the query is timed.
  const auto t0 = std::chrono::steady_clock::now();
  auto got = a2sPlayers(addr, opts);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "сервер " + addr + " не ответил вовремя");
  // Only a lower bound, so a slow machine does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
  // A missing port is reported with a text of its own, distinct from the time-out.
  auto bad = a2sPlayers("127.0.0.1", opts);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "неверный адрес сервера «127.0.0.1»: нет порта");
}

}  // namespace
}  // namespace zentar
