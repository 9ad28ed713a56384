#include "monitor/refresh.h"

#include <deque>
#include <memory>
#include <system_error>

#include "app/values/status.h"
#include "app/values/tasks.h"
#include "app/values/view.h"
#include "config/config.h"

namespace zentar {

std::map<std::string, ServerStatus> statuses;

namespace {

// The threads that run query tasks, kept between refreshes. Creating and tearing down one thread
// per server costs more than the queries themselves once there are hundreds of servers (most of
// a refresh's time beyond its slowest server went there), so a task takes an idle worker and only
// adds a thread when none is free. A worker idle for a minute ends; the status loop's refresh
// every 20 seconds keeps one per server alive.
class QueryWorkers {
 public:
  // Runs `job` on a worker at once; throws std::system_error when no thread can be added.
  void run(std::function<void()> job) {
    {
      std::lock_guard lock(m_);
      if (idle_ > jobs_.size()) {
        jobs_.push_back(std::move(job));
        cv_.notify_one();
        return;
      }
    }
    std::thread([this, job = std::move(job)] {
      runGuarded(job);
      work();
    }).detach();
  }

 private:
  static constexpr std::chrono::seconds kIdleLife{60};

  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      bool got = cv_.wait_for(lock, kIdleLife, [this] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      runGuarded(job);
      lock.lock();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
};

// Never destroyed: detached workers wait on it until the process ends.
QueryWorkers& queryWorkers() {
  static auto* w = new QueryWorkers;
  return *w;
}

}  // namespace

ResQueue::ResQueue(std::size_t room) { items_.reserve(room); }

void ResQueue::put(res r) {
  {
    std::lock_guard lock(m_);
    items_.push_back(std::move(r));
  }
  cv_.notify_one();
}

res ResQueue::take() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return next_ < items_.size(); });
  return std::move(items_[next_++]);
}

void queryTask(const std::string& address, ResQueue& queue, const ServerQuery& query) {
  ServerStatus st;
  // Every task puts its answer, or the refresh would wait for it forever: a query that throws
  // (out of memory) counts as a server that did not answer.
  Result<ServerInfo> info = Error::of("нет ответа");
  try {
    info = query(address);
  } catch (const std::exception&) {
  }
  if (info) {
    st.online = true;
    st.players = info->players;
    st.max = info->max;
    st.ping = info->ping;
  }
  queue.put(res{address, std::move(st)});
}

void refreshStatuses(const Json* doc, const ServerQuery& query) {
  if (!doc) return;
  const Json* servers = jsonArray(doc, "servers");
  const std::size_t room = servers ? servers->size() : 0;
  // Shared with the tasks, which may still be leaving queue.put when the refresh has its answers.
  auto queue = std::make_shared<ResQueue>(room);
  auto ask = std::make_shared<const ServerQuery>(query);
  std::size_t started = 0;
  if (servers) {
    for (const Json& s : *servers) {
      std::string ip = jsonText(&s, "ip");
      if (ip.empty()) continue;
      ++started;
      try {
        queryWorkers().run([ip, queue, ask] { queryTask(ip, *queue, *ask); });
      } catch (const std::system_error&) {
        // No thread to spare: the server could not be asked, which is what offline means here.
        queue->put(res{ip, ServerStatus{}});
      }
    }
  }
  std::vector<res> answers;
  answers.reserve(started);
  for (std::size_t i = 0; i < started; ++i) answers.push_back(queue->take());
  {
    std::lock_guard lock(mu);
    for (auto& a : answers) statuses[a.ip] = std::move(a.info);
  }
  // The banner names the main server's state too, so it follows every refresh as the list does.
  uiSync([] {
    repaint(Widget::serverList);
    repaint(Widget::bannerView);
  });
}

namespace {
std::mutex retryMu;
std::function<void()>& configRetry() {
  static auto* retry = new std::function<void()>;  // never destroyed: loops run until the end
  return *retry;
}
}  // namespace

void setConfigRetry(std::function<void()> retry) {
  std::lock_guard lock(retryMu);
  configRetry() = std::move(retry);
}

void refreshStatuses() {
  std::function<void()> retry;
  {
    std::lock_guard lock(retryMu);
    retry = configRetry();
  }
  if (retry) retry();
  refreshStatuses(cfg(), [](const std::string& address) { return a2sInfo(address); });
}

void statusesLoop(std::stop_token stop, std::function<void()> refresh, LoopSleep sleep) {
  if (!refresh) refresh = [] { refreshStatuses(); };
  if (!sleep) {
    sleep = [](std::chrono::milliseconds d, std::stop_token st) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      cv.wait_for(lock, st, d, [] { return false; });
    };
  }
  while (!stop.stop_requested()) {
    runGuarded(refresh);  // a pass that fails is reported; the loop goes on
    if (stop.stop_requested()) break;
    sleep(kStatusesPause, stop);
  }
}

std::jthread startStatusesLoop() {
  return std::jthread([](std::stop_token stop) { statusesLoop(stop); });
}

}  // namespace zentar
