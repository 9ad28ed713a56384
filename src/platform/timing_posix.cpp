// Implements timing.h off Windows: the monotonic clock; marks go to ZENTAR_TIMING's file.
#include "platform/timing.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace zentar::timing {

namespace {

// An unset or empty variable, or a file that fopen cannot open, leaves `file` null; that null is
// the "off" state which on() and write() test.
struct Sink {
  std::mutex mu;
  std::FILE* file = nullptr;
  Sink() {
    if (const char* p = std::getenv("ZENTAR_TIMING"); p && *p) file = std::fopen(p, "a");
  }
};

Sink& sink() {
  static Sink s;
  return s;
}

void write(std::string_view label, double ms) {
  Sink& s = sink();
  if (!s.file) return;
  // Held over both the print and the flush, so lines from different threads do not mix.
  std::lock_guard lock(s.mu);
  std::fprintf(s.file, "%ld %.*s %.3f\n", static_cast<long>(getpid()),
               static_cast<int>(label.size()), label.data(), ms);
  // Pushes the line out of the stdio buffer at once, so marks already made survive an abrupt end
  // of the process.
  std::fflush(s.file);
}

}  // namespace

bool on() { return sink().file != nullptr; }

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void mark(std::string_view label) {
  if (on()) write(label, nowMs());
}

void span(std::string_view label, double ms) {
  if (on()) write(label, ms);
}

void nameMemory(const void*, std::string_view) {}

// Off Windows only the resident total: the memory benchmarks are of the Windows build.
void memoryReport(std::string_view when) {
  // Also guards the print below, which uses the sink's file without testing it again.
  if (!on()) return;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  // Stays −1 in the report when no VmRSS line is found; otherwise the value is in KiB already and
  // fills both columns.
  long rss = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmRSS: %ld", &rss) == 1) break;
  }
  std::fclose(f);
  Sink& s = sink();
  std::lock_guard lock(s.mu);
  std::fprintf(s.file, "%ld mem:%.*s:resident %ld %ld\n", static_cast<long>(getpid()),
               static_cast<int>(when.size()), when.data(), rss, rss);
  std::fflush(s.file);
}

}  // namespace zentar::timing
