// Every server's query from one event loop, against simulated servers on loopback: the same
// cases run natively and as the Windows binary under Wine (against the native simulator).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/a2s.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::simRequests;
using testing::SimServer;
using testing::simStart;

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

// What a query of one kind of server must come to.
enum class Want { counts, shortPacket, noAnswer };

struct Kind {
  const char* name;
  std::function<void(SimServer&)> make;
  Want want;
  std::size_t requests;  // datagrams the server gets per query; 0: not checked
};

// Every way a server answers or fails, as a2sInfo meets them one at a time.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"answers at once", [](SimServer&) {}, Want::counts, 1},
      {"GoldSrc reply first", [](SimServer& s) { s.goldsrc = true; }, Want::counts, 1},
      {"challenge", [](SimServer& s) { s.challenge = true; }, Want::counts, 2},
      {"challenge, GoldSrc",
       [](SimServer& s) {
         s.challenge = true;
         s.goldsrc = true;
       },
       Want::counts, 2},
      {"slow", [](SimServer& s) { s.delayMs = 100; }, Want::counts, 1},
      {"slow, with a challenge",
       [](SimServer& s) {
         s.delayMs = 100;
         s.challenge = true;
       },
       Want::counts, 2},
      // Each round trip takes most of the deadline: each has a deadline of its own, so the
      // first one's running out while the second waits is no failure (1100 ms a trip against
      // the 1500 ms the table runs with).
      {"slow on each trip, with a challenge",
       [](SimServer& s) {
         s.delayMs = 1100;
         s.challenge = true;
       },
       Want::counts, 2},
      // The challenge comes twice, the copy while the challenged request waits: the copy is not
      // taken for the answer to that request.
      {"challenge repeated late",
       [](SimServer& s) {
         s.delayMs = 200;
         s.challenge = true;
         s.challengeAgainMs = 100;
       },
       Want::counts, 2},
      {"extra data", [](SimServer& s) { s.extraData = true; }, Want::counts, 1},
      {"silent", [](SimServer& s) { s.silent = true; }, Want::noAnswer, 1},
      {"silent after its challenge", [](SimServer& s) { s.silentAfterChallenge = true; },
       Want::noAnswer, 2},
      {"later than the deadline", [](SimServer& s) { s.delayMs = 4000; }, Want::noAnswer, 1},
      {"split reply", [](SimServer& s) { s.split = 40; }, Want::shortPacket, 1},
      {"truncated reply", [](SimServer& s) { s.truncate = 40; }, Want::shortPacket, 1},
      {"challenge after the challenge",
       [](SimServer& s) { s.raw = kHeader + "A" + std::string("\x01\x02\x03\x04", 4); },
       Want::shortPacket, 2},
      {"not an information reply", [](SimServer& s) { s.raw = "HTTP/1.1 400 Bad Request"; },
       Want::shortPacket, 1},
  };
  return k;
}

struct Got {
  int calls = 0;
  Result<ServerInfo> info = Error::of("не доставлен");
};

// Runs the loop and checks each address is delivered once, on the calling thread.
std::vector<Got> askAll(const std::vector<std::string>& addresses, const A2sOptions& opts) {
  std::vector<Got> got(addresses.size());
  const auto self = std::this_thread::get_id();
  std::size_t otherThread = 0;
  a2sInfoAll(
      addresses,
      [&](std::size_t i, Result<ServerInfo> info) {
        if (std::this_thread::get_id() != self) ++otherThread;
        if (i >= got.size()) {
          ADD_FAILURE() << "index " << i << " out of range";
          return;
        }
        ++got[i].calls;
        got[i].info = std::move(info);
      },
      opts);
  EXPECT_EQ(otherThread, 0u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].calls, 1) << addresses[i];
  return got;
}

// 300 servers of every kind in one loop, each with counts of its own: every result is what that
// server said (or its failure as a2sInfo words it), and every server got the requests a2sInfo
// would have sent it.
TEST(A2sInfoAll, ManyServersOfEveryKindAtOnce) {
  constexpr int kServers = 300;
  std::vector<std::string> addresses;
  std::vector<const Kind*> kindOf;
  std::vector<SimServer> servers;
  for (int i = 0; i < kServers; ++i) {
    const Kind& k = kinds()[i % kinds().size()];
    SimServer s;
    s.players = i % 33;
    s.max = 32 + i % 7;
    s.challengeBytes = std::string{'\x00', static_cast<char>(i), '\xFF', '\x7F'};
    k.make(s);
    addresses.push_back(simStart(s));
    ASSERT_FALSE(addresses.back().empty());
    kindOf.push_back(&k);
    servers.push_back(s);
  }
  A2sOptions opts;
  opts.deadline = 1500ms;
  const auto got = askAll(addresses, opts);
  for (int i = 0; i < kServers; ++i) {
    const Kind& k = *kindOf[i];
    const std::string what = std::string(k.name) + " at " + addresses[i];
    const auto& info = got[i].info;
    switch (k.want) {
      case Want::counts:
        ASSERT_TRUE(info.ok()) << what << ": " << info.error().text();
        EXPECT_EQ(info->players, servers[i].players) << what;
        EXPECT_EQ(info->max, servers[i].max) << what;
        EXPECT_GE(info->ping, 0) << what;
        break;
      case Want::shortPacket:
        ASSERT_FALSE(info.ok()) << what;
        EXPECT_EQ(info.error().text(), "short packet") << what;
        break;
      case Want::noAnswer:
        ASSERT_FALSE(info.ok()) << what;
        EXPECT_EQ(info.error().text(), "сервер " + addresses[i] + " не ответил вовремя") << what;
        break;
    }
    const auto reqs = simRequests(addresses[i]);
    EXPECT_EQ(reqs.size(), k.requests) << what;
    if (!reqs.empty()) {
      EXPECT_EQ(reqs[0], a2sRequest()) << what;
    }
    // The challenge goes back exactly as this server sent it, not another server's.
    if (servers[i].challenge && reqs.size() == 2) {
      EXPECT_EQ(reqs[1], a2sRequest(servers[i].challengeBytes)) << what;
    }
  }
}

// Addresses beside the servers: ones that fail before any datagram, a name that needs the
// resolver, a closed port, and one server listed three times (asked three times, each answer
// its own).
TEST(A2sInfoAll, AddressesNamesClosedPortsAndRepeats) {
  SimServer plain;
  plain.players = 7;
  plain.max = 20;
  SimServer challenged = plain;
  challenged.challenge = true;
  challenged.players = 8;
  const std::string a = simStart(plain), c = simStart(challenged);
  const std::string closed = simStart(SimServer{});
  testing::simStop(closed);
  const std::string port = a.substr(a.rfind(':') + 1);
  struct Case {
    std::string address;
    int players;        // -1: fails
    const char* error;  // the failure's text; nullptr: the time-out text
  };
  const std::vector<Case> cases = {
      {a, 7, nullptr},
      {"127.0.0.1", -1, "неверный адрес сервера «127.0.0.1»: нет порта"},
      {c, 8, nullptr},
      {"localhost:" + port, 7, nullptr},
      {"127.0.0.1:65536", -1,
       "неверный адрес сервера «127.0.0.1:65536»: порт должен быть числом от 0 до 65535"},
      {closed, -1, nullptr},
      {a, 7, nullptr},
      {c, 8, nullptr},
      {"", -1, "неверный адрес сервера «»: нет порта"},
      {a, 7, nullptr},
  };
  std::vector<std::string> addresses;
  for (const auto& k : cases) addresses.push_back(k.address);
  A2sOptions opts;
  opts.deadline = 1000ms;
  const auto got = askAll(addresses, opts);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& k = cases[i];
    const auto& info = got[i].info;
    if (k.players >= 0) {
      ASSERT_TRUE(info.ok()) << k.address << ": " << info.error().text();
      EXPECT_EQ(info->players, k.players) << k.address;
      EXPECT_EQ(info->max, 20) << k.address;
    } else {
      ASSERT_FALSE(info.ok()) << k.address;
      EXPECT_EQ(info.error().text(),
                k.error ? std::string(k.error) : "сервер " + k.address + " не ответил вовремя");
    }
  }
  // Three entries and the name make four queries of a; two entries make four requests of c.
  EXPECT_EQ(simRequests(a).size(), 4u);
  EXPECT_EQ(simRequests(c).size(), 4u);
}

// The ping comes from the options' clock, as a2sInfo's does: its start, then the answer.
TEST(A2sInfoAll, PingFromTheGivenClock) {
  SimServer server;
  server.players = 2;
  const std::string addr = simStart(server);
  const auto t0 = Clock::now();
  std::vector<Clock::time_point> times = {t0, t0 + 1900us};
  std::size_t calls = 0;
  A2sOptions opts;
  opts.now = [&] { return times[std::min(calls++, times.size() - 1)]; };
  const auto got = askAll({addr}, opts);
  ASSERT_TRUE(got[0].info.ok()) << got[0].info.error().text();
  EXPECT_EQ(got[0].info->ping, 1);
  EXPECT_EQ(calls, 2u);
}

TEST(A2sInfoAll, NothingToAsk) {
  int calls = 0;
  a2sInfoAll({}, [&](std::size_t, Result<ServerInfo>) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(A2sSocketCount, OnePerSixtyFourQueriesUpToThirtyTwo) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {0, 1}, {1, 1}, {64, 1}, {65, 2}, {500, 8}, {2048, 32}, {5000, 32}, {100000, 32},
  };
  for (auto [count, want] : cases) EXPECT_EQ(a2sSocketCount(count), want) << count;
}

}  // namespace
}  // namespace zentar
