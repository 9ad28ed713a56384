// Native pieces around the window on Win32. Implements darkTitle (dwmapi.dll loaded at run
// time), messageBox, chooseFolder (IFileOpenDialog picking folders, SHBrowseForFolderW where
// that class is missing), armFaultCatcher (the window procedures' boundary frame and the
// unhandled-exception filter), and one launcher per folder (a named mutex, WM_COPYDATA).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <mutex>

#include "platform/shell.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

void darkTitle(void* hwnd) {
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (!dwm) return;
  using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  auto set = reinterpret_cast<SetAttr>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (set) {
    HWND h = static_cast<HWND>(hwnd);
    // Immersive dark mode under its current number and under the one of earlier Windows 10
    // builds, then rounded corners; systems that know neither say so, and that is fine.
    const DWORD on = 1, round = 2;
    (void)set(h, 20, &on, sizeof on);
    (void)set(h, 19, &on, sizeof on);
    (void)set(h, 33, &round, sizeof round);
  }
  // The library stays loaded: the window manager's module is in the process anyway.
}

void messageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), type);
}

namespace {

std::optional<std::string> browseOld(HWND owner, const std::wstring& title) {
  BROWSEINFOW bi{};
  bi.hwndOwner = owner;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return std::nullopt;
  wchar_t path[MAX_PATH * 4] = {};
  bool ok = SHGetPathFromIDListEx(pidl, path, static_cast<DWORD>(std::size(path)), GPFIDL_DEFAULT);
  CoTaskMemFree(pidl);
  if (!ok || !path[0]) return std::nullopt;
  return narrow(path);
}

// The modern picker; nullopt with *missing set when its class is not there.
std::optional<std::string> browseModern(HWND owner, const std::wstring& title, bool* missing) {
  IFileOpenDialog* dlg = nullptr;
  HRESULT hr =
      CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dlg));
  if (FAILED(hr) || !dlg) {
    *missing = true;
    return std::nullopt;
  }
  std::optional<std::string> out;
  FILEOPENDIALOGOPTIONS opts = 0;
  if (SUCCEEDED(dlg->GetOptions(&opts))) {
    dlg->SetOptions(opts | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  }
  dlg->SetTitle(title.c_str());
  // Cancelling gives HRESULT_FROM_WIN32(ERROR_CANCELLED); it and any failure are "nothing chosen".
  if (SUCCEEDED(dlg->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dlg->GetResult(&item)) && item) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        if (path[0]) out = narrow(path);
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  dlg->Release();
  return out;
}

}  // namespace

std::optional<std::string> chooseFolder(void* owner, const std::string& title) {
  // The shell's dialogs want a single-threaded apartment on the calling (UI) thread; an
  // apartment of the other kind already there is used as it is.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring t = widen(title);
  bool missing = false;
  std::optional<std::string> out = browseModern(static_cast<HWND>(owner), t, &missing);
  if (missing) out = browseOld(static_cast<HWND>(owner), t);
  if (SUCCEEDED(init)) CoUninitialize();
  return out;
}

namespace {

struct FaultCatcher {
  std::mutex mu;
  std::function<void(const std::string&)> onFault;
  std::atomic<DWORD> thread{0};
  std::atomic<bool> fired{false};
  bool filterSet = false;
};

FaultCatcher& catcher() {
  static FaultCatcher* c = new FaultCatcher;  // lives to the end: the handler may run at exit
  return *c;
}

bool fatal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
      return true;
    default:
      return false;  // C++ exceptions, debugger messages, guard pages, breakpoints
  }
}

// A fault nothing handled, on the armed thread: reported once, then the process ends with 2.
// False when it is not the catcher's (another thread, another kind of exception).
bool report(const EXCEPTION_RECORD* rec) {
  FaultCatcher& c = catcher();
  DWORD armed = c.thread.load();
  if (!rec || armed == 0 || GetCurrentThreadId() != armed || !fatal(rec->ExceptionCode)) {
    return false;
  }
  if (c.fired.exchange(true)) ExitProcess(2);
  char text[128];
  std::snprintf(text, sizeof text, "структурное исключение 0x%08lX по адресу 0x%llX",
                static_cast<unsigned long>(rec->ExceptionCode),
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(rec->ExceptionAddress)));
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard lock(c.mu);
    fn = c.onFault;
  }
  if (fn) {
    try {
      fn(text);
    } catch (...) {
    }
  }
  ExitProcess(2);
  return true;
}

// The top of every thread: what reaches it unhandled.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS* ep) {
  if (ep) report(ep->ExceptionRecord);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

}  // namespace zentar::tk

// The boundary frame's language handler. Windows calls it while it looks for a handler for an
// exception raised below the frame that no frame below handled (and again while unwinding,
// which is none of its business). A handled fault never gets here.
extern "C" EXCEPTION_DISPOSITION zentarBoundaryHandler(EXCEPTION_RECORD* rec, void*, CONTEXT*,
                                                       void*) {
  if (rec && (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) == 0) {
    zentar::tk::report(rec);
  }
  return ExceptionContinueSearch;
}

// callAtBoundary's frame: calls fn(arg) with the handler above named in the frame's unwind data
// (what __try/__except gives in other compilers; MinGW's g++ has no such keywords).
extern "C" void zentarCallAtBoundary(void (*fn)(void*), void* arg);
asm(R"(
    .text
    .globl zentarCallAtBoundary
    .def zentarCallAtBoundary; .scl 2; .type 32; .endef
    .seh_proc zentarCallAtBoundary
zentarCallAtBoundary:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler zentarBoundaryHandler, @except
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");

namespace zentar::tk {

void callAtBoundary(void (*fn)(void*), void* arg) { zentarCallAtBoundary(fn, arg); }

void armFaultCatcher(std::function<void(const std::string&)> onFault) {
  FaultCatcher& c = catcher();
  bool arm = static_cast<bool>(onFault);
  {
    std::lock_guard lock(c.mu);
    c.onFault = std::move(onFault);
    if (arm && !c.filterSet) {
      SetUnhandledExceptionFilter(onUnhandled);
      c.filterSet = true;
    }
  }
  if (arm) {
    // Room on the stack for the report after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
  }
  c.thread = arm ? GetCurrentThreadId() : 0;
}

std::wstring finalPath(const std::wstring& path) {
  if (path.empty()) return path;
  // Attributes only, everything shared: the file is a running executable, held by the loader.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring out(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  // The answer carries the long-path prefix: "\\?\C:\..." or "\\?\UNC\server\share\...".
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + out.substr(8);
  if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

std::wstring processFolder(DWORD pid) {
  std::wstring path(32768, L'\0');
  DWORD n = 0;
  if (pid == 0) {
    n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n >= path.size()) n = 0;
  } else {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return {};
    n = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(p, 0, path.data(), &n)) n = 0;
    CloseHandle(p);
  }
  path.resize(n);
  // Both sides in one spelling: the module's name is the path as launched (a short 8.3 alias, a
  // SUBST drive, a way through a junction), the image name of another process may differ.
  path = finalPath(path);
  std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool sameFolder(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// The instance key of a folder: its path in upper case, hashed (a mutex name takes no '\').
std::wstring instanceName(std::wstring folder) {
  if (!folder.empty()) {
    CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  }
  unsigned long long h = 1469598103934665603ULL;
  for (wchar_t ch : folder) {
    h ^= static_cast<unsigned long long>(ch);
    h *= 1099511628211ULL;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\ZENTAR-%016llX", h);
  return name;
}

// The main window of a launcher running from our folder, not our own process's.
HWND runningWindow() {
  struct Find {
    std::wstring folder;
    HWND found = nullptr;
  } f{processFolder(0)};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (std::wcscmp(cls, kMainClassName) != 0) return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == 0 || pid == GetCurrentProcessId()) return TRUE;
        if (!sameFolder(processFolder(pid), f->folder)) return TRUE;
        f->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

}  // namespace

bool firstInstance(bool created, DWORD error) {
  if (!created) {
    // Access denied: the mutex exists and was made by a launcher running elevated, whose
    // default security gives a normal start no full access. Another failure (the name taken by
    // an object of another kind) tells nothing of a launcher: run.
    return error != ERROR_ACCESS_DENIED;
  }
  return error != ERROR_ALREADY_EXISTS;
}

bool claimInstanceNamed(const std::wstring& name) {
  // The handle stays open until the process ends; that is the claim.
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  const bool first = firstInstance(m != nullptr, error);
  if (m && !first) CloseHandle(m);
  return first;
}

bool claimInstance() {
  std::wstring folder = processFolder(0);
  if (folder.empty()) return true;  // nothing to tell folders apart by: run
  return claimInstanceNamed(instanceName(folder));
}

bool handToRunning(const std::string& text) {
  if (text.size() > kHandedMax) return false;
  // The window the running launcher checks the text came from: a message-only one of ours.
  HWND sender = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!sender) return false;
  bool done = false;
  // A launcher that has just started may not have its window yet: look again for a while.
  for (int attempt = 0; attempt < 100 && !done; ++attempt) {
    if (HWND target = runningWindow()) {
      DWORD pid = 0;
      GetWindowThreadProcessId(target, &pid);
      // We were started by the player (or the browser) and may take the foreground; the
      // running launcher may now take it from us.
      AllowSetForegroundWindow(pid);
      COPYDATASTRUCT cds{};
      cds.dwData = kHandedTag;
      cds.cbData = static_cast<DWORD>(text.size());
      cds.lpData = const_cast<char*>(text.data());
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                              reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000,
                              &answer)) {
        if (answer == TRUE) {
          done = true;
          break;
        }
      } else if (GetLastError() == ERROR_ACCESS_DENIED) {
        // User Interface Privilege Isolation refused the message (a launcher of a higher
        // integrity level that does not let it through): asking again changes nothing.
        break;
      }
    }
    Sleep(100);
  }
  DestroyWindow(sender);
  return done;
}

}  // namespace zentar::tk
