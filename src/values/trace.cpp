/*
 * Writes each message as one timestamped, escaped line to a log file that is opened on first use
 * and then kept open. The line is built before the lock is taken, so only opening and writing are
 * serialised. After a reset the next line opens the file again.
 */
#include "values/trace.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/file.h"
#include "platform/sys.h"
#include "values/paths.h"

namespace zentar {

namespace {

std::mutex traceMu;
std::unique_ptr<AppendFile> traceFile;

std::unique_ptr<AppendFile> openTrace() {
  // The executable's folder comes first; the user's cache folder is tried only when the log cannot
  // be opened there.
  if (auto f = AppendFile::open(joinPath(exeDir, "launcher.log"))) return f;
  auto cache = userCacheDir();
  if (!cache) return nullptr;
  std::string dir = joinPath(*cache, "ZENTAR");
  (void)makeDir(dir);  // an existing folder is fine; the open below tells the rest
  return AppendFile::open(joinPath(dir, "launcher.log"));
}

}  // namespace

void appendTraceSafe(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; the unsigned cast stops
    // them comparing as negative.
    if (c >= 0x20 && c != 0x7f) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // High half first: byte 0x1b is written as \x1b.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string tracePrefix(int day, int month, int hour, int minute, int second) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d %02d:%02d:%02d ", day, month, hour, minute, second);
  return buf;
}

void traceLine(std::string_view message) {
  LocalTime t = localNow();
  std::string line = tracePrefix(t.day, t.month, t.hour, t.minute, t.second);
  appendTraceSafe(line, message);
  line += '\n';
  std::lock_guard lock(traceMu);
  // A failed open leaves traceFile null, so this line is dropped and the next call tries again.
  if (!traceFile) traceFile = openTrace();
  if (traceFile) (void)traceFile->write(line);
}

void traceReset() {
  std::lock_guard lock(traceMu);
  traceFile.reset();
}

}  // namespace zentar
