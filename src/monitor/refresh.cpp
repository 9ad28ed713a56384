#include "monitor/refresh.h"

#include <memory>
#include <system_error>

#include "config/config.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/view.h"

namespace zentar {

std::map<std::string, ServerStatus> statuses;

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
    st.password = info->password;
  }
  queue.put(res{address, std::move(st)});
}

namespace {

// The addresses a refresh asks, in the configuration's order; entries without one are skipped.
std::vector<std::string> addressesOf(const Json* doc) {
  std::vector<std::string> ips;
  if (const Json* servers = jsonArray(doc, "servers")) {
    ips.reserve(servers->size());
    for (const Json& s : *servers) {
      std::string ip = jsonText(&s, "ip");
      if (!ip.empty()) ips.push_back(std::move(ip));
    }
  }
  return ips;
}

ServerStatus statusOf(const Result<ServerInfo>& info) {
  ServerStatus st;
  if (info) {
    st.online = true;
    st.players = info->players;
    st.max = info->max;
    st.ping = info->ping;
    st.password = info->password;
  }
  return st;
}

// Stores one refresh's answers together and announces the servers' change.
void store(std::vector<res>& answers) {
  {
    std::lock_guard lock(mu);
    for (auto& a : answers) statuses[a.ip] = std::move(a.info);
  }
  uiSync([] { changed(part::servers); });
}

}  // namespace

void refreshStatuses(const Json* doc, const ServerQueries& queries) {
  if (!doc) return;
  const std::vector<std::string> ips = addressesOf(doc);
  std::vector<res> answers;
  answers.reserve(ips.size());
  if (!ips.empty()) {
    std::vector<bool> delivered(ips.size());
    try {
      queries(ips, [&](std::size_t i, Result<ServerInfo> info) {
        if (i >= ips.size() || delivered[i]) return;
        delivered[i] = true;
        answers.push_back(res{ips[i], statusOf(info)});
      });
    } catch (const std::exception&) {
      // Out of memory or threads: the servers not yet answered count as not answering.
    }
    for (std::size_t i = 0; i < ips.size(); ++i) {
      if (!delivered[i]) answers.push_back(res{ips[i], ServerStatus{}});
    }
  }
  store(answers);
}

void refreshStatuses(const Json* doc, const ServerQuery& query) {
  if (!doc) return;
  const std::vector<std::string> ips = addressesOf(doc);
  // Shared with the threads, which may still be leaving queue.put when the refresh has its answers.
  auto queue = std::make_shared<ResQueue>(ips.size());
  std::vector<std::jthread> threads;
  threads.reserve(ips.size());
  for (const std::string& ip : ips) {
    try {
      threads.emplace_back([&ip, queue, &query] { queryTask(ip, *queue, query); });
    } catch (const std::system_error&) {
      // No thread to spare: the server could not be asked, which is what offline means here.
      queue->put(res{ip, ServerStatus{}});
    }
  }
  std::vector<res> answers;
  answers.reserve(ips.size());
  for (std::size_t i = 0; i < ips.size(); ++i) answers.push_back(queue->take());
  threads.clear();  // every thread has put its answer; wait for them to end
  store(answers);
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
  refreshStatuses(cfg(), ServerQueries([](const std::vector<std::string>& addresses,
                                          const A2sDone& done) { a2sInfoAll(addresses, done); }));
}

void statusesLoop(std::stop_token stop, std::function<void()> refresh, LoopSleep sleep) {
  if (!refresh) refresh = [] { refreshStatuses(); };
  if (!sleep) {
    sleep = [](std::chrono::milliseconds d, std::stop_token st) {
      // The stop request sets the flag under the mutex the wait holds, so it cannot slip in
      // between the check and the wait. (condition_variable_any's stop_token wait was seen to
      // miss a stop and hang under Wine.)
      std::mutex m;
      std::condition_variable cv;
      bool stopped = false;
      std::stop_callback wake(st, [&] {
        {
          std::lock_guard lock(m);
          stopped = true;
        }
        cv.notify_all();
      });
      std::unique_lock lock(m);
      cv.wait_for(lock, d, [&] { return stopped; });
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
