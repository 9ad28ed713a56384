// A round over many servers: the information and the player query of every server from one event
// loop, against simulated servers on loopback (natively, and as the Windows binary under Wine
// against the native simulator).
#include "monitor/a2s_round.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/gamesim.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::simRequests;
using testing::SimServer;
using testing::simStart;

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

struct Got {
  int calls = 0;
  A2sRoundAnswer answer{Error::of("не доставлен"), Error::of("не доставлен")};
};

// Runs the round and checks each address is delivered exactly once, on the calling thread.
std::vector<Got> round(const std::vector<std::string>& addresses, const A2sOptions& opts) {
  std::vector<Got> got(addresses.size());
  const auto self = std::this_thread::get_id();
  std::size_t otherThread = 0;
  a2sRoundAll(
      addresses,
      [&](std::size_t i, A2sRoundAnswer answer) {
        if (std::this_thread::get_id() != self) ++otherThread;
        if (i >= got.size()) {
          ADD_FAILURE() << "index " << i << " out of range";
          return;
        }
        ++got[i].calls;
        got[i].answer = std::move(answer);
      },
      opts);
  EXPECT_EQ(otherThread, 0u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].calls, 1) << addresses[i];
  return got;
}

// The datagrams a server got of one kind ('T' information, 'U' players), oldest first.
std::vector<std::string> requestsOf(const std::string& address, char type) {
  std::vector<std::string> out;
  for (auto& r : simRequests(address))
    if (r.size() >= 5 && r.compare(0, 4, kHeader) == 0 && r[4] == type) out.push_back(r);
  return out;
}

std::string timeoutText(const std::string& address) {
  return "сервер " + address + " не ответил вовремя";
}

// A server with a list of its own: names and scores no other server has.
SimServer withPlayers(int i, int count) {
  SimServer s;
  s.max = 32;
  s.challengeBytes = std::string{'\x00', static_cast<char>(i), '\xFF', static_cast<char>(i >> 8)};
  for (int k = 0; k < count; ++k)
    s.playerList.push_back(
        {"Игрок " + std::to_string(i) + "-" + std::to_string(k), i * 100 + k, 10.0f * k});
  return s;
}

void expectList(const std::string& what, const A2sRoundAnswer& a, const SimServer& s) {
  ASSERT_TRUE(a.info.ok()) << what << ": " << a.info.error().text();
  EXPECT_EQ(a.info->players, static_cast<int>(s.playerList.size())) << what;
  EXPECT_EQ(a.info->max, s.max) << what;
  EXPECT_GE(a.info->ping, 0) << what;
  ASSERT_TRUE(a.players.ok()) << what << ": " << a.players.error().text();
  ASSERT_EQ(a.players->size(), s.playerList.size()) << what;
  for (std::size_t k = 0; k < s.playerList.size(); ++k) {
    EXPECT_EQ((*a.players)[k].name, s.playerList[k].name) << what << " #" << k;
    EXPECT_EQ((*a.players)[k].score, s.playerList[k].score) << what << " #" << k;
    EXPECT_EQ((*a.players)[k].seconds, s.playerList[k].duration) << what << " #" << k;
  }
}

// 240 servers in one loop, each with a list of its own, a quarter demanding a challenge on the
// information query too and a quarter old ones that send the list without one: every server's
// two answers are its own, and each got exactly the requests the single queries would send.
TEST(A2sRoundAll, InformationAndPlayersOfManyServersInOneLoop) {
  constexpr int kServers = 240;
  std::vector<std::string> addresses;
  std::vector<SimServer> servers;
  for (int i = 0; i < kServers; ++i) {
    SimServer s = withPlayers(i, i % 9);
    s.challenge = i % 4 == 1;
    s.playersAtOnce = i % 4 == 2;
    addresses.push_back(simStart(s));
    ASSERT_FALSE(addresses.back().empty());
    servers.push_back(s);
  }
  A2sOptions opts;
  opts.deadline = 1500ms;
  const auto got = round(addresses, opts);
  for (int i = 0; i < kServers; ++i) {
    const SimServer& s = servers[i];
    const std::string what = "server " + std::to_string(i) + " at " + addresses[i];
    expectList(what, got[i].answer, s);
    const auto info = requestsOf(addresses[i], 'T');
    const auto players = requestsOf(addresses[i], 'U');
    ASSERT_EQ(info.size(), s.challenge ? 2u : 1u) << what;
    EXPECT_EQ(info[0], a2sRequest()) << what;
    if (s.challenge) {
      EXPECT_EQ(info[1], a2sRequest(s.challengeBytes)) << what;
    }
    ASSERT_EQ(players.size(), s.playersAtOnce ? 1u : 2u) << what;
    EXPECT_EQ(players[0], a2sPlayersRequest()) << what;
    // The challenge goes back as this server sent it, not another server's.
    if (!s.playersAtOnce) {
      EXPECT_EQ(players[1], a2sPlayersRequest(s.challengeBytes)) << what;
    }
  }
}

// Servers that fail among ones that answer: a silent one loses both queries to the deadline; one
// that answers only the information query is online without a list; one that sends a second
// challenge where the list belongs; one silent after the player query's challenge; and addresses
// that fail before a datagram. The servers around them are untouched.
TEST(A2sRoundAll, SilentServersAndServersAnsweringOnlyInformation) {
  SimServer good = withPlayers(1, 3);
  SimServer silent = withPlayers(2, 3);
  silent.silent = true;
  SimServer infoOnly = withPlayers(3, 4);
  infoOnly.silentToPlayers = true;
  SimServer refuses = withPlayers(4, 2);
  refuses.rawPlayers = kHeader + "A" + std::string("\x01\x02\x03\x04", 4);
  SimServer challenged = withPlayers(5, 5);
  challenged.challenge = true;
  const std::string g = simStart(good), q = simStart(silent), o = simStart(infoOnly),
                    r = simStart(refuses), c = simStart(challenged);
  ASSERT_FALSE(g.empty() || q.empty() || o.empty() || r.empty() || c.empty());
  const std::vector<std::string> addresses = {g, q, "127.0.0.1", o, r, c, "127.0.0.1:65536", g};
  A2sOptions opts;
  opts.deadline = 1500ms;
  const auto got = round(addresses, opts);

  expectList("good", got[0].answer, good);
  expectList("good, listed again", got[7].answer, good);
  expectList("challenged", got[5].answer, challenged);

  ASSERT_FALSE(got[1].answer.info.ok());
  EXPECT_EQ(got[1].answer.info.error().text(), timeoutText(q));
  ASSERT_FALSE(got[1].answer.players.ok());
  EXPECT_EQ(got[1].answer.players.error().text(), timeoutText(q));
  EXPECT_EQ(requestsOf(q, 'T').size(), 1u);
  EXPECT_EQ(requestsOf(q, 'U').size(), 1u);

  ASSERT_TRUE(got[3].answer.info.ok()) << got[3].answer.info.error().text();
  EXPECT_EQ(got[3].answer.info->players, 4);
  ASSERT_FALSE(got[3].answer.players.ok());
  EXPECT_EQ(got[3].answer.players.error().text(), timeoutText(o));
  EXPECT_EQ(requestsOf(o, 'U'), std::vector<std::string>{a2sPlayersRequest()});

  ASSERT_TRUE(got[4].answer.info.ok()) << got[4].answer.info.error().text();
  ASSERT_FALSE(got[4].answer.players.ok());
  EXPECT_EQ(got[4].answer.players.error().text(), kPlayersChallengeAgain);
  EXPECT_EQ(requestsOf(r, 'U'), (std::vector<std::string>{
                                    a2sPlayersRequest(),
                                    a2sPlayersRequest(std::string("\x01\x02\x03\x04", 4))}));

  for (std::size_t i : {2u, 6u}) {
    ASSERT_FALSE(got[i].answer.info.ok()) << addresses[i];
    ASSERT_FALSE(got[i].answer.players.ok()) << addresses[i];
    EXPECT_EQ(got[i].answer.info.error().text(), got[i].answer.players.error().text());
  }
  EXPECT_EQ(got[2].answer.info.error().text(), "неверный адрес сервера «127.0.0.1»: нет порта");
}

// The player query's challenge is a round trip of its own with its own deadline: a server that
// takes most of the deadline on each trip still gives its list (1100 ms a trip against 1500 ms),
// and each server gets back its own challenge bytes.
TEST(A2sRoundAll, ChallengeOnThePlayerQuery) {
  SimServer slow = withPlayers(7, 6);
  slow.delayMs = 1100;
  SimServer other = withPlayers(8, 2);
  other.challengeBytes = std::string("\x09\x00\x07\xFE", 4);
  const std::string s = simStart(slow), o = simStart(other);
  ASSERT_FALSE(s.empty() || o.empty());
  A2sOptions opts;
  opts.deadline = 1500ms;
  const auto got = round({s, o}, opts);
  expectList("slow", got[0].answer, slow);
  expectList("other", got[1].answer, other);
  EXPECT_EQ(requestsOf(s, 'U'), (std::vector<std::string>{a2sPlayersRequest(),
                                                          a2sPlayersRequest(slow.challengeBytes)}));
  EXPECT_EQ(requestsOf(o, 'U'), (std::vector<std::string>{
                                    a2sPlayersRequest(), a2sPlayersRequest(other.challengeBytes)}));
}

TEST(A2sRoundAll, NothingToAsk) {
  int calls = 0;
  a2sRoundAll({}, [&](std::size_t, A2sRoundAnswer) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace zentar
