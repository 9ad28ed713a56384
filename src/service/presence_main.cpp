// zentar-presence: the project's presence daemon. Reads the game servers from the site's
// launcher.json, asks them all the information and player queries every round on one thread,
// and answers the launcher's friends query and the site's server list over HTTP (behind nginx).
// The main thread only waits for signals: SIGHUP re-reads the configuration, SIGTERM and SIGINT
// stop after the answers in flight.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "monitor/a2s_round.h"
#include "service/http.h"
#include "service/metrics.h"
#include "service/presence.h"

namespace zentar::service {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Использование: zentar-presence --config ПУТЬ/launcher.json --listen ХОСТ:ПОРТ\n"
    "                               [--round СЕКУНДЫ] [--timeout СЕКУНДЫ] [--port-file ФАЙЛ]\n"
    "  --config     launcher.json сайта: из него берутся серверы (servers[].name, servers[].ip);\n"
    "               перечитывается, когда файл меняется, и по SIGHUP\n"
    "  --listen     где отвечать по HTTP, например 127.0.0.1:8090 (порт 0 — любой свободный)\n"
    "  --round      как часто опрашивать все серверы, секунды (по умолчанию 15)\n"
    "  --timeout    сколько ждать молчащее соединение и тело запроса, секунды (по умолчанию 10)\n"
    "  --port-file  записать в файл номер порта, который слушает сервис\n"
    "  --help       эта справка\n"
    "SIGHUP — перечитать launcher.json, SIGTERM — дождаться ответов и выйти.\n";

// A number of seconds as the log prints it: "%.2f" or "%g".
std::string secondsText(const char* fmt, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Returns 2, the exit code for a bad command line; failures after the arguments are accepted
// return 1.
int usage(const std::string& problem) {
  std::fprintf(stderr, "zentar-presence: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// True only when the whole text is a number within [lo, hi]. "15s" fails because stod stops after
// 2 of 3 characters, "nan" fails both comparisons, and an empty or overflowing text throws and is
// caught. out may be overwritten even when the result is false.
bool parseSeconds(const std::string& text, double lo, double hi, double& out) {
  try {
    std::size_t n = 0;
    out = std::stod(text, &n);
    return n == text.size() && out >= lo && out <= hi;
  } catch (const std::exception&) {
    return false;
  }
}

// What tells a changed launcher.json: its time and size.
struct Stamp {
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  bool operator==(const Stamp&) const = default;
};

// Empty when the time or the size cannot be read. The error_code overloads report this without
// throwing, so a file that vanishes does not end the round thread with an exception.
std::optional<Stamp> stampOf(const std::string& path) {
  std::error_code e1, e2;
  Stamp s{std::filesystem::last_write_time(path, e1), std::filesystem::file_size(path, e2)};
  if (e1 || e2) return std::nullopt;
  return s;
}

Result<std::vector<ServerEntry>> readServers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::of("не удалось открыть файл");
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return Error::of("не удалось прочитать файл");
  return serverList(text.str());
}

// Owns the server list, the current snapshot and the metrics. load() comes first, on the main
// thread; then run() takes over the list on its own thread, which is why servers_ and stamp_ have
// no lock. Other threads reach in through snapshot(), guarded by snapMu_, through hangup() and
// stop(), guarded by wakeMu_, and through the atomics in metrics_. The two mutexes are never held
// together.
class Daemon {
 public:
  Daemon(std::string config, std::chrono::milliseconds period)
      : config_(std::move(config)), period_(period) {}

  // The first read: without a good list there is nothing to serve.
  Error load() {
    // The stamp is taken before the file is read. If the file changes in between, the next look
    // finds a different stamp and reads it again; the other order could miss that change.
    stamp_ = stampOf(config_);
    auto list = readServers(config_);
    metrics_.reload(list.ok());
    if (!list) return Error::of(config_ + ": " + list.error().text());
    servers_ = std::move(*list);
    logLine(format("конфигурация %s: серверов %d", config_, servers_.size()));
    // With no answers every server is offline, but HTTP requests that come before the first round
    // already find a snapshot with the full list.
    publish(std::make_shared<Snapshot>(makeSnapshot(servers_, {})));
    return {};
  }

  // The lock covers only the copy of the pointer. A request keeps its snapshot alive through that
  // copy, even if a new round is published while the answer is being built.
  std::shared_ptr<const Snapshot> snapshot() {
    std::lock_guard lock(snapMu_);
    return snap_;
  }
  Metrics& metrics() { return metrics_; }
  std::size_t serverCount() const { return servers_.size(); }

  // The flag is set under the mutex that the wait holds while testing it, so a wake-up cannot fall
  // between the test and the sleep. Several hangups before the thread wakes become one reload.
  void hangup() {
    std::lock_guard lock(wakeMu_);
    hup_ = true;
    wake_.notify_all();
  }
  void stop() {
    std::lock_guard lock(wakeMu_);
    stop_ = true;
    wake_.notify_all();
  }

  // The round thread: a round every period, a look at the file every second.
  void run() {
    // Already due, so the first round starts without waiting for a period.
    auto next = Clock::now();
    for (;;) {
      bool hup = false;
      {
        std::unique_lock lock(wakeMu_);
        // Sleeps until the next round but at most a second, so the file is looked at in time even
        // with a long period. With 15 s between rounds that is up to about 15 looks.
        const auto until = std::min(next, Clock::now() + std::chrono::seconds(1));
        wake_.wait_until(lock, until, [&] { return stop_ || hup_; });
        // The only place where a stop is noticed, so a round in progress is finished first.
        if (stop_) return;
        hup = hup_;
        hup_ = false;
      }
      const auto stamp = stampOf(config_);
      // SIGHUP forces a read even with an unchanged stamp. A file that disappears gives an empty
      // stamp: that differs once, the reload is refused and logged, and later looks compare equal
      // until the file is back.
      if (hup || stamp != stamp_) {
        stamp_ = stamp;
        // A new list is asked about at once, so the snapshot does not show the old servers for the
        // rest of the period. A refused one leaves the schedule alone.
        if (reload(hup ? "по SIGHUP" : "файл изменился")) next = Clock::now();
      }
      if (Clock::now() >= next) {
        const auto began = Clock::now();
        round();
        // The period runs from start to start: with 15 s, a round of 3 s is followed by a pause of
        // 12 s. A round of 20 s makes the next one due right away, and missed rounds do not pile
        // up.
        next = std::max(began + period_, Clock::now());
      }
    }
  }

 private:
  void publish(std::shared_ptr<const Snapshot> s) {
    std::lock_guard lock(snapMu_);
    snap_ = std::move(s);
  }

  // Reads the file again; a file that does not parse or lists no server leaves the last good
  // list in place. True when the list was taken.
  bool reload(const char* why) {
    auto list = readServers(config_);
    metrics_.reload(list.ok());
    if (!list) {
      logLine(format("конфигурация %s не принята (%s): %s; остаётся прежний список, серверов %d",
                     config_, why, list.error().text(), servers_.size()));
      return false;
    }
    servers_ = std::move(*list);
    logLine(format("конфигурация %s перечитана (%s): серверов %d", config_, why,
                   servers_.size()));
    return true;
  }

  void round() {
    std::vector<std::string> addresses;
    addresses.reserve(servers_.size());
    for (const auto& s : servers_) addresses.push_back(s.ip);
    // One slot per address, filled by index, so the answers may come in any order. A slot left
    // empty becomes an answer with two errors below, which keeps answers[i] matched to
    // servers_[i].
    std::vector<std::optional<A2sRoundAnswer>> got(addresses.size());
    const auto t0 = Clock::now();
    a2sRoundAll(addresses, [&](std::size_t i, A2sRoundAnswer a) { got[i].emplace(std::move(a)); });
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<A2sRoundAnswer> answers;
    answers.reserve(got.size());
    for (auto& g : got)
      answers.push_back(g ? std::move(*g)
                          : A2sRoundAnswer{Error::of("нет ответа"), Error::of("нет ответа")});
    auto snap = std::make_shared<Snapshot>(makeSnapshot(servers_, std::move(answers)));
    snap->finishedAt = static_cast<std::int64_t>(std::time(nullptr));
    snap->seconds = seconds;
    std::size_t players = 0;
    for (const auto& s : snap->servers) players += s.players.size();
    metrics_.round(snap->servers.size(), snap->answering, players, seconds);
    // Logs the first round and then only a change in how many servers answered: counts of 5, 5, 4
    // give lines for the first and third rounds.
    if (rounds_++ == 0 || snap->answering != lastAnswering_) {
      logLine(format("раунд: ответили %d из %d серверов, игроков %d, %s с", snap->answering,
                     snap->servers.size(), players, secondsText("%.2f", seconds)));
    }
    lastAnswering_ = snap->answering;
    // Published last, because the snapshot must not change once the HTTP threads can see it.
    publish(std::move(snap));
  }

  const std::string config_;
  const std::chrono::milliseconds period_;
  Metrics metrics_;
  std::vector<ServerEntry> servers_;  // the round thread's (and load's, before it starts)
  std::optional<Stamp> stamp_;
  std::uint64_t rounds_ = 0;
  std::size_t lastAnswering_ = 0;
  std::mutex snapMu_;
  std::shared_ptr<const Snapshot> snap_;
  std::mutex wakeMu_;
  std::condition_variable wake_;
  bool hup_ = false;
  bool stop_ = false;
};

// Writes a temporary file beside the target and renames it, so a reader waiting for the file does
// not find it half written. The inner block closes the stream before the rename.
bool writePortFile(const std::string& path, int port) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << "\n";
    // Buffered output may fail only when it is flushed, for example on a full disk, so this is
    // tested before the old file is replaced.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

int run(int argc, char** argv) {
  std::string config, listen, portFile;
  double roundSeconds = 15, timeoutSeconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--config") {
      if (!value(config)) return usage("после --config нужен путь к launcher.json");
    } else if (arg == "--listen") {
      if (!value(listen)) return usage("после --listen нужен ХОСТ:ПОРТ");
    } else if (arg == "--round") {
      if (!value(v) || !parseSeconds(v, 0.2, 3600, roundSeconds))
        return usage("после --round нужно число секунд от 0.2 до 3600");
    } else if (arg == "--timeout") {
      if (!value(v) || !parseSeconds(v, 1, 600, timeoutSeconds))
        return usage("после --timeout нужно число секунд от 1 до 600");
    } else if (arg == "--port-file") {
      if (!value(portFile)) return usage("после --port-file нужен файл");
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage("неизвестный параметр " + arg);
    }
  }
  if (config.empty()) return usage("нужен --config");
  if (listen.empty()) return usage("нужен --listen");

  // Before the first thread, so every thread inherits the mask and only sigwait takes them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Every connection is a descriptor: take what the system allows.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }

  Daemon daemon(config, std::chrono::milliseconds(static_cast<long>(roundSeconds * 1000)));
  if (Error e = daemon.load(); e.failed()) {
    logLine("не запускаюсь: " + e.text());
    return 1;
  }
  HttpOptions opts;
  opts.listen = listen;
  // The cast drops the fraction, so 1.5 becomes 1; the lower limit of 1 in the option check keeps
  // it from becoming 0.
  opts.timeoutSeconds = static_cast<unsigned>(timeoutSeconds);
  // The callback refers to daemon, so the service must not outlive it. http is declared later and
  // is therefore destroyed first, also on the early returns below.
  auto http = HttpService::start(opts, daemon.metrics(), [&] { return daemon.snapshot(); });
  if (!http) {
    logLine("не запускаюсь: " + http.error().text());
    return 1;
  }
  if (!portFile.empty() && !writePortFile(portFile, (*http)->port())) {
    logLine("не удалось записать порт в " + portFile);
    return 1;
  }
  logLine(format("слушаю %s (порт %d), раунд каждые %s с", listen, (*http)->port(),
                 secondsText("%g", roundSeconds)));
  // Started after the last early return: destroying a thread that is still joinable would
  // terminate the process.
  std::thread rounds([&] { daemon.run(); });

  // Signals that came during start-up were blocked, not lost; they stay pending until sigwait
  // takes them.
  int sig = 0;
  for (;;) {
    if (sigwait(&signals, &sig) != 0) continue;
    if (sig == SIGHUP) {
      daemon.hangup();
      continue;
    }
    break;
  }
  // HTTP stops first, while snapshots are still there for the answers in flight, and gets the
  // --timeout value as its limit. Then the round thread is told to stop, and join() waits for any
  // round it is in.
  logLine(format("получен сигнал %d: дожидаюсь ответов и выхожу", sig));
  (*http)->stop(std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000)));
  daemon.stop();
  rounds.join();
  logLine("остановлен");
  return 0;
}

}  // namespace
}  // namespace zentar::service

int main(int argc, char** argv) {
  try {
    return zentar::service::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentar-presence: сбой: %s\n", e.what());
    return 1;
  }
}
