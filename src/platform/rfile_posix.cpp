// RandomFile on POSIX: open(2), fstat(2) and pread(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/rfile.h"

namespace zentar {

namespace {

std::string sysErr(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Owns the descriptor from construction and closes it when destroyed. The path is kept only for
// error messages.
class PosixRandomFile final : public RandomFile {
 public:
  PosixRandomFile(int fd, std::uint64_t size, std::string path)
      : fd_(fd), size_(size), path_(std::move(path)) {}
  ~PosixRandomFile() override { ::close(fd_); }

  std::uint64_t size() const override { return size_; }

  Result<std::size_t> readAt(std::uint64_t offset, char* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      // pread may return less than asked before the end, so the rest is requested again: with n =
      // 10 and 4 bytes read, the next call asks for 6 at offset + 4.
      ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Error::of(sysErr("не удалось прочитать", path_, errno));
      }
      // End of file: the bytes gathered so far are the result, without consulting size_.
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<RandomFile>> RandomFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::of(sysErr("не удалось открыть", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return Error::of(sysErr("не удалось открыть", path, err));
  }
  // open succeeds on a folder when only reading is asked for, so the type is checked here; pipes
  // and devices are refused too.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error::of("не удалось открыть " + path + ": это не файл");
  }
  return std::unique_ptr<RandomFile>(
      std::make_unique<PosixRandomFile>(fd, static_cast<std::uint64_t>(st.st_size), path));
}

}  // namespace zentar
