// The status refresh against simulated servers (both targets) and against steered queries
// (for the order of events: collection without the lock, concurrent refreshes, the loop).
#include "monitor/refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "values/status.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::simRequests;
using testing::SimServer;
using testing::simStart;

class Refresh : public testing::SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    std::lock_guard lock(mu);
    statuses.clear();
  }

  static std::map<std::string, ServerStatus> seen() {
    std::lock_guard lock(mu);
    return statuses;
  }

  int listRepaints() {
    view.drain();
    return view.changes(part::servers);
  }

  // The launcher's query with a short deadline, so silent servers cost little here.
  static Result<ServerInfo> quick(const std::string& address) {
    A2sOptions opts;
    opts.deadline = 300ms;
    return a2sInfo(address, opts);
  }
};

Json serversDoc(const std::vector<std::string>& ips) {
  Json list = Json::array();
  for (const auto& ip : ips) list.push_back({{"name", "Сервер " + ip}, {"ip", ip}});
  return {{"servers", list}};
}

TEST_F(Refresh, OfflineQueriesNothingAndRepaintsNothing) {
  std::atomic<int> queries{0};
  refreshStatuses(nullptr, [&](const std::string&) -> Result<ServerInfo> {
    ++queries;
    return ServerInfo{};
  });
  EXPECT_EQ(queries, 0);
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(listRepaints(), 0);
}

TEST_F(Refresh, NothingToQueryStillRepaints) {
  const std::vector<std::pair<const char*, const char*>> docs = {
      {"empty list", R"({"servers":[]})"},
      {"no addresses", R"({"servers":[{"name":"a"},{"name":"b","ip":""}]})"},
      {"addresses of other types",
       R"({"servers":[{"ip":27015},{"ip":null},{"ip":["1.2.3.4:1"]}]})"},
      {"elements that are not objects", R"({"servers":["1.2.3.4:27015",null,7]})"},
      {"servers not a list", R"({"servers":{"ip":"1.2.3.4:27015"}})"},
      {"no servers key", R"({"news":[]})"},
      {"null document", "null"},
      {"document is a list", R"([{"ip":"1.2.3.4:27015"}])"},
  };
  int repaints = 0;
  for (const auto& [name, text] : docs) {
    std::atomic<int> queries{0};
    Json doc = Json::parse(text);
    refreshStatuses(&doc, [&](const std::string&) -> Result<ServerInfo> {
      ++queries;
      return ServerInfo{};
    });
    EXPECT_EQ(queries, 0) << name;
    EXPECT_TRUE(seen().empty()) << name;
    EXPECT_EQ(listRepaints(), ++repaints) << name;
  }
}

TEST_F(Refresh, RecordsOfSimulatedServers) {
  SimServer answering;
  answering.players = 12;
  answering.max = 32;
  SimServer modern;
  modern.players = 9;
  modern.max = 24;
  modern.challenge = true;
  modern.goldsrc = true;
  SimServer silent;
  silent.silent = true;
  const std::string a = simStart(answering), b = simStart(modern), c = simStart(silent);
  Json doc = serversDoc({a, b, c, "", a});

  refreshStatuses(&doc, quick);

  auto got = seen();
  ASSERT_EQ(got.size(), 3u);
  struct Want {
    std::string ip;
    bool online;
    int players, max;
  };
  for (const auto& w : {Want{a, true, 12, 32}, Want{b, true, 9, 24}, Want{c, false, 0, 0}}) {
    const ServerStatus& st = got[w.ip];
    EXPECT_EQ(st.online, w.online) << w.ip;
    if (!w.online) {
      EXPECT_FALSE(st.players || st.max || st.ping) << w.ip;
      continue;
    }
    EXPECT_EQ(st.players, w.players) << w.ip;
    EXPECT_EQ(st.max, w.max) << w.ip;
    ASSERT_TRUE(st.ping) << w.ip;
    EXPECT_GE(*st.ping, 0) << w.ip;
  }
  // An address listed twice is queried twice and kept once.
  EXPECT_EQ(simRequests(a).size(), 2u);
  EXPECT_EQ(listRepaints(), 1);
}

TEST_F(Refresh, ServerThatFallsSilentKeepsOnlyOffline) {
  SimServer server;
  server.players = 5;
  server.max = 10;
  const std::string addr = simStart(server);
  Json doc = serversDoc({addr});
  refreshStatuses(&doc, quick);
  ASSERT_TRUE(seen()[addr].online);
  EXPECT_EQ(seen()[addr].players, 5);

  server.silent = true;
  testing::simSet(addr, server);
  refreshStatuses(&doc, quick);
  const ServerStatus st = seen()[addr];
  EXPECT_FALSE(st.online);
  EXPECT_FALSE(st.players);
  EXPECT_FALSE(st.max);
  EXPECT_FALSE(st.ping);
  EXPECT_EQ(listRepaints(), 2);
}

TEST_F(Refresh, LaunchersRefreshReadsThePublishedConfiguration) {
  SimServer server;
  server.players = 3;
  server.max = 16;
  const std::string addr = simStart(server);
  publishCfg(serversDoc({addr}));
  refreshStatuses();
  auto st = seen()[addr];
  EXPECT_TRUE(st.online);
  EXPECT_EQ(st.players, 3);
  EXPECT_EQ(st.max, 16);
}

// The launcher's own refresh of a configuration of 300 servers through the event loop: answering,
// challenging, slow and silent ones side by side; each record is what its server said.
TEST_F(Refresh, LaunchersRefreshOfManyServers) {
  constexpr int kServers = 300;
  std::vector<std::string> ips;
  std::vector<SimServer> servers;
  for (int i = 0; i < kServers; ++i) {
    SimServer s;
    s.players = i % 33;
    s.max = 32;
    s.challenge = i % 3 == 1;
    s.goldsrc = i % 4 == 2;
    s.delayMs = i % 5 == 3 ? 100 : 0;
    s.silent = i % 10 == 9;
    ips.push_back(simStart(s));
    ASSERT_FALSE(ips.back().empty());
    servers.push_back(s);
  }
  publishCfg(serversDoc(ips));
  refreshStatuses();
  auto got = seen();
  ASSERT_EQ(got.size(), ips.size());
  for (int i = 0; i < kServers; ++i) {
    const ServerStatus& st = got[ips[i]];
    EXPECT_EQ(st.online, !servers[i].silent) << ips[i];
    if (servers[i].silent) {
      EXPECT_FALSE(st.players || st.max || st.ping) << ips[i];
      continue;
    }
    EXPECT_EQ(st.players, servers[i].players) << ips[i];
    EXPECT_EQ(st.max, 32) << ips[i];
    EXPECT_TRUE(st.ping) << ips[i];
    EXPECT_EQ(simRequests(ips[i]).size(), servers[i].challenge ? 2u : 1u) << ips[i];
  }
  EXPECT_EQ(listRepaints(), 1);
}

// The records come in the order the queries finish, as each was stored when it came: an address
// listed twice keeps the answer that came last.
TEST_F(Refresh, RecordsStoredInTheOrderTheyCame) {
  Json doc = serversDoc({"a:1", "b:1", "a:1"});
  refreshStatuses(&doc, ServerQueries([](const std::vector<std::string>& ips, const A2sDone& done) {
    ASSERT_EQ(ips, (std::vector<std::string>{"a:1", "b:1", "a:1"}));
    done(2, ServerInfo{3, 10, 1});
    done(1, ServerInfo{2, 10, 1});
    done(0, ServerInfo{1, 10, 1});
  }));
  EXPECT_EQ(seen()["a:1"].players, 1);
  EXPECT_EQ(seen()["b:1"].players, 2);
  // Queries that never answer count as servers that did not answer.
  refreshStatuses(&doc, ServerQueries([](const std::vector<std::string>&, const A2sDone& done) {
    done(1, ServerInfo{5, 10, 1});
  }));
  EXPECT_FALSE(seen()["a:1"].online);
  EXPECT_EQ(seen()["b:1"].players, 5);
  EXPECT_EQ(listRepaints(), 2);
}

// While one server keeps a refresh waiting, `mu` stays free (painters and the status line go
// on) and none of the refresh's answers is visible yet; then all of them appear in one step.
TEST_F(Refresh, CollectsWithoutTheLockAndStoresTogether) {
  std::promise<void> fastDone, release;
  std::shared_future<void> released = release.get_future().share();
  auto query = [&](const std::string& address) -> Result<ServerInfo> {
    if (address == "slow:1") {
      released.wait();
      return ServerInfo{1, 2, 3};
    }
    fastDone.set_value();
    return ServerInfo{4, 5, 6};
  };
  Json doc = serversDoc({"slow:1", "fast:1"});
  std::thread refresh([&] { refreshStatuses(&doc, query); });
  fastDone.get_future().wait();
  {
    std::unique_lock lock(mu, std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock()) << "the refresh holds mu while it waits for answers";
    if (lock.owns_lock()) {
      EXPECT_TRUE(statuses.empty());
    }
  }
  setStatus("Профиль сохранён");  // would wait for the slow server if the lock were held
  EXPECT_EQ(listRepaints(), 0);
  release.set_value();
  refresh.join();
  auto got = seen();
  EXPECT_EQ(got["fast:1"].players, 4);
  EXPECT_EQ(got["slow:1"].players, 1);
  EXPECT_EQ(listRepaints(), 1);
}

// Two refreshes side by side (two clicks): both complete, both repaint, and every address ends
// with the record of the refresh that stored last.
TEST_F(Refresh, ConcurrentRefreshesLastStoreWins) {
  std::promise<void> firstAsking, release;
  std::shared_future<void> released = release.get_future().share();
  Json doc = serversDoc({"x:1"});
  std::thread first([&] {
    refreshStatuses(&doc, [&](const std::string&) -> Result<ServerInfo> {
      firstAsking.set_value();
      released.wait();
      return ServerInfo{1, 10, 5};
    });
  });
  firstAsking.get_future().wait();
  refreshStatuses(&doc, [](const std::string&) -> Result<ServerInfo> {
    return ServerInfo{2, 10, 5};
  });
  EXPECT_EQ(seen()["x:1"].players, 2);
  release.set_value();
  first.join();
  EXPECT_EQ(seen()["x:1"].players, 1);
  EXPECT_EQ(listRepaints(), 2);
}

TEST(ResQueueTest, FirstInFirstOutWithoutWaiting) {
  ResQueue q(3);
  for (const char* ip : {"a", "b", "c"}) q.put(res{ip, ServerStatus{true, 1, 2, 3}});
  for (const char* ip : {"a", "b", "c"}) {
    res r = q.take();
    EXPECT_EQ(r.ip, ip);
    EXPECT_TRUE(r.info.online);
  }
}

TEST(StatusesLoop, RefreshThenPauseUntilStopped) {
  struct Case {
    const char* name;
    int stopAfterPauses;  // 0: stopped before the loop starts
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"stopped before it starts", 0, {}},
      {"one pass", 1, {"refresh", "pause 20000"}},
      {"three passes",
       3,
       {"refresh", "pause 20000", "refresh", "pause 20000", "refresh", "pause 20000"}},
  };
  for (const auto& c : cases) {
    std::stop_source stop;
    if (c.stopAfterPauses == 0) stop.request_stop();
    std::vector<std::string> events;
    int pauses = 0;
    statusesLoop(
        stop.get_token(), [&] { events.push_back("refresh"); },
        [&](std::chrono::milliseconds d, std::stop_token) {
          events.push_back("pause " + std::to_string(d.count()));
          if (++pauses == c.stopAfterPauses) stop.request_stop();
        });
    EXPECT_EQ(events, c.want) << c.name;
  }
}

TEST(StatusesLoop, StopCutsThePauseShort) {
  std::promise<void> refreshed;
  std::atomic<int> refreshes{0};
  const auto t0 = std::chrono::steady_clock::now();
  {
    std::jthread loop([&](std::stop_token st) {
      statusesLoop(st, [&] {
        if (refreshes++ == 0) refreshed.set_value();
      });
    });
    refreshed.get_future().wait();
  }  // the handle requests the stop and joins here
  // A guard against a loop that sleeps its whole pause, not a measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kStatusesPause / 2);
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace zentar
