// The program's place in the system on POSIX. Implements: exePath (/proc/self/exe), getEnv and
// setEnv, userCacheDir ($XDG_CACHE_HOME or ~/.cache), tempDir ($TMPDIR or /tmp), programArgs
// (argv as it is), useUtf8Console (nothing to do), wheelScrollLines (3, the usual setting),
// localNow (localtime_r), quietCriticalErrors (nothing to do), fixedDrive (every folder),
// folderWritable (an exclusive file, unlinked) and fontsDir (none).
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/sys.h"

namespace zentar {

std::optional<std::string> exePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::string> userCacheDir() {
  if (auto x = getEnv("XDG_CACHE_HOME"); x && !x->empty()) return x;
  if (auto h = getEnv("HOME"); h && !h->empty()) return *h + "/.cache";
  return std::nullopt;
}

std::string tempDir() {
  if (auto t = getEnv("TMPDIR"); t && !t->empty()) return *t;
  return "/tmp";
}

std::vector<std::string> programArgs(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console() {}

LocalTime localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

unsigned wheelScrollLines() { return 3; }

void quietCriticalErrors() {}

bool fixedDrive(const std::string&) { return true; }

bool folderWritable(const std::string& folder) {
  const std::string name = (folder.empty() ? std::string(".") : folder) + "/.zentar-write-test-" +
                           std::to_string(::getpid()) + ".tmp";
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return ::unlink(name.c_str()) == 0;
}

// The fonts of a Linux system are not in one folder of the launcher's concern.
std::optional<std::string> fontsDir() { return std::nullopt; }

}  // namespace zentar
