// Pack extraction and large downloads, ours against the usual tools in the same run.
//
// Extraction: a generated pack (a cstrike-like tree of files whose contents range from
// incompressible, as in already-compressed sounds and pictures, through sample-like data to text)
// zipped by Info-ZIP `zip -6`, then unpacked by `zentar-cli extract` and by `unzip -o`, both into
// a fresh folder and over a folder that already holds the pack (a reinstall). Download: one file
// served by the local web service in-process, fetched by `zentar-cli download` and by `curl -o`.
//
// Every side runs as its own child process; its wall time is taken from fork to reaping, its
// peak memory is the child's own high-water resident set (VmHWM, read as it exits). Each case runs
// several rounds, the two sides taking turns at going first, with the page cache written back
// (sync) before each run; the median round counts. Each case is run at two sizes so that the memory
// figures show whether the peak grows with the data. Outputs are compared with the peer's byte for
// byte once.
//
// Usage: zentar-bench-install [--quick] [--rounds N] [--dir FOLDER]
//   --quick   small sizes only (a smoke run of a few seconds)
//   --dir     where the packs, downloads and folders go (default: a new folder in /tmp)
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "web/web_server.h"

#ifndef ZENTAR_CLI_PATH
#error "ZENTAR_CLI_PATH must name the zentar-cli executable"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Children

struct ChildRun {
  double wall = 0;  // seconds, started to reaped
  long peakKb = 0;  // the child's own high-water resident set (VmHWM)
  bool ok = false;  // started and exited with 0
};

// VmHWM of a process, in KiB; 0 when it cannot be read.
long highWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs a program with its output discarded. The child is traced only to stop it once on its way
// out, while its memory still exists, and read its own peak from /proc: wait4's ru_maxrss would
// also count this process's pages, which a forked child holds until it execs.
ChildRun runChild(const std::vector<std::string>& args, const std::string& cwd = {}) {
  ChildRun r;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (waitpid(pid, &status, 0) < 0) return r;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    long sig = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      r.peakKb = highWaterKb(pid);
    } else {
      sig = WSTOPSIG(status);  // the child's own signal: hand it on
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(sig));
  }
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

bool onPath(const std::string& program) {
  return runChild({"sh", "-c", "command -v " + program}).ok;
}

// ---------------------------------------------------------------------------------------------
// Generated data

// xorshift64*: fast and the same on every run.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// File contents of three kinds, in about the mix of a mod pack.
std::string contents(Rng& rng, std::size_t size, int kind) {
  std::string out(size, '\0');
  if (kind == 0) {  // already compressed: zip stores it
    for (std::size_t i = 0; i < size; i += 8) {
      std::uint64_t v = rng.next();
      std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
  } else if (kind == 1) {  // sample-like: a random walk, compresses somewhat
    int v = 128;
    for (std::size_t i = 0; i < size; ++i) {
      v += static_cast<int>(rng.next() % 9) - 4;
      v = std::clamp(v, 0, 255);
      out[i] = static_cast<char>(v);
    }
  } else {  // text: words from a small vocabulary, compresses well
    static const char* const kWords[] = {"bind",   "alias",   "cl_",    "model",    "sound",
                                         "weapon", "texture", "sprite", "player",   "round",
                                         "vox",    "radio",   "0",      "1",        "128",
                                         "\"",     "//",      "\r\n",   "de_dust2", "ct"};
    std::size_t at = 0;
    while (at < size) {
      const char* w = kWords[rng.next() % std::size(kWords)];
      for (const char* p = w; *p && at < size; ++p) out[at++] = *p;
      if (at < size) out[at++] = ' ';
    }
  }
  return out;
}

struct Pack {
  fs::path zip;
  int files = 0;
  std::uint64_t bytes = 0;  // uncompressed
};

// A tree of `files` files holding about `totalBytes`, zipped by Info-ZIP.
Pack makePack(const fs::path& dir, int files, std::uint64_t totalBytes) {
  static const char* const kFolders[] = {"models/player/urban",
                                         "models/player/gign",
                                         "models/weapons",
                                         "sound/weapons",
                                         "sound/player",
                                         "sound/radio",
                                         "sound/ambience",
                                         "sprites",
                                         "gfx/env",
                                         "maps",
                                         "resource/ui",
                                         "cfg"};
  Rng rng(static_cast<std::uint64_t>(files));
  // Sizes spread over three orders of magnitude (log-uniform), scaled to the total.
  std::vector<double> weights(files);
  double sum = 0;
  for (auto& w : weights) sum += (w = std::exp(std::log(2e3) + rng.unit() * std::log(1e3)));
  fs::path tree = dir / "tree";
  fs::remove_all(tree);
  Pack pack;
  pack.zip = dir / "pack.zip";
  for (int i = 0; i < files; ++i) {
    auto size = static_cast<std::size_t>(weights[i] / sum * static_cast<double>(totalBytes));
    const int kind = i % 10 < 3 ? 0 : i % 10 < 7 ? 1 : 2;
    static const char* const kExt[] = {".wav", ".mdl", ".cfg"};
    fs::path folder =
        tree / "cstrike" / kFolders[i % std::size(kFolders)] / ("set" + std::to_string(i / 300));
    fs::create_directories(folder);
    std::ofstream(folder / ("file" + std::to_string(i) + kExt[kind]), std::ios::binary)
        << contents(rng, size, kind);
    pack.bytes += size;
  }
  pack.files = files;
  fs::remove(pack.zip);
  if (!runChild({"zip", "-q", "-r", "-6", "-X", pack.zip.string(), "cstrike"}, tree.string()).ok) {
    std::fprintf(stderr, "zip failed for %s\n", pack.zip.c_str());
    std::exit(1);
  }
  fs::remove_all(tree);
  return pack;
}

// ---------------------------------------------------------------------------------------------
// Comparing outputs

bool sameFile(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), ba.size());
    fb.read(bb.data(), bb.size());
    if (fa.gcount() != fb.gcount()) return false;
    if (fa.gcount() == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
}

// Every regular file under a folder, by relative path.
std::map<std::string, fs::path> filesUnder(const fs::path& root) {
  std::map<std::string, fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = e.path();
  }
  return out;
}

bool sameTree(const fs::path& a, const fs::path& b) {
  auto fa = filesUnder(a), fb = filesUnder(b);
  if (fa.size() != fb.size()) return false;
  for (const auto& [rel, path] : fa) {
    auto it = fb.find(rel);
    if (it == fb.end() || !sameFile(path, it->second)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Measuring

struct Side {
  std::vector<double> walls;
  long peakKb = 0;
  bool ok = true;
  double median() const {
    auto w = walls;
    std::sort(w.begin(), w.end());
    return w.empty() ? 0 : w[w.size() / 2];
  }
};

struct Row {
  std::string name;
  std::uint64_t bytes = 0;
  Side ours, peer;
  double goal = 0;
  // Speed of ours as a share of the peer's: above 1 means ours is faster.
  double ratio() const { return ours.median() > 0 ? peer.median() / ours.median() : 0; }
};

// `prepare` runs untimed before every run; `run(ours)` is the timed child.
template <class Prepare, class Run>
void measure(Row& row, int rounds, Prepare prepare, Run run) {
  for (int i = 0; i < rounds; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ours = (i + turn) % 2 == 0;
      prepare(ours);
      sync();
      ChildRun r = run(ours);
      Side& side = ours ? row.ours : row.peer;
      side.walls.push_back(r.wall);
      side.peakKb = std::max(side.peakKb, r.peakKb);
      side.ok = side.ok && r.ok;
    }
  }
}

void printRows(const char* title, const char* peerName, const std::vector<Row>& rows) {
  std::printf("\n%s\n", title);
  std::printf("| %-32s | %9s | %9s | %10s | %10s | %13s | %10s | %10s |\n", "case", "ours, s",
              "peer, s", "ours MB/s", "peer MB/s", "ours ÷ peer", "ours peak", "peer peak");
  for (const auto& r : rows) {
    const double mb = static_cast<double>(r.bytes) / 1e6;
    std::printf("| %-32s | %9.3f | %9.3f | %10.1f | %10.1f | %6.3f %s | %7.1f MB | %7.1f MB |\n",
                r.name.c_str(), r.ours.median(), r.peer.median(), mb / r.ours.median(),
                mb / r.peer.median(), r.ratio(), r.ratio() >= r.goal ? "ok  " : "LOW ",
                r.ours.peakKb / 1024.0, r.peer.peakKb / 1024.0);
  }
  std::printf("peer: %s; ours ÷ peer is the peer's time over ours (speed share), the goal %.2f\n",
              peerName, rows.empty() ? 0.0 : rows.front().goal);
}

struct Options {
  bool quick = false;
  int rounds = 3;
  fs::path dir;
};

bool extractionBench(const Options& o, std::vector<Row>& rows) {
  struct Size {
    int files;
    std::uint64_t bytes;
  };
  std::vector<Size> sizes = o.quick ? std::vector<Size>{{60, 6'000'000}, {300, 30'000'000}}
                                    : std::vector<Size>{{300, 30'000'000}, {3000, 300'000'000}};
  bool ok = true;
  for (const auto& size : sizes) {
    fs::path dir = o.dir / ("pack-" + std::to_string(size.files));
    fs::create_directories(dir);
    std::fprintf(stderr, "making a pack of %d files, %.0f MB…\n", size.files, size.bytes / 1e6);
    Pack pack = makePack(dir, size.files, size.bytes);
    std::fprintf(stderr, "  %s: %.1f MB zipped\n", pack.zip.c_str(), fs::file_size(pack.zip) / 1e6);
    const fs::path oursDest = dir / "ours", peerDest = dir / "peer";
    auto run = [&](bool ours) {
      return ours ? runChild({ZENTAR_CLI_PATH, "extract", pack.zip.string(), oursDest.string()})
                  : runChild({"unzip", "-o", "-q", pack.zip.string(), "-d", peerDest.string()});
    };
    const std::string label = std::to_string(size.files) + " files, " +
                              std::to_string(static_cast<int>(size.bytes / 1'000'000)) + " MB";
    Row fresh{label + ", new folder", pack.bytes, {}, {}, 0.9};
    measure(
        fresh, o.rounds, [&](bool ours) { fs::remove_all(ours ? oursDest : peerDest); }, run);
    // The two extractions must agree before their times mean anything.
    if (!sameTree(oursDest, peerDest) ||
        filesUnder(oursDest).size() != static_cast<std::size_t>(pack.files)) {
      std::fprintf(stderr, "  extraction differs from unzip's for %s\n", pack.zip.c_str());
      ok = false;
    }
    Row over{label + ", over itself", pack.bytes, {}, {}, 0.9};
    measure(
        over, o.rounds, [](bool) {}, run);
    ok = ok && fresh.ours.ok && fresh.peer.ok && over.ours.ok && over.peer.ok;
    rows.push_back(fresh);
    rows.push_back(over);
    fs::remove_all(dir);
  }
  return ok;
}

bool downloadBench(const Options& o, std::vector<Row>& rows) {
  zentar::tools::WebServerOptions wo;
  wo.control = true;
  zentar::tools::WebServer server(wo);
  if (!server.start()) {
    std::fprintf(stderr, "the web service did not start\n");
    return false;
  }
  httplib::Client ctl("127.0.0.1", server.port());
  // One MiB of letters, sent over and over: the service streams it without holding the file.
  Rng rng(7);
  std::string mib(1 << 20, 'a');
  for (auto& c : mib) c = static_cast<char>('a' + rng.next() % 26);

  std::vector<int> sizesMiB = o.quick ? std::vector<int>{16, 64} : std::vector<int>{64, 1024};
  bool ok = true;
  for (int mibs : sizesMiB) {
    const std::string path = "/bench/" + std::to_string(mibs) + ".bin";
    nlohmann::json rule = {
        {"body", mib}, {"repeat", mibs}, {"contentType", "application/octet-stream"}};
    auto put = ctl.Put("/_ctl/rules" + path, rule.dump(), "application/json");
    if (!put || put->status != 200) {
      std::fprintf(stderr, "could not install the rule for %s\n", path.c_str());
      return false;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
    const fs::path oursFile = o.dir / "ours.bin", peerFile = o.dir / "peer.bin";
    Row row{std::to_string(mibs) + " MiB", static_cast<std::uint64_t>(mibs) << 20, {}, {}, 0.95};
    std::fprintf(stderr, "downloading %d MiB…\n", mibs);
    measure(
        row, o.rounds, [&](bool ours) { fs::remove(ours ? oursFile : peerFile); },
        [&](bool ours) {
          return ours ? runChild({ZENTAR_CLI_PATH, "download", url, oursFile.string()})
                      : runChild({"curl", "-s", "-f", "-o", peerFile.string(), url});
        });
    std::error_code ec;
    if (fs::file_size(oursFile, ec) != row.bytes || !sameFile(oursFile, peerFile)) {
      std::fprintf(stderr, "  the download of %d MiB differs from curl's\n", mibs);
      ok = false;
    }
    ok = ok && row.ours.ok && row.peer.ok;
    fs::remove(oursFile);
    fs::remove(peerFile);
    rows.push_back(row);
  }
  server.stop();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") {
      o.quick = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: zentar-bench-install [--quick] [--rounds N] [--dir FOLDER]\n");
      return 2;
    }
  }
  for (const char* tool : {"zip", "unzip", "curl"}) {
    if (!onPath(tool)) {
      std::fprintf(stderr, "%s is not installed (scripts/setup.sh installs it)\n", tool);
      return 2;
    }
  }
  bool ownDir = o.dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/zentar-bench-install-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    o.dir = tmpl;
  }
  fs::create_directories(o.dir);

  std::vector<Row> extraction, download;
  bool ok = extractionBench(o, extraction);
  ok = downloadBench(o, download) && ok;
  std::printf(
      "rounds per case: %d (median shown); peak = the child's high-water resident set (VmHWM)\n",
      o.rounds);
  printRows("Extraction of a pack", "unzip -o (Info-ZIP)", extraction);
  printRows("Download from the local web service", "curl -o", download);
  if (ownDir) fs::remove_all(o.dir);
  if (!ok) std::fprintf(stderr, "some runs failed or their outputs differ (see above)\n");
  return ok ? 0 : 1;
}
