// The file helpers on Win32 with UTF-16 paths. Implements: kPathSep '\\', readFile,
// writeFileAtomic (a temporary file, FlushFileBuffers, MoveFileExW with write-through),
// makeDir, isDir, removeFile and AppendFile (FILE_APPEND_DATA), with Russian error texts that
// carry the system's error code.
#include <windows.h>

#include <atomic>

#include "platform/file.h"
#include "platform/utf16_win.h"

namespace zentar {

const char kPathSep = '\\';

namespace {

// Names taken by killed processes with this process's id are passed over; the bound only keeps a
// folder that refuses every name from looping forever.
constexpr int kTempAttempts = 100000;

std::string winErr(const std::string& what, const std::string& path) {
  return what + " " + path + " (код " + std::to_string(GetLastError()) + ")";
}

class WinAppendFile final : public AppendFile {
 public:
  explicit WinAppendFile(HANDLE h) : h_(h) {}
  ~WinAppendFile() override { CloseHandle(h_); }
  bool write(std::string_view data) override {
    DWORD done = 0;
    return WriteFile(h_, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) &&
           done == data.size();
  }

 private:
  HANDLE h_;
};

}  // namespace

Result<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::of(winErr("не удалось открыть", path));
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      Error e = Error::of(winErr("не удалось прочитать", path));
      CloseHandle(h);
      return e;
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  return out;
}

Error writeFileAtomic(const std::string& path, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  std::wstring wtmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTempAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    wtmp = widen(tmp);
    h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return Error::of(winErr("не удалось создать", tmp));
  DWORD done = 0;
  bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) &&
            done == data.size() && FlushFileBuffers(h);
  Error e = ok ? Error{} : Error::of(winErr("не удалось записать", tmp));
  CloseHandle(h);
  if (!e.failed() && !MoveFileExW(wtmp.c_str(), widen(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    e = Error::of(winErr("не удалось заменить", path));
  }
  if (e.failed()) DeleteFileW(wtmp.c_str());
  return e;
}

void removeStaleTemps(const std::string& path) {
  const std::string dir = dirName(path);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(widen(joinPath(dir, "*")).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = narrow(fd.cFileName);
    if (isAtomicTempOf(name, path)) DeleteFileW(widen(joinPath(dir, name)).c_str());
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

Error makeDir(const std::string& path) {
  if (CreateDirectoryW(widen(path).c_str(), nullptr) ||
      (GetLastError() == ERROR_ALREADY_EXISTS && isDir(path))) {
    return {};
  }
  return Error::of(winErr("не удалось создать папку", path));
}

bool isDir(const std::string& path) {
  DWORD a = GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) != 0; }

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end.
  HANDLE h = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinAppendFile>(h);
}

}  // namespace zentar
