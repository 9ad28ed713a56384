// The status refresh over 1, 50 and 500 simulated servers on loopback, one in ten of them
// silent, side by side with qstat over the same servers.
//
// For each size: the wall time of a refresh against the slowest single query in it (the refresh
// can never be faster than that; the goal is to stay within 50 ms of it), for the first refresh
// (which creates the query threads) and the later ones (which reuse them), the CPU time per
// server, and the peak of extra threads and sockets during a refresh (measured in a second
// run whose servers answer 300 ms late, so that a sampler reading /proc every millisecond sees
// every query in flight at once). qstat runs as a
// child over the same servers with its default retry schedule; its wall time, CPU per server
// and peak sockets are measured the same way from /proc. The simulator runs in a forked child,
// so neither side's figures include it.
//
// Usage: zentar-bench-refresh [SIZES...]   (default 1 50 500)
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/values/status.h"
#include "gamesim/gamesim.h"
#include "monitor/refresh.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using zentar::Json;

// How late the servers of the peak runs answer: long enough for a 1 ms sampler.
constexpr int kLateMs = 300;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Threads and socket descriptors of a process, read from /proc.
struct Counts {
  int threads = 0, sockets = 0;
};

Counts countsOf(const std::string& pid) {
  Counts c;
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) c.threads = std::atoi(line.c_str() + 8);
  }
  std::string dir = "/proc/" + pid + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    char target[64];
    while (dirent* e = readdir(d)) {
      std::string link = dir + "/" + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, n).rfind("socket:", 0) == 0) ++c.sockets;
    }
    closedir(d);
  }
  return c;
}

// Samples a process's counts every millisecond until stopped; keeps the peaks.
class PeakSampler {
 public:
  explicit PeakSampler(std::string pid) : pid_(std::move(pid)), thread_([this] { run(); }) {}
  Counts stop() {
    done_ = true;
    thread_.join();
    return peak_;
  }

 private:
  void run() {
    while (!done_) {
      Counts c = countsOf(pid_);
      peak_.threads = std::max(peak_.threads, c.threads);
      peak_.sockets = std::max(peak_.sockets, c.sockets);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string pid_;
  std::atomic<bool> done_{false};
  Counts peak_;
  std::thread thread_;
};

// The simulated servers in a forked child: every tenth one silent, the others answering at once,
// or `delayMs` late. Returns the child's pid and fills `ports`.
pid_t startSimulators(int count, int delayMs, std::vector<int>& ports) {
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(toParent[0]);
    close(toChild[1]);
    zentar::tools::SimHost host("127.0.0.1");
    for (int i = 0; i < count; ++i) {
      zentar::tools::SimServer server;
      server.players = i % 33;
      server.max = 32;
      server.challenge = i % 2 == 0;  // half of them as current servers, with a challenge
      server.goldsrc = i % 3 == 0;
      server.silent = count >= 10 ? i % 10 == 9 : false;
      server.delayMs = delayMs;
      int port = host.start(server);
      if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    }
    char c;
    while (read(toChild[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  ports.resize(count);
  for (int& p : ports) {
    if (read(toParent[0], &p, sizeof p) != sizeof p) std::exit(1);
  }
  close(toParent[0]);
  // The child ends when this end closes (at our exit or below).
  static std::vector<int> keep;
  keep.push_back(toChild[1]);
  return pid;
}

// One refresh: its wall time, its slowest query, when its last query began and its CPU time.
struct Run {
  double wall = 0, slowest = 0, lastStart = 0, cpu = 0;
  int answered = 0;
  double over() const { return wall - slowest; }
};

Run timedRefresh(const Json& doc) {
  std::mutex m;
  Run run;
  Clock::time_point t0;
  auto timed = [&](const std::string& address) {
    auto start = Clock::now();
    auto r = zentar::a2sInfo(address);
    double took = seconds(Clock::now() - start);
    std::lock_guard lock(m);
    run.slowest = std::max(run.slowest, took);
    run.lastStart = std::max(run.lastStart, seconds(start - t0));
    return r;
  };
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  t0 = Clock::now();
  zentar::refreshStatuses(&doc, timed);
  run.wall = seconds(Clock::now() - t0);
  getrusage(RUSAGE_SELF, &after);
  run.cpu = cpuSeconds(after) - cpuSeconds(before);
  std::lock_guard lock(zentar::mu);
  for (const auto& [ip, st] : zentar::statuses) run.answered += st.online;
  zentar::statuses.clear();
  return run;
}

struct Ours {
  Run first, next;          // the first refresh of this size, and the median of the three after it
  double cpuPerServer = 0;  // over the three later refreshes
  Counts peak;              // query threads in the process, extra sockets
};

Json serversDoc(const std::vector<int>& ports) {
  Json list = Json::array();
  for (int p : ports) list.push_back({{"ip", "127.0.0.1:" + std::to_string(p)}});
  return {{"servers", list}};
}

// `ports` answer at once (times and CPU); `latePorts` answer late, so that every query's thread
// and socket are alive together long enough for the sampler to see them.
Ours measureOurs(const std::vector<int>& ports, const std::vector<int>& latePorts) {
  Json doc = serversDoc(ports);
  Ours o;
  o.first = timedRefresh(doc);
  std::vector<Run> later;
  double cpu = 0;
  for (int i = 0; i < 3; ++i) {
    later.push_back(timedRefresh(doc));
    cpu += later.back().cpu;
  }
  std::sort(later.begin(), later.end(),
            [](const Run& a, const Run& b) { return a.over() < b.over(); });
  o.next = later[1];
  o.cpuPerServer = cpu / 3 / ports.size();

  Json late = serversDoc(latePorts);
  Counts base = countsOf("self");
  PeakSampler sampler("self");
  zentar::refreshStatuses(&late, [](const std::string& a) { return zentar::a2sInfo(a); });
  Counts peak = sampler.stop();
  o.peak.threads = peak.threads - 2;  // all but the main thread and the sampler
  o.peak.sockets = peak.sockets - base.sockets;
  std::lock_guard lock(zentar::mu);
  zentar::statuses.clear();
  return o;
}

struct Theirs {
  bool ran = false;
  double wall = 0, cpuPerServer = 0;
  Counts peak;
  int answered = 0;
};

// One qstat run over `ports`; the peaks are sampled from outside, so for them the servers
// should answer late.
Theirs runQstat(const std::string& program, const std::vector<int>& ports) {
  Theirs q;
  if (program.empty()) return q;
  char listPath[] = "/tmp/zentar-bench-qstat-XXXXXX";
  int fd = mkstemp(listPath);
  char outPath[] = "/tmp/zentar-bench-qstat-out-XXXXXX";
  int outFd = mkstemp(outPath);
  if (fd < 0 || outFd < 0) return q;
  {
    std::string lines;
    for (int p : ports) lines += "A2S 127.0.0.1:" + std::to_string(p) + "\n";
    if (write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return q;
    close(fd);
  }
  std::vector<std::string> args = {program, "-f",  listPath,  "-raw",
                                   ",",     "-nh", "-maxsim", std::to_string(ports.size())};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid;
  auto t0 = Clock::now();
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return q;
  PeakSampler sampler(std::to_string(pid));
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  q.wall = seconds(Clock::now() - t0);
  q.peak = sampler.stop();
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  q.cpuPerServer = cpuSeconds(ru) / ports.size();
  std::ifstream out(outPath);
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("A2S,", 0) == 0 && line.find(",TIMEOUT") == std::string::npos &&
        line.find(",DOWN") == std::string::npos)
      ++q.answered;
  }
  unlink(listPath);
  unlink(outPath);
  q.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return q;
}

Theirs measureQstat(const std::string& program, const std::vector<int>& ports,
                    const std::vector<int>& latePorts) {
  Theirs q = runQstat(program, ports);
  q.peak = runQstat(program, latePorts).peak;
  return q;
}

std::string findQstat() {
  for (const char* name : {"quakestat", "qstat"}) {
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0)
      return name;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1, 50, 500};
  signal(SIGPIPE, SIG_IGN);
  const std::string qstat = findQstat();
  if (qstat.empty()) std::printf("qstat is not installed: only our side is measured\n");

  std::printf(
      "Status refresh on loopback, every 10th server silent (deadline %.1f s; qstat: its defaults, "
      "-maxsim = servers).\nover = wall - slowest query; last = when the last query began; thr = "
      "query "
      "threads, sock = sockets at the peak\n\n",
      std::chrono::duration<double>(zentar::kA2sDeadline).count());
  std::printf("%7s %6s | %-17s | %-32s | %5s %5s %8s | %-31s | %s\n", "", "", "first refresh",
              "next refreshes (median)", "", "", "", "qstat", "wall");
  std::printf("%7s %6s | %8s %8s | %8s %8s %7s %7s | %5s %5s %8s | %8s %8s %5s %6s | %s\n",
              "servers", "silent", "wall s", "over ms", "wall s", "slowest", "over ms", "last ms",
              "thr", "sock", "cpu/srv", "wall s", "cpu/srv", "thr", "sock", "qstat/ours");
  for (int n : sizes) {
    std::vector<int> ports, latePorts;
    pid_t sim = startSimulators(n, 0, ports);
    pid_t lateSim = startSimulators(n, kLateMs, latePorts);
    const int silent = n >= 10 ? n / 10 : 0;
    Ours o = measureOurs(ports, latePorts);
    Theirs q = measureQstat(qstat, ports, latePorts);
    std::printf("%7d %6d | %8.3f %8.1f | %8.3f %8.3f %7.1f %7.1f | %5d %5d %6.0fus |", n, silent,
                o.first.wall, o.first.over() * 1000, o.next.wall, o.next.slowest,
                o.next.over() * 1000, o.next.lastStart * 1000, o.peak.threads, o.peak.sockets,
                o.cpuPerServer * 1e6);
    if (q.ran) {
      std::printf(" %8.3f %6.0fus %5d %6d | %.2f\n", q.wall, q.cpuPerServer * 1e6, q.peak.threads,
                  q.peak.sockets, q.wall / o.next.wall);
    } else {
      std::printf(" %8s %8s %5s %6s |\n", "-", "-", "-", "-");
    }
    if (o.next.answered != n - silent || (q.ran && q.answered != n - silent)) {
      std::printf("        answered: ours %d, qstat %d, expected %d\n", o.next.answered, q.answered,
                  n - silent);
    }
    for (pid_t p : {sim, lateSim}) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
  }
  return 0;
}
