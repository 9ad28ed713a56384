// Windows processes: CreateProcessW with one quoted command line, WaitForSingleObject and
// GetExitCodeProcess, an anonymous pipe for captured output.
#include <windows.h>

#include <mutex>

#include "platform/process.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

// Handles a child may inherit exist only while this lock is held, so that a process started
// at the same time on another thread never inherits (and keeps open) another child's pipe.
std::mutex inheritMu;

std::string systemText(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!w.empty() &&
         (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) {
    w.pop_back();
  }
  std::string text = narrow(w);
  if (!text.empty()) text += ' ';
  return text + "(код " + std::to_string(code) + ")";
}

// The handles a child gets as its standard streams; all null: it gets none of ours.
struct Streams {
  HANDLE in = nullptr, out = nullptr, err = nullptr;
};

Result<PROCESS_INFORMATION> create(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& dir, Streams streams) {
  std::wstring cmd = widen(winCommandLine(program, args));
  // A path names the executable itself; a bare name is searched for as the command line's
  // first word (system folders, then PATH, ".exe" added).
  const bool bare = program.find_first_of("\\/:") == std::string::npos;
  std::wstring app = bare ? std::wstring() : widen(program);
  std::wstring wdir = widen(dir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  const bool inherit = streams.in || streams.out || streams.err;
  if (inherit) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = streams.in;
    si.hStdOutput = streams.out;
    si.hStdError = streams.err;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(bare ? nullptr : app.c_str(), cmd.data(), nullptr, nullptr, inherit, 0,
                      nullptr, dir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
    return Error::of(program + ": " + systemText(GetLastError()));
  }
  CloseHandle(pi.hThread);
  return pi;
}

Result<int> waitHandle(HANDLE h) {
  if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) {
    return Error::of("ожидание процесса: " + systemText(GetLastError()));
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(h, &code))
    return Error::of("код завершения: " + systemText(GetLastError()));
  return static_cast<int>(code);
}

HANDLE openNull() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &sa, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

}  // namespace

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = o.handle_;
    id_ = o.id_;
    o.handle_ = 0;
  }
  return *this;
}

Process::~Process() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<int> Process::wait() {
  if (handle_ == 0) return Error::of("процесс уже завершён");
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  auto r = waitHandle(h);
  CloseHandle(h);
  handle_ = 0;
  return r;
}

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir) {
  auto pi = create(program, args, dir, {});
  if (!pi) return pi.error();
  return Process(reinterpret_cast<std::intptr_t>(pi->hProcess), static_cast<long>(pi->dwProcessId));
}

Result<int> runProcess(const std::string& program, const std::vector<std::string>& args) {
  Result<PROCESS_INFORMATION> pi = Error::of("");
  {
    std::lock_guard lock(inheritMu);
    HANDLE null = openNull();
    pi = create(program, args, {}, {null, null, null});
    if (null) CloseHandle(null);
  }
  if (!pi) return pi.error();
  auto r = waitHandle(pi->hProcess);
  CloseHandle(pi->hProcess);
  return r;
}

Result<Captured> runCapture(const std::string& program, const std::vector<std::string>& args) {
  HANDLE readEnd = nullptr;
  Result<PROCESS_INFORMATION> pi = Error::of("");
  {
    std::lock_guard lock(inheritMu);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
      return Error::of("канал: " + systemText(GetLastError()));
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE null = openNull();
    pi = create(program, args, {}, {null, writeEnd, null});
    if (null) CloseHandle(null);
    CloseHandle(writeEnd);  // the child holds the only write end now: its exit ends the read
  }
  if (!pi) {
    CloseHandle(readEnd);
    return pi.error();
  }
  Captured c;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) c.out.append(buf, n);
  CloseHandle(readEnd);
  auto st = waitHandle(pi->hProcess);
  CloseHandle(pi->hProcess);
  if (!st) return st.error();
  c.status = *st;
  return c;
}

}  // namespace zentar
