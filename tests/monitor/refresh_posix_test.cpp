// What a refresh costs the process, read from /proc: its threads and sockets while every query
// is in flight.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "monitor/refresh.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "values/status.h"

namespace zentar {
namespace {

using testing::SimServer;
using testing::simStart;

struct Counts {
  int threads = 0, sockets = 0;
};

Counts countNow() {
  Counts c;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) c.threads += e->d_name[0] != '.';
    closedir(d);
  }
  if (DIR* d = opendir("/proc/self/fd")) {
    char target[64];
    while (dirent* e = readdir(d)) {
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, n).rfind("socket:", 0) == 0) ++c.sockets;
    }
    closedir(d);
  }
  return c;
}

// Reads the counts over and over on a thread of its own until stopped; keeps the highest.
class Sampler {
 public:
  Sampler() : thread_([this] { run(); }) {}
  Counts stop() {
    done_ = true;
    thread_.join();
    return peak_;
  }

 private:
  void run() {
    while (!done_) {
      Counts c = countNow();
      peak_.threads = std::max(peak_.threads, c.threads);
      peak_.sockets = std::max(peak_.sockets, c.sockets);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> done_{false};
  Counts peak_;
  std::thread thread_;
};

class RefreshCost : public testing::SpineTest {};

// 300 servers that answer late (so every query is in flight together), some silent, some with
// a challenge, and two names for the resolver: the refresh runs on the calling thread plus at
// most one more, and holds a bounded pool of sockets, however many servers there are.
TEST_F(RefreshCost, OneLoopThreadAndAFewSocketsForThreeHundredServers) {
  constexpr int kServers = 300;
  Json list = Json::array();
  std::string first;
  for (int i = 0; i < kServers; ++i) {
    SimServer s;
    s.players = i % 20;
    s.delayMs = 300;
    s.challenge = i % 2 == 0;
    s.silent = i % 10 == 9;
    std::string ip = simStart(s);
    ASSERT_FALSE(ip.empty());
    if (first.empty()) first = ip;
    list.push_back({{"name", "Сервер"}, {"ip", ip}});
  }
  const std::string port = first.substr(first.rfind(':') + 1);
  list.push_back({{"name", "по имени"}, {"ip", "localhost:" + port}});
  list.push_back({{"name", "по имени"}, {"ip", "localhost:" + port}});
  publishCfg(Json{{"servers", list}});
  {
    std::lock_guard lock(mu);
    statuses.clear();
  }

  Sampler sampler;
  const Counts base = countNow();  // this thread, the sampler, the simulator and the rest
  refreshStatuses();
  const Counts peak = sampler.stop();

  EXPECT_LE(peak.threads - base.threads, 1) << "threads during the refresh beyond the caller's";
  const int sockets = static_cast<int>(2 * a2sSocketCount(kServers + 2));
  EXPECT_LE(peak.sockets - base.sockets, sockets);
  std::lock_guard lock(mu);
  int online = 0;
  for (const auto& [ip, st] : statuses) online += st.online;
  EXPECT_EQ(online, kServers - kServers / 10 + 1);  // the two names are one address
}

}  // namespace
}  // namespace zentar
