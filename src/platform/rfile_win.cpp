// RandomFile on Windows: CreateFileW and ReadFile with an explicit offset in OVERLAPPED.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/rfile.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

std::string winErr(const std::string& what, const std::string& path, DWORD code) {
  return what + " " + path + " (код " + std::to_string(code) + ")";
}

class WinRandomFile final : public RandomFile {
 public:
  WinRandomFile(HANDLE h, std::uint64_t size, std::string path)
      : h_(h), size_(size), path_(std::move(path)) {}
  ~WinRandomFile() override { CloseHandle(h_); }

  std::uint64_t size() const override { return size_; }

  Result<std::size_t> readAt(std::uint64_t offset, char* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      // One ReadFile takes at most a DWORD's worth; the offset travels in OVERLAPPED so reads
      // never depend on a shared file position.
      std::uint64_t at = offset + done;
      OVERLAPPED ov{};
      ov.Offset = static_cast<DWORD>(at);
      ov.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(h_, buf + done, want, &got, &ov)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) break;
        return Error::of(winErr("не удалось прочитать", path_, code));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE h_;
  std::uint64_t size_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<RandomFile>> RandomFile::open(const std::string& path) {
  // Sharing delete lets the caller remove a downloaded archive while a reader still holds it.
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Error::of(winErr("не удалось открыть", path, GetLastError()));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || GetFileType(h) != FILE_TYPE_DISK) {
    DWORD code = GetLastError();
    CloseHandle(h);
    return Error::of(winErr("не удалось открыть", path, code));
  }
  return std::unique_ptr<RandomFile>(
      std::make_unique<WinRandomFile>(h, static_cast<std::uint64_t>(size.QuadPart), path));
}

}  // namespace zentar
