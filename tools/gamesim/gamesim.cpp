/*
 * Plays game servers that answer Source and GoldSrc status queries over UDP, with settings for
 * awkward behaviour such as silence, delay, cut or split replies. simAnswer is the core: from a
 * server's settings, a request and the time elapsed it builds the datagrams to send, without
 * touching a socket. SimHost puts that on the network with one thread that polls the sockets, logs
 * requests and sends replies, at once or from a heap of delayed ones. The public methods change
 * the shared server map under a mutex and, where the set of sockets changes, wake the thread. An
 * optional control socket offers the same operations as JSON datagrams.
 */
#include "gamesim/gamesim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace zentar::tools {

namespace {

using Clock = std::chrono::steady_clock;

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};
const std::string kSplitHeader{"\xFE\xFF\xFF\xFF", 4};
// The length is given because the text contains its closing zero byte: 19 characters and the zero.
// Without it the string would end before the zero.
const std::string kInfoPayload{"Source Engine Query\0", 20};

// Keeps the low eight bits, so 300 is sent as 44.
void putByte(std::string& s, int v) { s += static_cast<char>(static_cast<unsigned char>(v)); }
void putString(std::string& s, const std::string& v) {
  s += v;
  s += '\0';
}
template <class T>
void putLe(std::string& s, T v) {
  // Shifting the unsigned form makes negative values come out in two's complement: -2 as int16 is
  // sent as FE FF, on a machine of either byte order.
  auto u = static_cast<std::make_unsigned_t<T>>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) putByte(s, static_cast<int>((u >> (8 * i)) & 0xFF));
}

// The counts the information reply states: the list's when there is one.
int statedPlayers(const SimServer& sp) {
  return sp.playerList.empty() ? sp.players : static_cast<int>(sp.playerList.size());
}
int statedBots(const SimServer& sp) {
  if (sp.playerList.empty()) return sp.bots;
  return static_cast<int>(std::count_if(sp.playerList.begin(), sp.playerList.end(),
                                        [](const SimPlayer& p) { return p.bot; }));
}

std::string sourceInfo(const SimServer& sp, int port) {
  std::string r = kHeader + "I";
  putByte(r, sp.protocol);
  putString(r, sp.name);
  putString(r, sp.map);
  putString(r, sp.folder);
  putString(r, sp.game);
  // Only the low 16 bits fit here; 70000 would read as 4464. The extra data below carries the id
  // in full.
  putLe<std::int16_t>(r, static_cast<std::int16_t>(sp.appId));
  putByte(r, statedPlayers(sp));
  putByte(r, sp.max);
  putByte(r, statedBots(sp));
  r += 'd';  // dedicated
  r += 'l';  // Linux
  putByte(r, sp.password ? 1 : 0);
  putByte(r, 1);  // anti-cheat on
  putString(r, sp.version);
  if (sp.extraData) {
    // Each bit announces one of the fields below, and a reader takes them in this fixed order:
    // port, SteamID, keywords, full app id. Changing a field means changing its bit.
    putByte(r, 0x80 | 0x10 | 0x20 | 0x01);
    putLe<std::int16_t>(r, static_cast<std::int16_t>(port));
    putLe<std::int64_t>(r, 0x0110000100000001LL + port);  // a SteamID of an anonymous game server
    putString(r, "zentar,sim");
    putLe<std::int64_t>(r, sp.appId);
  }
  return r;
}

// The obsolete reply of GoldSrc servers, sent by many Counter-Strike 1.6 servers before the
// Source one.
std::string goldsrcInfo(const SimServer& sp, const std::string& host, int port) {
  std::string r = kHeader + "m";
  putString(r, host + ":" + std::to_string(port));
  putString(r, sp.name);
  putString(r, sp.map);
  putString(r, sp.folder);
  putString(r, sp.game);
  putByte(r, statedPlayers(sp));
  putByte(r, sp.max);
  putByte(r, sp.protocol);
  r += 'd';
  r += 'l';
  putByte(r, sp.password ? 1 : 0);
  // A 1 here would tell the reader to expect the mod's own fields before the next byte.
  putByte(r, 0);  // not a mod
  putByte(r, 1);  // anti-cheat on
  putByte(r, statedBots(sp));
  return r;
}

std::string challengeReply(const SimServer& sp) { return kHeader + "A" + sp.challengeBytes; }

std::string playersReply(const SimServer& sp, double elapsed) {
  const std::vector<SimPlayer> list = simPlayersAt(sp, elapsed);
  std::string r = kHeader + "D";
  putByte(r, static_cast<int>(list.size()));
  int index = 0;
  for (const auto& p : list) {
    putByte(r, index++);
    putString(r, p.name);
    putLe<std::int32_t>(r, p.score);
    // The float's bits are copied into an integer so that putLe can send them in little-endian
    // order.
    std::uint32_t bits;
    std::memcpy(&bits, &p.duration, sizeof bits);
    putLe<std::uint32_t>(r, bits);
  }
  return r;
}

std::string rulesReply() {
  std::string r = kHeader + "E";
  // The number of name and value pairs that follow; keep it in step with them.
  putLe<std::int16_t>(r, 2);
  putString(r, "mp_timelimit");
  putString(r, "20");
  putString(r, "sv_contact");
  putString(r, "zentar@example.org");
  return r;
}

// Source-style split packets: header, reply id, total, number, maximum packet size, payload.
std::vector<std::string> splitReply(const std::string& reply, int chunk) {
  static std::atomic<std::uint32_t> ids{1};
  // One id for all parts of a reply, and a new one for the next, so a reader can tell overlapping
  // replies apart. It is atomic because the counter is shared by the whole process.
  const std::uint32_t id = ids++;
  // Rounds up: 1000 bytes in chunks of 400 give 3 parts of 400, 400 and 200. The chunk must be
  // positive, which simAnswer checks before calling.
  const int total = static_cast<int>((reply.size() + chunk - 1) / chunk);
  std::vector<std::string> out;
  for (int n = 0; n < total; ++n) {
    std::string p = kSplitHeader;
    putLe<std::uint32_t>(p, id);
    putByte(p, total);
    putByte(p, n);
    putLe<std::uint16_t>(p, 1248);
    p += reply.substr(static_cast<std::size_t>(n) * chunk, chunk);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Works on a copy computed from the starting list, so the result depends on the elapsed time alone
// and not on how often anyone asked.
std::vector<SimPlayer> simPlayersAt(const SimServer& sp, double elapsed) {
  std::vector<SimPlayer> list = sp.playerList;
  if (!sp.live || elapsed <= 0) return list;
  const auto whole = static_cast<std::int64_t>(elapsed);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SimPlayer& p = list[i];
    p.duration += static_cast<float>(elapsed);
    // Each player has a pace of their own: a frag every 9 to 30 seconds, and every fourth of
    // those a team kill or a suicide that takes one away.
    const std::int64_t pace = 9 + static_cast<std::int64_t>(i * 7 % 22);
    // The first player has a pace of 9, so after 100 seconds there are 11 events, 2 of them bad:
    // 11 - 2 × 2 adds 7 to the score. The bad ones count twice because each cancels its own frag
    // and takes one more.
    const std::int64_t events = whole / pace;
    p.score += static_cast<std::int32_t>(events - 2 * (events / 4));
  }
  return list;
}

// The order of the checks decides which setting wins: silence comes before everything, and a raw
// reply before the payload and challenge checks. An empty result means that nothing is sent.
std::vector<std::string> simAnswer(const SimServer& sp, const std::string& request,
                                   const std::string& host, int port, double elapsed) {
  if (sp.silent || request.size() < 5 || request.compare(0, 4, kHeader) != 0) return {};
  const char type = request[4];
  const std::string tail = request.substr(5);
  if (type == 'T') {
    if (sp.raw) return {*sp.raw};
    if (tail.compare(0, kInfoPayload.size(), kInfoPayload) != 0) return {};
    // Whatever follows the fixed payload is the challenge the client sends back; a first request
    // normally has none, so this is empty.
    const std::string given = tail.substr(std::min(tail.size(), kInfoPayload.size()));
    if (sp.challenge && given != sp.challengeBytes) return {challengeReply(sp)};
    // Works with the challenge setting on or off: a request without the right bytes gets the
    // challenge, and the one that returns them gets no answer.
    if (sp.silentAfterChallenge) {
      return given == sp.challengeBytes ? std::vector<std::string>{}
                                        : std::vector<std::string>{challengeReply(sp)};
    }
    std::vector<std::string> replies;
    if (sp.goldsrc) replies.push_back(goldsrcInfo(sp, host, port));
    replies.push_back(sourceInfo(sp, port));
    std::vector<std::string> out;
    for (auto& r : replies) {
      // Cutting comes before splitting, so the parts carry the shortened reply. A negative value
      // turns cutting off.
      if (sp.truncate >= 0 && static_cast<std::size_t>(sp.truncate) < r.size())
        r.resize(sp.truncate);
      if (sp.split > 0) {
        for (auto& p : splitReply(r, sp.split)) out.push_back(std::move(p));
      } else {
        out.push_back(std::move(r));
      }
    }
    return out;
  }
  if (type == 'U' && sp.silentToPlayers) return {};
  if (type == 'U' && sp.rawPlayers) return {*sp.rawPlayers};
  if (type == 'U' || type == 'V') {
    // Player and rule requests must carry exactly the challenge bytes. playersAtOnce lifts this
    // for players only.
    if (tail != sp.challengeBytes && !(type == 'U' && sp.playersAtOnce))
      return {challengeReply(sp)};
    return {type == 'U' ? playersReply(sp, elapsed) : rulesReply()};
  }
  if (type == 'W') return {challengeReply(sp)};
  return {};
}

// Everything the polling thread shares with SimHost's callers. The thread takes the mutex for each
// step and releases it while it waits in poll, so callers are not held up by an idle host.
struct SimHost::Impl {
  struct Server {
    int fd = -1;
    SimServer server;
    std::vector<std::string> log;
    Clock::time_point started = Clock::now();  // a live server's players play from here on
  };
  // A delayed datagram. It keeps both port and fd so that sendDue can tell whether the server that
  // queued it still runs.
  struct Pending {
    Clock::time_point due;
    std::uint64_t seq;
    int port;
    int fd;
    sockaddr_in to;
    std::string data;
    // Reversed order for the standard heap, which puts the earliest datagram in front. The
    // sequence number settles equal times, so the parts of a split reply leave in the order they
    // were queued.
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  std::string host;
  std::mutex m;  // guards everything below; every socket call except poll happens under it
  std::map<int, Server> servers;
  std::vector<Pending> pending;  // a min-heap by (due, seq)
  std::uint64_t seq = 0;
  int controlFd = -1;
  int wakeFd = -1;
  std::atomic<bool> quit{false};
  std::thread thread;

  // Makes the eventfd readable, which ends the thread's poll so that it rebuilds its list of
  // sockets.
  void wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
  }

  // Returns a bound socket that the caller must close, or -1 with the reason in error when that is
  // not null. Port 0 lets the system choose; boundPort then tells which it was.
  int bindUdp(int port, std::string* error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
      if (error) *error = "not an IPv4 address: " + host;
      return -1;
    }
    // Non-blocking because serve and handleControl read until recvfrom fails; a blocking socket
    // would stop the thread there once the queue was empty.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      if (error) *error = std::string("socket: ") + std::strerror(errno);
      return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      // The message is built before close, which may overwrite errno.
      if (error) *error = "bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    return fd;
  }

  static int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }

  // Under m.
  void queue(int port, int fd, const sockaddr_in& to, std::vector<std::string> datagrams,
             int delayMs) {
    auto due = Clock::now() + std::chrono::milliseconds(delayMs);
    for (auto& d : datagrams) {
      // Without a delay the datagram skips the heap and goes out at once, even if delayed ones are
      // still waiting.
      if (delayMs <= 0) {
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        continue;
      }
      pending.push_back(Pending{due, seq++, port, fd, to, std::move(d)});
      std::push_heap(pending.begin(), pending.end(), std::greater<>{});
    }
  }

  // Under m: sends what is due; returns the time to wait for the next one (-1: nothing pending).
  int sendDue() {
    auto now = Clock::now();
    while (!pending.empty() && pending.front().due <= now) {
      std::pop_heap(pending.begin(), pending.end(), std::greater<>{});
      Pending p = std::move(pending.back());
      pending.pop_back();
      auto it = servers.find(p.port);
      if (it == servers.end() || it->second.fd != p.fd) continue;  // stopped meanwhile
      ::sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
               sizeof p.to);
    }
    if (pending.empty()) return -1;
    // Rounded up, because 0.4 ms cut down to 0 would make poll return at once, again and again,
    // until the time came.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - now).count();
    return static_cast<int>(std::max<long long>(left, 0));
  }

  // Under m.
  void serve(int port, Server& s) {
    char buf[65536];
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // No more datagrams waiting, or a socket error: either way back to the loop. An empty
      // datagram gives 0, is logged and gets no answer.
      if (n < 0) return;
      std::string req(buf, static_cast<std::size_t>(n));
      s.log.push_back(req);
      const double elapsed = std::chrono::duration<double>(Clock::now() - s.started).count();
      auto answers = simAnswer(s.server, req, host, port, elapsed);
      // The same challenge is sent a second time, challengeAgainMs after the first. The later copy
      // is queued first because the other call moves the answers away.
      const bool again = s.server.challengeAgainMs > 0 && answers.size() == 1 &&
                         answers[0] == challengeReply(s.server);
      if (again) {
        queue(port, s.fd, from, answers, s.server.delayMs + s.server.challengeAgainMs);
      }
      queue(port, s.fd, from, std::move(answers), s.server.delayMs);
    }
  }

  // Runs on the polling thread and must be called without the mutex, since the SimHost methods
  // used here lock it themselves.
  nlohmann::json control(SimHost& self, const nlohmann::json& req) {
    if (!req.is_object() || !req.contains("op") || !req["op"].is_string())
      return {{"error", "no op"}};
    const std::string op = req["op"].get<std::string>();
    // A missing port becomes 0: for a start that means any free port, and for the other operations
    // a server that does not exist.
    int port = req.contains("port") && req["port"].is_number_integer() ? req["port"].get<int>() : 0;
    // A start or set without a description is refused rather than read as the defaults: a test
    // binary and a simulator of different versions must not pass as agreeing.
    const bool described = req.contains("server") && req["server"].is_object();
    if ((op == "start" || op == "set") && !described)
      return {{"error", op + " needs a \"server\" object"}};
    SimServer server = simServerFrom(described ? req["server"] : nlohmann::json::object());
    if (op == "start") {
      std::string err;
      int p = self.start(server, port, &err);
      if (p < 0) return {{"error", err}};
      return {{"port", p}};
    }
    if (op == "set")
      return self.set(port, server) ? nlohmann::json{{"ok", true}}
                                    : nlohmann::json{{"error", "no server"}};
    if (op == "stop")
      return self.stop(port) ? nlohmann::json{{"ok", true}}
                             : nlohmann::json{{"error", "no server"}};
    if (op == "requests") {
      // Made an array explicitly, so that an empty log is sent as [] and not as null. The raw
      // datagrams go through simHex because bytes such as 0xFF are not valid UTF-8, which dump
      // refuses.
      nlohmann::json list = nlohmann::json::array();
      for (const auto& r : self.requests(port)) list.push_back(simHex(r));
      return {{"requests", list}};
    }
    return {{"error", "unknown op " + op}};
  }

  void handleControl(SimHost& self) {
    char buf[65536];
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      int fd;
      {
        // The lock covers just the copy of the fd. Holding it over control would deadlock, as
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(m);
        fd = controlFd;
      }
      ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      // Malformed JSON gives a discarded value instead of an exception; control then answers it
      // with "no op".
      nlohmann::json req =
          nlohmann::json::parse(std::string(buf, static_cast<std::size_t>(n)), nullptr, false);
      std::string answer = control(self, req).dump();
      ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  // Each pass sends what is due, takes a fresh snapshot of the sockets under the mutex, waits
  // without it, then serves the ready ones.
  void loop(SimHost& self) {
    std::vector<pollfd> fds;
    std::vector<int> ports;  // ports[i] is the server behind fds[i]; 0 for the wake and control fds
    while (!quit) {
      int wait;
      fds.clear();
      ports.clear();
      {
        std::lock_guard lock(m);
        wait = sendDue();
        fds.push_back({wakeFd, POLLIN, 0});
        ports.push_back(0);
        if (controlFd >= 0) {
          fds.push_back({controlFd, POLLIN, 0});
          // Marks the control socket for the dispatch below; bound ports are positive, so no
          // server can have this value.
          ports.push_back(-1);
        }
        for (auto& [port, s] : servers) {
          fds.push_back({s.fd, POLLIN, 0});
          ports.push_back(port);
        }
      }
      // A timeout means a delayed datagram has come due, which the next pass sends.
      if (::poll(fds.data(), fds.size(), wait) <= 0) continue;
      if (fds[0].revents) {
        std::uint64_t v;
        // Reading resets the eventfd's counter; otherwise poll would report it on every pass.
        [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (ports[i] == -1) {
          handleControl(self);
          continue;
        }
        // Taken for each server in turn and after the control branch, which has to run unlocked.
        std::lock_guard lock(m);
        auto it = servers.find(ports[i]);
        // The fd number may have been closed and reused since the snapshot; only the current
        // owner reads it.
        if (it != servers.end() && it->second.fd == fds[i].fd) serve(ports[i], it->second);
      }
    }
  }
};

SimHost::SimHost(std::string host) : impl_(std::make_unique<Impl>()) {
  impl_->host = std::move(host);
  impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, because the thread uses the host name and the wake fd from its first pass.
  impl_->thread = std::thread([this] { impl_->loop(*this); });
}

SimHost::~SimHost() {
  impl_->quit = true;
  impl_->wake();
  // The flag is set before the wake, so the thread sees it when poll returns. The sockets are
  // closed only after the join, when nothing else uses them.
  impl_->thread.join();
  for (auto& [port, s] : impl_->servers) ::close(s.fd);
  if (impl_->controlFd >= 0) ::close(impl_->controlFd);
  ::close(impl_->wakeFd);
}

int SimHost::start(const SimServer& server, int port, std::string* error) {
  std::lock_guard lock(impl_->m);
  int fd = impl_->bindUdp(port, error);
  if (fd < 0) return -1;
  int p = Impl::boundPort(fd);
  // Starts with an empty log and a fresh clock, so player scores and times count from this moment.
  impl_->servers[p] = Impl::Server{fd, server, {}, Clock::now()};
  impl_->wake();
  return p;
}

// Swaps the settings but keeps socket, log and start time. No wake is needed: serve reads the
// settings at the next request. Replies already queued go out as they were built.
bool SimHost::set(int port, const SimServer& server) {
  std::lock_guard lock(impl_->m);
  auto it = impl_->servers.find(port);
  if (it == impl_->servers.end()) return false;
  it->second.server = server;
  return true;
}

// Queued replies stay in the heap, and sendDue drops them when their time comes. The wake makes
// the thread forget the closed fd.
bool SimHost::stop(int port) {
  std::lock_guard lock(impl_->m);
  auto it = impl_->servers.find(port);
  if (it == impl_->servers.end()) return false;
  ::close(it->second.fd);
  impl_->servers.erase(it);
  impl_->wake();
  return true;
}

// Returns a copy, since the thread may add to the log as soon as the lock is released.
std::vector<std::string> SimHost::requests(int port) {
  std::lock_guard lock(impl_->m);
  auto it = impl_->servers.find(port);
  return it == impl_->servers.end() ? std::vector<std::string>{} : it->second.log;
}

// A second call opens nothing and returns the port in use, whatever port it asks for.
int SimHost::openControl(int port, std::string* error) {
  std::lock_guard lock(impl_->m);
  if (impl_->controlFd >= 0) return Impl::boundPort(impl_->controlFd);
  int fd = impl_->bindUdp(port, error);
  if (fd < 0) return -1;
  impl_->controlFd = fd;
  impl_->wake();
  return Impl::boundPort(fd);
}

}  // namespace zentar::tools
