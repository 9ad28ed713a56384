// The status refresh: every configured server queried at once, the answers kept in
// `statuses` for the banner and the server list, at start, every 20 seconds and on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "monitor/a2s.h"

namespace zentar {

// The status record of one address. The counts and the ping are present only when the last
// query of the address succeeded, so a server that stops answering shows none of its old values.
struct ServerStatus {
  bool online = false;
  std::optional<int> players;
  std::optional<int> max;
  std::optional<std::int64_t> ping;
  bool password = false;  // the server's information says joining needs a password
};

// Address (the configuration's "ip" exactly as written) -> its last status record. Guarded by
// `mu` (values/status.h); refreshes add and replace entries, nothing removes them.
extern std::map<std::string, ServerStatus> statuses;

// The message from a query task to its refresh.
struct res {
  std::string ip;
  ServerStatus info;
};

// The results queue of one refresh: first in, first out, with room for every task the refresh
// starts, so handing over a result never waits.
class ResQueue {
 public:
  explicit ResQueue(std::size_t room);
  void put(res r);  // any thread; never blocks
  res take();       // waits for the next message

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<res> items_;
  std::size_t next_ = 0;
};

// The query behind one server's record, for a caller that steers each query itself (tests). Each
// such query blocks its own thread.
using ServerQuery = std::function<Result<ServerInfo>(const std::string& address)>;

// The queries behind one refresh: every address asked, each answer handed to `done` as it comes.
// The launcher's is a2sInfoAll with its defaults: one event loop, whatever the number of servers.
using ServerQueries =
    std::function<void(const std::vector<std::string>& addresses, const A2sDone& done)>;

// One server's query: a2sInfo, its record (online only on success), the message into the queue.
void queryTask(const std::string& address, ResQueue& queue, const ServerQuery& query);

// One refresh of every server of the configuration document `doc`; nothing at all when `doc`
// is nullptr. Each address (an entry listed twice is asked twice) is queried, all at once,
// through `queries` on the calling thread. The answers are collected without holding `mu` (a
// silent server must not freeze every paint and status change for its whole time-out) and then
// stored under `mu` in one step, in the order they came, so they become visible together; then
// the server list and the banner are repainted through the UI queue. Returns when every query
// it started has delivered. Background threads only; refreshes may overlap, and the one that
// stores last wins.
void refreshStatuses(const Json* doc, const ServerQueries& queries);
// The same with steered queries: each runs on a thread of its own, all at once, and every
// thread has ended when the refresh returns.
void refreshStatuses(const Json* doc, const ServerQuery& query);
// The launcher's refresh: the configuration retry below if one is set, then a refresh of the
// published configuration with a2sInfoAll (one thread for all servers, and one more while names
// are looked up).
void refreshStatuses();

// What the launcher's refresh does first, on its own thread: set by the shell while the launcher
// is offline, to fetch the configuration again (and bring everything online when it arrives);
// cleared again once it has. Empty: nothing. Any thread.
void setConfigRetry(std::function<void()> retry);

// 20 seconds from the end of one refresh to the start of the next.
inline constexpr std::chrono::seconds kStatusesPause{20};

// A pause of the status loop: waits `d` unless `stop` is requested first.
using LoopSleep = std::function<void(std::chrono::milliseconds d, std::stop_token stop)>;

// The status loop: a refresh, then the pause, again and again until `stop` is requested (checked
// before each refresh and after each pause). `refresh` defaults to refreshStatuses(), `sleep` to
// a wait that a stop request cuts short.
void statusesLoop(std::stop_token stop, std::function<void()> refresh = {}, LoopSleep sleep = {});

// Runs the launcher's status loop on its own thread, not as a task: it never ends by itself, so
// a task-idle wait would never see it finish. Destroying the handle requests the stop and waits
// for the current refresh (up to one query time-out); a program that must not wait at exit
// detaches the handle instead, abandoning the loop with the process.
std::jthread startStatusesLoop();

}  // namespace zentar
