// The status refresh over 1, 50, 500 and 5,000 simulated servers on loopback, one in ten of them
// silent, side by side with qstat over the same servers. Both sides run as child processes.
//
// For each size: the wall time of a refresh against its slowest single query (the refresh can
// never be faster than that: a silent server costs the whole deadline), for the first refresh
// and the later ones, the CPU time per server, the peak threads and sockets of the process
// during a refresh (measured in a second run whose servers answer 300 ms late, so that a sampler
// reading /proc every millisecond sees every query in flight at once), and the process's peak
// memory (its maximum resident set, VmHWM, from wait4). Our side is this program started again
// with --ours: the launcher's refresh (one event loop) over the list, with the slowest query
// taken from each server's ping, or the deadline for a server that did not answer. qstat runs
// over the same servers with its default retry schedule. The simulators run in forked children,
// so neither side's figures include them.
//
// Usage: zentar-bench-refresh [SIZES...]   (default 1 50 500 5000)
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
#include <sstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gamesim/gamesim.h"
#include "monitor/a2s.h"
#include "monitor/refresh.h"
#include "values/status.h"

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

// One refresh: its wall time, its slowest query and its CPU time.
struct Run {
  double wall = 0, slowest = 0, cpu = 0;
  int answered = 0;
  double over() const { return wall - slowest; }
};

Json serversDoc(const std::vector<std::string>& ips) {
  Json list = Json::array();
  for (const auto& ip : ips) list.push_back({{"ip", ip}});
  return {{"servers", list}};
}

// The child: `runs` refreshes of the addresses in `listPath` through the launcher's refresh,
// one line per refresh on standard output: wall, slowest, cpu, answered.
int oursChild(const char* listPath, int runs) {
  std::vector<std::string> ips;
  std::ifstream list(listPath);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) ips.push_back(line);
  const Json doc = serversDoc(ips);
  const double deadline = std::chrono::duration<double>(zentar::kA2sDeadline).count();
  for (int r = 0; r < runs; ++r) {
    Run run;
    auto queries = [&](const std::vector<std::string>& addresses, const zentar::A2sDone& done) {
      zentar::a2sInfoAll(addresses, [&](std::size_t i, zentar::Result<zentar::ServerInfo> info) {
        run.slowest = std::max(run.slowest, info ? info->ping / 1000.0 : deadline);
        done(i, std::move(info));
      });
    };
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    zentar::refreshStatuses(&doc, zentar::ServerQueries(queries));
    run.wall = seconds(Clock::now() - t0);
    getrusage(RUSAGE_SELF, &after);
    run.cpu = cpuSeconds(after) - cpuSeconds(before);
    {
      std::lock_guard lock(zentar::mu);
      for (const auto& [ip, st] : zentar::statuses) run.answered += st.online;
      zentar::statuses.clear();
    }
    std::printf("%.6f %.6f %.6f %d\n", run.wall, run.slowest, run.cpu, run.answered);
  }
  return 0;
}

std::string writeList(const std::vector<int>& ports, const char* prefix) {
  std::string path = std::string("/tmp/zentar-bench-") + prefix + "-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) std::exit(1);
  std::string lines;
  for (int p : ports) lines += std::string(prefix) + "127.0.0.1:" + std::to_string(p) + "\n";
  if (write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) std::exit(1);
  close(fd);
  return path;
}

// One child: its standard output, wall time, CPU, peak resident set (KiB) and, when `sample`,
// its peak threads and sockets.
struct Child {
  bool ran = false;
  std::string out;
  double wall = 0, cpu = 0;
  long maxRssKb = 0;
  Counts peak;
};

Child runChild(std::vector<std::string> args, bool sample) {
  Child c;
  char outPath[] = "/tmp/zentar-bench-out-XXXXXX";
  int outFd = mkstemp(outPath);
  if (outFd < 0) return c;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid;
  auto t0 = Clock::now();
  if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    unlink(outPath);
    return c;
  }
  std::optional<PeakSampler> sampler;
  if (sample) sampler.emplace(std::to_string(pid));
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  c.wall = seconds(Clock::now() - t0);
  if (sampler) c.peak = sampler->stop();
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  c.cpu = cpuSeconds(ru);
  c.maxRssKb = ru.ru_maxrss;
  std::ifstream out(outPath);
  std::stringstream text;
  text << out.rdbuf();
  c.out = text.str();
  unlink(outPath);
  c.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

struct Ours {
  bool ran = false;
  Run first, next;          // the first refresh of this size, and the median of the three after it
  double cpuPerServer = 0;  // over the three later refreshes
  Counts peak;              // threads of the whole process, its sockets
  long maxRssKb = 0;
};

Ours measureOurs(const std::vector<int>& ports, const std::vector<int>& latePorts) {
  Ours o;
  const std::string list = writeList(ports, ""), lateList = writeList(latePorts, "");
  Child c = runChild({"/proc/self/exe", "--ours", list, "4"}, false);
  std::vector<Run> runs;
  std::istringstream lines(c.out);
  for (Run r; lines >> r.wall >> r.slowest >> r.cpu >> r.answered;) runs.push_back(r);
  if (c.ran && runs.size() == 4) {
    o.ran = true;
    o.first = runs[0];
    std::vector<Run> later(runs.begin() + 1, runs.end());
    double cpu = 0;
    for (const Run& r : later) cpu += r.cpu;
    std::sort(later.begin(), later.end(),
              [](const Run& a, const Run& b) { return a.over() < b.over(); });
    o.next = later[1];
    o.cpuPerServer = cpu / 3 / ports.size();
    o.maxRssKb = c.maxRssKb;
  }
  o.peak = runChild({"/proc/self/exe", "--ours", lateList, "1"}, true).peak;
  unlink(list.c_str());
  unlink(lateList.c_str());
  return o;
}

struct Theirs {
  bool ran = false;
  double wall = 0, cpuPerServer = 0;
  Counts peak;
  int answered = 0;
  long maxRssKb = 0;
};

// One qstat run over `ports`; the peaks are sampled from outside, so for them the servers
// should answer late.
Theirs runQstat(const std::string& program, const std::vector<int>& ports, bool sample) {
  Theirs q;
  if (program.empty()) return q;
  const std::string list = writeList(ports, "A2S ");
  Child c = runChild(
      {program, "-f", list, "-raw", ",", "-nh", "-maxsim", std::to_string(ports.size())}, sample);
  unlink(list.c_str());
  q.ran = c.ran;
  q.wall = c.wall;
  q.peak = c.peak;
  q.maxRssKb = c.maxRssKb;
  q.cpuPerServer = c.cpu / ports.size();
  std::istringstream out(c.out);
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("A2S,", 0) == 0 && line.find(",TIMEOUT") == std::string::npos &&
        line.find(",DOWN") == std::string::npos)
      ++q.answered;
  }
  return q;
}

Theirs measureQstat(const std::string& program, const std::vector<int>& ports,
                    const std::vector<int>& latePorts) {
  Theirs q = runQstat(program, ports, false);
  q.peak = runQstat(program, latePorts, true).peak;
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
  if (argc == 4 && std::string(argv[1]) == "--ours") return oursChild(argv[2], std::atoi(argv[3]));
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1, 50, 500, 5000};
  signal(SIGPIPE, SIG_IGN);
  // The simulators hold one socket per server, and qstat one per server in flight: the soft
  // limit of open files goes up to the hard one for them (our side needs a few dozen).
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::string qstat = findQstat();
  if (qstat.empty()) std::printf("qstat is not installed: only our side is measured\n");

  std::printf(
      "Status refresh on loopback, every 10th server silent (deadline %.1f s; qstat: its defaults, "
      "-maxsim = servers).\nover = wall - slowest query; thr = threads of the process, sock = "
      "sockets at the peak; mem = peak resident set (VmHWM)\n\n",
      std::chrono::duration<double>(zentar::kA2sDeadline).count());
  std::printf("%7s %6s | %-17s | %-50s | %-40s | %s\n", "", "", "ours: first refresh",
              "ours: next refreshes (median)", "qstat", "wall");
  std::printf("%7s %6s | %8s %8s | %8s %8s %7s %5s %5s %8s %6s | %8s %8s %5s %6s %6s | %s\n",
              "servers", "silent", "wall s", "over ms", "wall s", "slowest", "over ms", "thr",
              "sock", "cpu/srv", "mem MB", "wall s", "cpu/srv", "thr", "sock", "mem MB",
              "qstat/ours");
  for (int n : sizes) {
    std::vector<int> ports, latePorts;
    pid_t sim = startSimulators(n, 0, ports);
    pid_t lateSim = startSimulators(n, kLateMs, latePorts);
    const int silent = n >= 10 ? n / 10 : 0;
    Ours o = measureOurs(ports, latePorts);
    Theirs q = measureQstat(qstat, ports, latePorts);
    if (o.ran) {
      std::printf("%7d %6d | %8.3f %8.1f | %8.3f %8.3f %7.1f %5d %5d %6.0fus %6.1f |", n, silent,
                  o.first.wall, o.first.over() * 1000, o.next.wall, o.next.slowest,
                  o.next.over() * 1000, o.peak.threads, o.peak.sockets, o.cpuPerServer * 1e6,
                  o.maxRssKb / 1024.0);
    } else {
      std::printf("%7d %6d | our side failed%*s|", n, silent, 62, "");
    }
    if (q.ran) {
      std::printf(" %8.3f %6.0fus %5d %6d %6.1f | %.2f\n", q.wall, q.cpuPerServer * 1e6,
                  q.peak.threads, q.peak.sockets, q.maxRssKb / 1024.0, q.wall / o.next.wall);
    } else {
      std::printf(" %8s %8s %5s %6s %6s |\n", "-", "-", "-", "-", "-");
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
