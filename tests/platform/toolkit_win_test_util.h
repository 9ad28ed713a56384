// What the Win32 toolkit's window tests share: a small window with one focusable painted widget
// that records its events, a message pump, and Linux programs (xdotool, xclip) run from the test
// under Wine, whose output comes back through a file. Windows only.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit.h"
#include "platform/utf16_win.h"

namespace zentar::tk::testwin {

inline constexpr ColorRef kBg = hexColor(0x101114);
inline constexpr ColorRef kAccent = hexColor(0xFFB21A);
inline constexpr ColorRef kOnline = hexColor(0x4CCF6A);
inline constexpr WidgetId kButton = 21;

inline void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// A window's text: a caption, a button's or a static's.
inline std::string textOf(HWND h) {
  wchar_t b[512] = {};
  GetWindowTextW(h, b, 512);
  return narrow(b);
}

// The visible dialog `main` owns (the password dialog or a message box, class #32770) on this
// thread, or null while none is up.
inline HWND ownedDialog(HWND main) {
  struct Find {
    HWND main, found = nullptr;
  } f{main};
  EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
    auto* f = reinterpret_cast<Find*>(lp);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (GetWindow(h, GW_OWNER) == f->main && std::wstring(cls) == L"#32770" &&
        IsWindowVisible(h)) {
      f->found = h;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The window: one painted, focusable widget at (20, 20), 200 × 100 units.
struct SmallWindow {
  std::vector<Event> events;
  std::vector<Event> hooked;  // what the window's key hook was offered
  std::vector<std::string> panics;
  std::unique_ptr<Toolkit> tk = win32Toolkit();

  Error create() {
    WindowSpec s;
    s.title = "ЗЕНТАР — проверка набора окон";
    s.bg = kBg;
    s.w = 420, s.h = 320, s.minW = 300, s.minH = 200;
    WidgetSpec b;
    b.id = kButton, b.kind = Kind::painted, b.name = "button", b.text = "КНОПКА";
    b.focusable = true;
    b.paint = [](Canvas& c, const PaintRequest& r) { c.fillRect({0, 0, r.w, r.h}, kAccent); };
    b.input = [this](const Event& e) { events.push_back(e); };
    s.widgets = {b};
    s.layout = [this](int, int) { tk->place(kButton, {20, 20, 200, 100}); };
    s.key = [this](const Event& e) {
      hooked.push_back(e);
      return false;
    };
    s.panic = [this](const std::string& what) { panics.push_back(what); };
    return tk->create(std::move(s));
  }
  HWND main() { return static_cast<HWND>(tk->native()); }
  HWND button() { return GetDlgItem(main(), kButton); }
  int dev(int u) { return MulDiv(u, tk->dpi(), 96); }
};

// True inside Wine (ntdll exports wine_get_version), where Linux programs can be started.
inline bool underWine() {
  HMODULE nt = GetModuleHandleW(L"ntdll.dll");
  return nt && GetProcAddress(nt, "wine_get_version");
}

// Runs a shell command line on the Linux side and waits (up to a guard time) for it to end: its
// standard output, or nothing when it did not end. Wine starts a Linux program from
// CreateProcess without a process handle, so the end is a marker file the shell writes.
inline std::optional<std::string> runUnix(const std::string& cmd) {
  static std::atomic<int> seq{0};
  std::string base =
      "/tmp/zentar-tk-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(seq++);
  std::string line =
      "Z:\\bin\\sh -c \"" + cmd + " >" + base + ".out 2>/dev/null; echo $? >" + base + ".done\"";
  std::wstring w = widen(line);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, w.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return std::nullopt;
  }
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  std::wstring done = widen("Z:" + base + ".done"), out = widen("Z:" + base + ".out");
  for (int i = 0; i < 300 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(50);
  }
  if (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  std::string text;
  HANDLE f =
      CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
    CloseHandle(f);
  }
  DeleteFileW(done.c_str());
  DeleteFileW(out.c_str());
  return text;
}

// The X window of a top-level window, as Wine's X11 driver keeps it.
inline unsigned long xWindow(HWND h) {
  return static_cast<unsigned long>(
      reinterpret_cast<UINT_PTR>(GetPropW(h, L"__wine_x11_whole_window")));
}

// The popup menu shown now, if any (the system's menu class, "#32768").
inline HWND openMenu() {
  HWND m = FindWindowW(L"#32768", nullptr);
  return m && IsWindowVisible(m) ? m : nullptr;
}

// Waits (up to a guard time) for what() to hold.
inline bool waitFor(const std::function<bool()>& what) {
  for (int i = 0; i < 400; ++i) {
    if (what()) return true;
    Sleep(25);
  }
  return what();
}

}  // namespace zentar::tk::testwin
