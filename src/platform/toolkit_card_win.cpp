// The Win32 toolkit's floating card: its window class ("ZentarCard"), a pop-up owned by the main
// window that never takes the activation or the focus, and where it goes on the screen. What it
// paints and hears is the toolkit's (cardMessage in toolkit_win.cpp). Where it goes is the
// caller's choice through placeCard; the work area it is kept inside comes from here.
#include <windows.h>

#include "platform/toolkit_win_internal.h"

namespace zentar::tk {

namespace {

// A tool window (no taskbar button, not in Alt+Tab) that is never activated; owned, so it stays
// above its owner only, hides when the owner is minimised and goes when the owner goes.
constexpr DWORD kCardStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr DWORD kCardExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;

LRESULT cardWork(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Widget* w = widgetOf(h, msg, lp);
  if (!w) return DefWindowProcW(h, msg, wp, lp);
  return cardMessage(*w, h, msg, wp, lp);
}

LRESULT CALLBACK cardProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return atBoundary([&] { return cardWork(h, msg, wp, lp); });
}

bool registerCardClass() {
  static const bool ok = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = cardProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kCardClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return ok;
}

}  // namespace

HWND createCardWindow(HWND owner, Widget& w) {
  if (!owner || !registerCardClass()) return nullptr;
  return CreateWindowExW(kCardExStyle, kCardClassName, L"", kCardStyle, 0, 0, 0, 0, owner, nullptr,
                         GetModuleHandleW(nullptr), &w);
}

RECT cardScreenRect(HWND owner, Rect r, int dpi) {
  // Each edge rounds as a child's does, so the card lines up with the widgets beside it.
  RECT out{MulDiv(r.x, dpi, 96), MulDiv(r.y, dpi, 96), MulDiv(r.x + r.w, dpi, 96),
           MulDiv(r.y + r.h, dpi, 96)};
  MapWindowPoints(owner, HWND_DESKTOP, reinterpret_cast<POINT*>(&out), 2);
  return out;
}

namespace {

// n × 96 / dpi rounded down and up, for negative n too.
int unitsDown(long long n, int dpi) {
  const long long p = n * 96;
  return static_cast<int>(p >= 0 ? p / dpi : -((-p + dpi - 1) / dpi));
}
int unitsUp(long long n, int dpi) { return -unitsDown(-n, dpi); }

}  // namespace

ScreenArea screenAreaAround(HWND owner, Rect r, int dpi) {
  ScreenArea a;
  POINT o{0, 0};
  ClientToScreen(owner, &o);
  RECT wr{};
  GetWindowRect(owner, &wr);
  a.window = {unitsDown(wr.left - o.x, dpi), unitsDown(wr.top - o.y, dpi), 0, 0};
  a.window.w = unitsUp(wr.right - o.x, dpi) - a.window.x;
  a.window.h = unitsUp(wr.bottom - o.y, dpi) - a.window.y;
  RECT sr = cardScreenRect(owner, r, dpi);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromRect(&sr, MONITOR_DEFAULTTONEAREST), &mi)) {
    // No monitor to ask: the window's own rectangle is all that is known to be on a screen.
    a.work = a.window;
    return a;
  }
  const RECT& w = mi.rcWork;
  a.work = {unitsUp(w.left - o.x, dpi), unitsUp(w.top - o.y, dpi), 0, 0};
  a.work.w = unitsDown(w.right - o.x, dpi) - a.work.x;
  a.work.h = unitsDown(w.bottom - o.y, dpi) - a.work.y;
  return a;
}

}  // namespace zentar::tk
