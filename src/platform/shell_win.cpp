// Native pieces around the window on Win32. Implements darkTitle (dwmapi.dll loaded at run
// time), messageBox, chooseFolder (IFileOpenDialog picking folders, SHBrowseForFolderW where
// that class is missing) and armFaultCatcher (a first vectored exception handler).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "platform/toolkit.h"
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
  PVOID handler = nullptr;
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

LONG CALLBACK onException(EXCEPTION_POINTERS* ep) {
  FaultCatcher& c = catcher();
  DWORD armed = c.thread.load();
  if (!ep || !ep->ExceptionRecord || armed == 0 || GetCurrentThreadId() != armed ||
      !fatal(ep->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (c.fired.exchange(true)) ExitProcess(2);
  char text[128];
  std::snprintf(text, sizeof text, "структурное исключение 0x%08lX по адресу 0x%llX",
                static_cast<unsigned long>(ep->ExceptionRecord->ExceptionCode),
                static_cast<unsigned long long>(
                    reinterpret_cast<ULONG_PTR>(ep->ExceptionRecord->ExceptionAddress)));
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
}

}  // namespace

void armFaultCatcher(std::function<void(const std::string&)> onFault) {
  FaultCatcher& c = catcher();
  bool arm = static_cast<bool>(onFault);
  {
    std::lock_guard lock(c.mu);
    c.onFault = std::move(onFault);
    if (arm && !c.handler) c.handler = AddVectoredExceptionHandler(1, onException);
  }
  if (arm) {
    // Room on the stack for the report after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
  }
  c.thread = arm ? GetCurrentThreadId() : 0;
}

}  // namespace zentar::tk
