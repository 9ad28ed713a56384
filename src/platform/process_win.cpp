// Windows processes: CreateProcessW with one quoted command line (console helpers from the
// system folder, without a console window), ShellExecuteExW for a program that must run
// elevated, WaitForSingleObject and GetExitCodeProcess, an anonymous pipe for captured output,
// and the OEM code page for what a helper printed.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <mutex>

#include "platform/process.h"
#include "platform/process_win.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

// The owner of the elevation prompt (setPromptOwner).
std::atomic<HWND> gPromptOwner{nullptr};
// ShellExecuteExW, or what a test put in its place.
testing::ShellExecute gShellExecute = nullptr;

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

bool bareName(const std::string& program) {
  return program.find_first_of("\\/:") == std::string::npos;
}

// The system folder (C:\Windows\System32), where `reg` and `cmd` live.
Result<std::wstring> systemDir() {
  wchar_t buf[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return Error::of("системная папка: " + systemText(GetLastError()));
  return std::wstring(buf, n);
}

// A console helper named bare ("reg") as the path of the system's own: CreateProcessW would
// otherwise look in the launcher's folder and the current folder first, where anything named
// reg.exe would run in its place.
Result<std::wstring> helperPath(const std::string& program) {
  auto sys = systemDir();
  if (!sys) return sys.error();
  std::wstring name = widen(program);
  if (name.find(L'.') == std::wstring::npos) name += L".exe";
  return *sys + L"\\" + name;
}

// `console`: the program is a console command and runs without a console window
// (CREATE_NO_WINDOW; ignored by the system for a window program). Every child gets the
// system's default error mode, not the one this process set for itself.
Result<PROCESS_INFORMATION> create(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& dir, Streams streams, bool console,
                                   DWORD* failCode = nullptr) {
  std::wstring app;
  if (bareName(program)) {
    auto path = helperPath(program);
    if (!path) return Error::of(program + ": " + path.error().text());
    app = std::move(*path);
    console = true;
  } else {
    app = widen(program);
  }
  std::wstring cmd = widen(winCommandLine(narrow(app), args));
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
  const DWORD flags = CREATE_DEFAULT_ERROR_MODE | (console ? CREATE_NO_WINDOW : 0);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, inherit, flags, nullptr,
                      dir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
    const DWORD code = GetLastError();
    if (failCode) *failCode = code;
    return Error::of(program + ": " + systemText(code));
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

StartAttempt startDirect(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir) {
  DWORD code = 0;
  auto pi = create(program, args, dir, {}, false, &code);
  if (!pi) return {pi.error(), code};
  return {
      Process(reinterpret_cast<std::intptr_t>(pi->hProcess), static_cast<long>(pi->dwProcessId)),
      0};
}

StartAttempt startElevated(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir) {
  // The shell may hand the start to extensions that want a single-threaded apartment; an
  // apartment of the other kind already on this thread is used as it is.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring file = widen(program);
  // The arguments as they follow the program on its command line.
  std::string line = winCommandLine(program, args);
  std::wstring params = widen(std::string_view(line).substr(quoteWinArg(program).size()));
  std::wstring wdir = widen(dir);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  // A handle to wait on; no error box of the shell's own (the caller reports); done before the
  // call returns, since this thread may end right after.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  // The consent prompt belongs to the launcher's window, so it comes up in front of it even
  // though this runs on a worker thread.
  sei.hwnd = gPromptOwner.load();
  sei.lpVerb = L"runas";
  sei.lpFile = file.c_str();
  sei.lpParameters = params.c_str();
  sei.lpDirectory = dir.empty() ? nullptr : wdir.c_str();
  sei.nShow = SW_SHOWNORMAL;
  const BOOL ok = gShellExecute ? gShellExecute(&sei) : ShellExecuteExW(&sei);
  const DWORD code = ok ? 0 : GetLastError();
  if (SUCCEEDED(init)) CoUninitialize();
  if (!ok) return {Error::of(program + ": " + systemText(code)), code};
  // No handle comes back when the start was handed over another way (DDE); the process is
  // then not ours to wait for, and waiting for it ends at once.
  const DWORD id = sei.hProcess ? GetProcessId(sei.hProcess) : 0;
  return {Process(reinterpret_cast<std::intptr_t>(sei.hProcess), static_cast<long>(id)), 0};
}

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir) {
  if (bareName(program)) return std::move(startDirect(program, args, dir).started);
  return startOrElevate(program, args, dir, startDirect, startElevated);
}

void setPromptOwner(void* window) { gPromptOwner.store(static_cast<HWND>(window)); }

namespace testing {
void setShellExecute(ShellExecute fn) { gShellExecute = fn; }
}  // namespace testing

std::string systemHelperPath(const std::string& program) {
  auto path = helperPath(program);
  return path ? narrow(*path) : program;
}

std::string consoleText(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, w.data(), n);
  return narrow(w);
}

Result<int> runProcess(const std::string& program, const std::vector<std::string>& args) {
  Result<PROCESS_INFORMATION> pi = Error::of("");
  {
    std::lock_guard lock(inheritMu);
    HANDLE null = openNull();
    pi = create(program, args, {}, {null, null, null}, true);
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
    pi = create(program, args, {}, {null, writeEnd, null}, true);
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
