// The Win32 toolkit's floating card: its window class ("ZentarCard"), a pop-up owned by the main
// window that never takes the activation or the focus, and where it goes on the screen. What it
// paints and hears is the toolkit's (cardMessage in toolkit_win.cpp).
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

}  // namespace zentar::tk
