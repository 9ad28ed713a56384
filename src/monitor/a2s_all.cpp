// Every server's queries from one event loop: the information query alone, or with the player
// query; the state of each query, the sockets they share, the deadlines in the order they were
// set, and the helper thread for name lookups.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "monitor/a2s.h"
#include "monitor/a2s_round.h"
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
// The kinds of query a server may be asked, the information query first, then the player query;
// with k kinds, query q asks server q / k with kind q % k.
constexpr std::size_t kInfo = 0;
constexpr std::size_t kPools = 2 /*kinds*/ * 2 /*families*/ * 2 /*round trips*/;

struct Query {
  UdpEndpoint to;
  std::string challenge;       // empty on the first round trip
  int trip = 0;                // 0: the first request; 1: the challenged one
  std::uint32_t exchange = 0;  // counts sends, so a deadline of an earlier exchange is ignored
  std::size_t socket = 0;      // where the current exchange was sent from
  bool armed = false;          // the current exchange's deadline is set
  bool waiting = false;        // sent, no datagram yet
  bool done = false;
};

struct Deadline {
  Clock::time_point at;
  std::size_t query;
  std::uint32_t exchange;
};

struct Lookup {
  std::size_t server;
  Result<UdpEndpoint> to;
  Clock::time_point t0;
};

// The one event loop of every server's queries: the information query alone (a2sInfoAll, the
// launcher's refresh) or with the player query (a2sRoundAll, the presence service's round).
class RoundLoop {
 public:
  RoundLoop(const std::vector<std::string>& addresses, bool players, const A2sRoundDone& done,
            const A2sOptions& opts)
      : addresses_(addresses),
        done_(done),
        opts_(opts),
        kinds_(players ? 2 : 1),
        queries_(kinds_ * addresses.size()),
        t0_(addresses.size()),
        info_(addresses.size()),
        players_(addresses.size()) {}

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
        failServer(i, to.error());
        continue;
      }
      ++count[to->v6];
      start(i, *to, t0);
    }
    for (int f = 0; f < 2; ++f) perFamily_[f] = a2sSocketCount(count[f] + names.size());
    sockets_.resize(kPools * kA2sSocketsMax);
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
    while (finished_ < queries_.size()) step();
  }

 private:
  Clock::time_point now() const { return opts_.now ? opts_.now() : Clock::now(); }

  void failServer(std::size_t server, const Error& why) {
    for (std::size_t kind = 0; kind < kinds_; ++kind) finish(kinds_ * server + kind, why);
  }

  // Query q is over: with a reply to read, or with `why`.
  void finish(std::size_t q, std::optional<std::string_view> reply, const Error& why = {}) {
    queries_[q].done = true;
    queries_[q].waiting = false;
    ++finished_;
    const std::size_t server = q / kinds_;
    if (q % kinds_ == kInfo) {
      if (reply) {
        auto info = parseInfo(*reply);
        if (info)
          info->ping =
              std::chrono::duration_cast<std::chrono::milliseconds>(now() - t0_[server]).count();
        info_[server].emplace(std::move(info));
      } else {
        info_[server].emplace(why);
      }
    } else {
      players_[server].emplace(reply ? parsePlayers(*reply) : Result<std::vector<PlayerInfo>>(why));
    }
    if (info_[server] && (kinds_ == 1 || players_[server])) {
      if (kinds_ == 1) players_[server].emplace(Error::of("список игроков не запрашивался"));
      done_(server, A2sRoundAnswer{std::move(*info_[server]), std::move(*players_[server])});
      info_[server].reset();
      players_[server].reset();
    }
  }
  void finish(std::size_t q, const Error& why) { finish(q, std::nullopt, why); }

  void start(std::size_t server, const UdpEndpoint& to, Clock::time_point t0) {
    t0_[server] = t0;
    for (std::size_t kind = 0; kind < kinds_; ++kind) {
      queries_[kinds_ * server + kind].to = to;
      toSend_.push_back(kinds_ * server + kind);
    }
  }

  // The socket of query q's current round trip. Each kind of query, family and round trip has
  // its own pool, so a late datagram of a first exchange never reaches the second one, and a
  // player list never an information query (as with a fresh socket per exchange).
  std::size_t socketOf(std::size_t q) const {
    const Query& x = queries_[q];
    const std::size_t slot = (q / kinds_) % perFamily_[x.to.v6];
    const std::size_t pool = ((q % kinds_) * 2 + static_cast<std::size_t>(x.to.v6)) * 2 +
                             static_cast<std::size_t>(x.trip);
    return pool * kA2sSocketsMax + slot;
  }

  UdpSocket* socketAt(std::size_t s) {
    if (!sockets_[s].valid() && socketErrors_[s].empty()) {
      const bool v6 = (s / kA2sSocketsMax / 2) % 2 == 1;
      auto opened = UdpSocket::open(v6);
      if (opened) {
        sockets_[s] = std::move(*opened);
        open_.push_back(s);
      } else {
        socketErrors_[s] = opened.error().text();
      }
    }
    return sockets_[s].valid() ? &sockets_[s] : nullptr;
  }

  std::string request(std::size_t q) const {
    const Query& x = queries_[q];
    return q % kinds_ == kInfo ? a2sRequest(x.challenge) : a2sPlayersRequest(x.challenge);
  }

  bool send(std::size_t q) {
    Query& x = queries_[q];
    const std::size_t s = socketOf(q);
    if (!x.armed) {
      // The exchange's deadline runs from its first attempt, covering the send as well.
      x.armed = true;
      x.exchange++;
      deadlines_.push_back(Deadline{Clock::now() + opts_.deadline, q, x.exchange});
    }
    UdpSocket* sock = socketAt(s);
    if (!sock) {
      finish(q, Error::of(socketErrors_[s]));
      return true;
    }
    std::string why;
    switch (sock->sendTo(x.to, request(q), why)) {
      case UdpSocket::Sent::ok:
        blocked_.reset();
        x.socket = s;
        x.waiting = true;
        pending_[{s, x.to}].push_back(q);
        return true;
      case UdpSocket::Sent::later:
        blocked_ = s;
        return false;
      case UdpSocket::Sent::failed:
        blocked_.reset();
        finish(q,
               Error::of("не удалось отправить запрос на " + addresses_[q / kinds_] + ": " + why));
        return true;
    }
    return true;
  }

  void answer(std::size_t s, const UdpEndpoint& from, std::string_view reply) {
    auto it = pending_.find({s, from});
    if (it == pending_.end()) return;
    const std::size_t q = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) pending_.erase(it);
    Query& x = queries_[q];
    x.waiting = false;
    if (x.trip == 0) {
      if (auto challenge = a2sChallenge(reply)) {
        // Answered once: a second challenge is read as the reply it is (and fails its parse).
        x.trip = 1;
        x.armed = false;
        x.challenge = std::string(*challenge);
        toSend_.push_back(q);
        return;
      }
    }
    finish(q, reply);
  }

  void unwait(std::size_t q) {
    Query& x = queries_[q];
    auto it = pending_.find({x.socket, x.to});
    if (it == pending_.end()) return;
    std::erase(it->second, q);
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
        failServer(l.server, l.to.error());
        continue;
      }
      start(l.server, *l.to, l.t0);
    }
  }

  void step() {
    if (lookupsLeft_) takeLookups();
    bool blocked = false;
    for (std::size_t n = 0; n < kSendBurst && !toSend_.empty(); ++n) {
      const std::size_t q = toSend_.front();
      if (queries_[q].done) {
        toSend_.pop_front();
        continue;
      }
      if (!send(q)) {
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
    if (finished_ < queries_.size()) {
      if (Error err = udpWait(items, until); err.failed()) {
        failWaiting([](std::size_t) { return true; }, "ошибка ожидания ответа от ", err.text());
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
          failWaiting([&](std::size_t q) { return queries_[q].socket == s; },
                      "не удалось получить ответ от ", got.error().text());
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
      Query& x = queries_[d.query];
      if (x.done || x.exchange != d.exchange) continue;
      if (x.waiting) unwait(d.query);
      finish(d.query, Error::of(udpTimeoutText(addresses_[d.query / kinds_])));
    }
  }

  template <class Which>
  void failWaiting(Which which, const char* prefix, const std::string& why) {
    for (std::size_t q = 0; q < queries_.size(); ++q) {
      if (queries_[q].waiting && which(q)) {
        unwait(q);
        finish(q, Error::of(prefix + addresses_[q / kinds_] + ": " + why));
      }
    }
  }

  const std::vector<std::string>& addresses_;
  const A2sRoundDone& done_;
  const A2sOptions& opts_;
  const std::size_t kinds_;
  std::vector<Query> queries_;
  std::vector<Clock::time_point> t0_;  // per server, on the ping's clock
  std::vector<std::optional<Result<ServerInfo>>> info_;
  std::vector<std::optional<Result<std::vector<PlayerInfo>>>> players_;
  std::size_t finished_ = 0;
  std::size_t perFamily_[2] = {1, 1};
  std::vector<UdpSocket> sockets_;
  std::vector<std::string> socketErrors_;
  std::vector<std::size_t> open_;
  std::map<std::pair<std::size_t, UdpEndpoint>, std::deque<std::size_t>> pending_;
  std::deque<std::size_t> toSend_;
  std::optional<std::size_t> blocked_;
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
  RoundLoop(
      addresses, false,
      [&done](std::size_t i, A2sRoundAnswer answer) { done(i, std::move(answer.info)); }, opts)
      .run();
}

void a2sRoundAll(const std::vector<std::string>& addresses, const A2sRoundDone& done,
                 const A2sOptions& opts) {
  if (addresses.empty()) return;
  RoundLoop(addresses, true, done, opts).run();
}

}  // namespace zentar
