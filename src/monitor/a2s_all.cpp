// Every server's information query from one event loop: the state of each query, the sockets
// they share, the deadlines in the order they were set, and the helper thread for name lookups.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "monitor/a2s.h"
#include "platform/udp.h"

// GCC 12 takes the members of a Result<ServerInfo> that holds an error (a disengaged optional)
// for maybe-uninitialized when it is moved on through std::function: a known false positive of
// that release, which the texts in ServerInfo bring out here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

// A batch of sends between two looks at the sockets, so the first answers are read while later
// requests still go out and no receive queue fills up behind a long run of sends.
constexpr std::size_t kSendBurst = 64;
// While names are being looked up, the loop looks for finished lookups at least this often.
constexpr std::chrono::milliseconds kLookupPoll{5};

struct Query {
  UdpEndpoint to;
  std::string challenge;       // empty on the first round trip
  int trip = 0;                // 0: the first request; 1: the challenged one
  std::uint32_t exchange = 0;  // counts sends, so a deadline of an earlier exchange is ignored
  std::size_t socket = 0;      // where the current exchange was sent from
  bool armed = false;          // the current exchange's deadline is set
  bool waiting = false;        // sent, no datagram yet
  bool done = false;
  std::chrono::steady_clock::time_point t0;  // on the ping's clock
};

struct Deadline {
  Clock::time_point at;
  std::size_t query;
  std::uint32_t exchange;
};

// What the lookup thread hands over.
struct Lookup {
  std::size_t query;
  Result<UdpEndpoint> to;
  std::chrono::steady_clock::time_point t0;
};

class Loop {
 public:
  Loop(const std::vector<std::string>& addresses, const A2sDone& done, const A2sOptions& opts)
      : addresses_(addresses), done_(done), opts_(opts), queries_(addresses.size()) {}

  void run() {
    std::vector<std::size_t> names;
    std::size_t count[2] = {0, 0};
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      if (udpNeedsLookup(addresses_[i])) {
        names.push_back(i);
        continue;
      }
      const auto t0 = now();
      auto to = udpResolve(addresses_[i]);
      if (!to) {
        finish(i, to.error());
        continue;
      }
      ++count[to->v6];
      start(i, *to, t0);
    }
    // Names may resolve to either family; they count towards both pools.
    for (int f = 0; f < 2; ++f) perFamily_[f] = a2sSocketCount(count[f] + names.size());
    sockets_.resize(2 * 2 * kA2sSocketsMax);
    socketErrors_.resize(sockets_.size());

    std::jthread lookups;
    if (!names.empty()) {
      lookupsLeft_ = names.size();
      lookups = std::jthread([this, names = std::move(names)] {
        for (std::size_t i : names) {
          const auto t0 = now();
          Lookup l{i, udpResolve(addresses_[i]), t0};
          std::lock_guard lock(lookupMu_);
          looked_.push_back(std::move(l));
        }
      });
    }
    while (finished_ < addresses_.size()) step();
  }

 private:
  std::chrono::steady_clock::time_point now() const {
    return opts_.now ? opts_.now() : std::chrono::steady_clock::now();
  }

  void finish(std::size_t i, Result<ServerInfo> info) {
    queries_[i].done = true;
    queries_[i].waiting = false;
    ++finished_;
    done_(i, std::move(info));
  }

  void start(std::size_t i, const UdpEndpoint& to, std::chrono::steady_clock::time_point t0) {
    queries_[i].to = to;
    queries_[i].t0 = t0;
    toSend_.push_back(i);
  }

  // The socket of query i's current round trip. A query keeps its slot for both round trips, but
  // each round trip has its own sockets, so a late datagram of the first exchange never reaches
  // the second one (as with a fresh socket per exchange).
  std::size_t socketOf(std::size_t i) const {
    const Query& q = queries_[i];
    const std::size_t slot = i % perFamily_[q.to.v6];
    return (static_cast<std::size_t>(q.to.v6) * 2 + q.trip) * kA2sSocketsMax + slot;
  }

  UdpSocket* socketAt(std::size_t s) {
    if (!sockets_[s].valid() && socketErrors_[s].empty()) {
      auto opened = UdpSocket::open(s >= 2 * kA2sSocketsMax);
      if (opened) {
        sockets_[s] = std::move(*opened);
        open_.push_back(s);
      } else {
        socketErrors_[s] = opened.error().text();
      }
    }
    return sockets_[s].valid() ? &sockets_[s] : nullptr;
  }

  // Sends query i's current request. False when the socket has no room: the query stays first in
  // line and the loop waits until that socket is writable.
  bool send(std::size_t i) {
    Query& q = queries_[i];
    const std::size_t s = socketOf(i);
    if (!q.armed) {
      // The exchange's deadline runs from its first attempt, covering the send as well.
      q.armed = true;
      q.exchange++;
      deadlines_.push_back(Deadline{Clock::now() + opts_.deadline, i, q.exchange});
    }
    UdpSocket* sock = socketAt(s);
    if (!sock) {
      finish(i, Error::of(socketErrors_[s]));
      return true;
    }
    std::string why;
    switch (sock->sendTo(q.to, a2sRequest(q.challenge), why)) {
      case UdpSocket::Sent::ok:
        blocked_.reset();
        q.socket = s;
        q.waiting = true;
        pending_[{s, q.to}].push_back(i);
        return true;
      case UdpSocket::Sent::later:
        blocked_ = s;
        return false;
      case UdpSocket::Sent::failed:
        blocked_.reset();
        finish(i, Error::of("не удалось отправить запрос на " + addresses_[i] + ": " + why));
        return true;
    }
    return true;
  }

  // One datagram from `from` on socket s: the answer of the oldest query waiting there for it.
  void answer(std::size_t s, const UdpEndpoint& from, std::string_view reply) {
    auto it = pending_.find({s, from});
    if (it == pending_.end()) return;  // stray or late: nobody is waiting for it
    const std::size_t i = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) pending_.erase(it);
    Query& q = queries_[i];
    q.waiting = false;
    if (q.trip == 0) {
      if (auto challenge = a2sChallenge(reply)) {
        // Answered once, as a2sInfo does: a second challenge is walked like any reply.
        q.trip = 1;
        q.armed = false;
        q.challenge = std::string(*challenge);
        toSend_.push_back(i);
        return;
      }
    }
    const std::int64_t ping =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now() - q.t0).count() / 1'000'000;
    auto info = parseInfo(reply);
    if (info) info->ping = ping;
    finish(i, std::move(info));
  }

  void unwait(std::size_t i) {
    Query& q = queries_[i];
    auto it = pending_.find({q.socket, q.to});
    if (it == pending_.end()) return;
    std::erase(it->second, i);
    if (it->second.empty()) pending_.erase(it);
  }

  void takeLookups() {
    std::vector<Lookup> got;
    {
      std::lock_guard lock(lookupMu_);
      got.swap(looked_);
    }
    for (auto& l : got) {
      --lookupsLeft_;
      if (!l.to) {
        finish(l.query, l.to.error());
        continue;
      }
      start(l.query, *l.to, l.t0);
    }
  }

  void step() {
    if (lookupsLeft_) takeLookups();
    // Send a burst, then look at the sockets without waiting while more is left to send.
    bool blocked = false;
    for (std::size_t n = 0; n < kSendBurst && !toSend_.empty(); ++n) {
      const std::size_t i = toSend_.front();
      if (queries_[i].done) {
        toSend_.pop_front();
        continue;
      }
      if (!send(i)) {
        blocked = true;
        break;
      }
      toSend_.pop_front();
    }

    Clock::time_point until = Clock::now();
    if (toSend_.empty() || blocked) {
      until = deadlines_.empty() ? Clock::now() + std::chrono::seconds(1) : deadlines_.front().at;
      if (lookupsLeft_) until = std::min(until, Clock::now() + kLookupPoll);
    }
    std::vector<UdpWaitItem> items;
    items.reserve(open_.size());
    for (std::size_t s : open_)
      items.push_back(UdpWaitItem{&sockets_[s], blocked && blocked_ == s});
    if (finished_ < addresses_.size()) {
      if (Error err = udpWait(items, until)) {
        failWaiting(err.text());
        return;
      }
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (!items[k].readable) continue;
      const std::size_t s = open_[k];
      for (;;) {
        UdpEndpoint from;
        auto got = sockets_[s].receive(from, buffer_, kA2sReplyMax);
        if (!got) {
          failWaitingOn(s, got.error().text());
          break;
        }
        if (!*got) break;
        answer(s, from, buffer_);
      }
    }
    expire();
  }

  void expire() {
    const auto t = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().at <= t) {
      const Deadline d = deadlines_.front();
      deadlines_.pop_front();
      Query& q = queries_[d.query];
      if (q.done || q.exchange != d.exchange) continue;
      if (q.waiting) unwait(d.query);
      finish(d.query, Error::of(udpTimeoutText(addresses_[d.query])));
    }
  }

  void failWaitingOn(std::size_t s, const std::string& why) {
    for (std::size_t i = 0; i < queries_.size(); ++i) {
      if (queries_[i].waiting && queries_[i].socket == s) {
        unwait(i);
        finish(i, Error::of("не удалось получить ответ от " + addresses_[i] + ": " + why));
      }
    }
  }

  void failWaiting(const std::string& why) {
    for (std::size_t i = 0; i < queries_.size(); ++i) {
      if (queries_[i].waiting) {
        unwait(i);
        finish(i, Error::of("ошибка ожидания ответа от " + addresses_[i] + ": " + why));
      }
    }
  }

  const std::vector<std::string>& addresses_;
  const A2sDone& done_;
  const A2sOptions& opts_;
  std::vector<Query> queries_;
  std::size_t finished_ = 0;
  std::size_t perFamily_[2] = {1, 1};
  std::vector<UdpSocket> sockets_;
  std::vector<std::string> socketErrors_;
  std::vector<std::size_t> open_;  // indices of the open sockets, in the order they opened
  std::map<std::pair<std::size_t, UdpEndpoint>, std::deque<std::size_t>> pending_;
  std::deque<std::size_t> toSend_;
  std::optional<std::size_t> blocked_;  // the socket that had no room for the first in line
  // Every exchange gets the same time, so deadlines set one after another stay in order.
  std::deque<Deadline> deadlines_;
  std::string buffer_;
  std::mutex lookupMu_;
  std::vector<Lookup> looked_;
  std::size_t lookupsLeft_ = 0;
};

}  // namespace

std::size_t a2sSocketCount(std::size_t count) {
  const std::size_t n = (count + kA2sPerSocket - 1) / kA2sPerSocket;
  return std::clamp<std::size_t>(n, 1, kA2sSocketsMax);
}

void a2sInfoAll(const std::vector<std::string>& addresses, const A2sDone& done,
                const A2sOptions& opts) {
  if (addresses.empty()) return;
  Loop(addresses, done, opts).run();
}

}  // namespace zentar
