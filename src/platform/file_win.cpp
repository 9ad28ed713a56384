// The file helpers on Win32 with UTF-16 paths. Implements: kPathSep '\\', readFile (sharing
// read, write and delete), writeFileAtomic (a temporary file, FlushFileBuffers, MoveFileExW with
// write-through), replaceFile (MoveFileExW; a read-only target made writable first), both
// retried on access denied and sharing violations, removeIfIdle, makeDir, isDir, removeFile,
// canReplace (an open with no sharing), hidePath and AppendFile (FILE_APPEND_DATA), with Russian
// error texts that carry the system's error code.
#include <windows.h>

#include <atomic>
#include <thread>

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

// MoveFileExW, again while a scanner or an indexer holds one of the files for a moment.
DWORD moveRetrying(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return static_cast<DWORD>(retryTransient(
      [&]() -> unsigned long {
        return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : GetLastError();
      },
      transientFileError, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }));
}

std::string reasonOf(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return "доступ запрещён (код 5)";
    case ERROR_SHARING_VIOLATION:
      return "файл занят другой программой (код 32)";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "нет такого файла или папки (код " + std::to_string(code) + ")";
    case ERROR_DISK_FULL:
      return "нет места на диске (код 112)";
    default:
      return "код " + std::to_string(code);
  }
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
  // Sharing delete too: a save that replaces this file meanwhile must not fail for our reading.
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (!e.failed()) {
    const DWORD code =
        moveRetrying(wtmp, widen(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (code != 0) e = Error::of("не удалось заменить " + path + ": " + reasonOf(code));
  }
  if (e.failed()) DeleteFileW(wtmp.c_str());
  return e;
}

bool transientFileError(unsigned long code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

// Another program has the file open without letting others write or delete it (a running
// program's image, a game holding its configuration, a scanner): an open that asks for both,
// sharing everything, meets a sharing violation.
bool heldByOther(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

Error replaceFile(const std::string& from, const std::string& to) {
  const std::wstring wfrom = widen(from), wto = widen(to);
  ReplaceSteps steps;
  steps.move = [&]() -> unsigned long {
    return MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
  };
  steps.targetReadOnly = [&] {
    const DWORD a = GetFileAttributesW(wto.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
           (a & FILE_ATTRIBUTE_READONLY);
  };
  steps.markReadOnly = [&](bool on) {
    const DWORD a = GetFileAttributesW(wto.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD want = on ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(wto.c_str(), want == 0 ? FILE_ATTRIBUTE_NORMAL : want) != 0;
  };
  steps.transient = transientFileError;
  steps.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  const DWORD code = static_cast<DWORD>(replaceBySteps(steps));
  if (code == 0) return {};
  std::string why = reasonOf(code);
  if (code == ERROR_ACCESS_DENIED && heldByOther(wto)) {
    why = "файл занят другой программой (код 5)";
  }
  return Error::of("не удалось заменить " + to + ": " + why);
}

bool removeIfIdle(const std::string& path, std::chrono::seconds age) {
  const std::wstring w = widen(path);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  FILETIME nowFt{};
  GetSystemTimeAsFileTime(&nowFt);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const std::uint64_t now = ticks(nowFt), written = ticks(info.ftLastWriteTime);
  // FILETIME counts 100-nanosecond steps.
  const std::uint64_t need = static_cast<std::uint64_t>(age.count()) * 10'000'000ULL;
  if (written > now || now - written < need) return false;
  // No sharing at all: the open fails with a sharing violation while anyone has the file open
  // (a launcher still downloading into it or unpacking it), and nobody can open it between
  // this check and the removal, which happens when this one handle closes.
  HANDLE h = CreateFileW(w.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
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

Error probeWritable(const std::string& dir) {
  static std::atomic<unsigned> counter{0};
  const std::string path = joinPath(dir, ".zentar-write-" + std::to_string(GetCurrentProcessId()) +
                                             "-" + std::to_string(counter++));
  // Removed when the one handle closes: nothing is left behind even if the process ends here.
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Error::of("не удалось создать файл в папке " + dir + ": " + reasonOf(GetLastError()));
  }
  CloseHandle(h);
  return {};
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

namespace {

ReplaceCheck openCheck(const std::wstring& w, DWORD access) {
  HANDLE h = CreateFileW(w.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return ReplaceCheck::ok;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return ReplaceCheck::held;
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ReplaceCheck::ok;
  return ReplaceCheck::denied;
}

}  // namespace

ReplaceCheck canReplace(const std::string& path) {
  const std::wstring w = widen(path);
  // No sharing: any other handle on the file, and a loaded program image, refuse this open.
  const ReplaceCheck full = openCheck(w, GENERIC_WRITE | DELETE);
  if (full != ReplaceCheck::denied) return full;
  // A read-only file refuses writing to everyone; the install clears that mark, so only whether
  // someone holds it matters.
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) return openCheck(w, DELETE);
  return ReplaceCheck::denied;
}

void hidePath(const std::string& path) {
  const std::wstring w = widen(path);
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(w.c_str(), a | FILE_ATTRIBUTE_HIDDEN);
}

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end.
  HANDLE h = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinAppendFile>(h);
}

}  // namespace zentar
