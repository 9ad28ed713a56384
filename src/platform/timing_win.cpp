// Implements timing.h on Windows: QueryPerformanceCounter, one file opened for appending at the
// first mark and written line by line under a lock.
#include "platform/timing.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace zentar::timing {

namespace {

struct Sink {
  std::mutex mu;
  HANDLE file = INVALID_HANDLE_VALUE;
  Sink() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ZENTAR_TIMING", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

Sink& sink() {
  static Sink s;
  return s;
}

void write(std::string_view label, double ms) {
  Sink& s = sink();
  if (s.file == INVALID_HANDLE_VALUE) return;
  char num[64];
  std::snprintf(num, sizeof num, " %.3f\n", ms);
  std::string line = std::to_string(GetCurrentProcessId()) + " " + std::string(label) + num;
  std::lock_guard lock(s.mu);
  DWORD done = 0;
  WriteFile(s.file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

}  // namespace

bool on() { return sink().file != INVALID_HANDLE_VALUE; }

double nowMs() {
  static const LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

void mark(std::string_view label) {
  if (on()) write(label, nowMs());
}

void span(std::string_view label, double ms) {
  if (on()) write(label, ms);
}

}  // namespace zentar::timing
