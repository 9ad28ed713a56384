// The file helpers on POSIX calls. Implements: kPathSep '/', readFile, writeFileAtomic (a
// temporary file created exclusively, fsync, rename, fsync of the folder), removeStaleTemps,
// replaceFile (rename), removeIfIdle (by age), makeDir, isDir, removeFile, canReplace (the
// folder's write permission) and AppendFile (O_APPEND), with Russian error texts that carry the
// system's reason.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "platform/file.h"

namespace zentar {

const char kPathSep = '/';

namespace {

// Names taken by killed processes with this process's id are passed over; the bound only keeps a
// folder that refuses every name from looping forever.
constexpr int kTempAttempts = 100000;

std::string sysErr(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }
  bool write(std::string_view data) override {
    return ::write(fd_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }

 private:
  int fd_;
};

}  // namespace

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::of(sysErr("не удалось открыть", path));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = Error::of(sysErr("не удалось прочитать", path));
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Error writeFileAtomic(const std::string& path, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  // Keep the permission bits of an existing file; a new one gets 0644.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error::of(sysErr("не удалось создать", tmp));
  if (!writeAll(fd, data) || ::fsync(fd) != 0) {
    Error e = Error::of(sysErr("не удалось записать", tmp));
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  }
  if (::close(fd) != 0) {
    Error e = Error::of(sysErr("не удалось записать", tmp));
    ::unlink(tmp.c_str());
    return e;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Error e = Error::of(sysErr("не удалось заменить", path));
    ::unlink(tmp.c_str());
    return e;
  }
  // Make the rename itself durable.
  int dfd = ::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

bool transientFileError(unsigned long) { return false; }

Error replaceFile(const std::string& from, const std::string& to) {
  int err = 0;
  const unsigned long code = retryTransient(
      [&]() -> unsigned long {
        if (::rename(from.c_str(), to.c_str()) == 0) return 0;
        err = errno;
        return static_cast<unsigned long>(err);
      },
      transientFileError, [](std::chrono::milliseconds) {});
  if (code == 0) return {};
  return Error::of("не удалось заменить " + to + ": " + std::strerror(err));
}

bool removeIfIdle(const std::string& path, std::chrono::seconds age) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // Files written in the future (a clock set back) count as fresh.
  if (st.st_mtime > now || now - st.st_mtime < age.count()) return false;
  return ::unlink(path.c_str()) == 0;
}

void removeStaleTemps(const std::string& path) {
  const std::string dir = dirName(path);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (isAtomicTempOf(e->d_name, path)) ::unlink(joinPath(dir, e->d_name).c_str());
  }
  ::closedir(d);
}

Error probeWritable(const std::string& dir) {
  static std::atomic<unsigned> counter{0};
  const std::string path = joinPath(dir, ".zentar-write-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter++));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error::of(sysErr("не удалось создать файл в папке", dir));
  ::close(fd);
  ::unlink(path.c_str());
  return {};
}

Error makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isDir(path))) return {};
  return Error::of(sysErr("не удалось создать папку", path));
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

ReplaceCheck canReplace(const std::string& path) {
  // A rename needs write and search permission on the folder, whatever the file's own bits.
  return ::access(dirName(path).c_str(), W_OK | X_OK) == 0 ? ReplaceCheck::ok
                                                           : ReplaceCheck::denied;
}

void hidePath(const std::string&) {}

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace zentar
