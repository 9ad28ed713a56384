// The Win32 toolkit's owned popup: its window class ("ZentarCard"), a pop-up owned by the main
// window that never takes the activation or the focus, where it goes on the screen, and what it
// paints and hears (Win32Toolkit::showPopup, hidePopup, onPopup). Where it goes is the caller's
// choice through placePopup; the work area it is kept inside comes from here.
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

// A tool window (no taskbar button, not in Alt+Tab) that is never activated; owned, so it stays
// above its owner only, hides when the owner is minimised and goes when the owner goes.
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr DWORD kPopupExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;

LRESULT popupWork(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Widget* w = widgetOf(h, msg, lp);
  if (!w) return DefWindowProcW(h, msg, wp, lp);
  return w->tk->onPopup(*w, h, msg, wp, lp);
}

LRESULT CALLBACK popupProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return atBoundary([&] { return popupWork(h, msg, wp, lp); });
}

bool registerPopupClass() {
  static const bool ok = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = popupProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return ok;
}

}  // namespace

HWND createPopupWindow(HWND owner, Widget& w) {
  if (!owner || !registerPopupClass()) return nullptr;
  return CreateWindowExW(kPopupExStyle, kPopupClassName, L"", kPopupStyle, 0, 0, 0, 0, owner,
                         nullptr, GetModuleHandleW(nullptr), &w);
}

RECT popupScreenRect(HWND owner, Rect r, int dpi) {
  // Each edge rounds as a child's does, so the popup lines up with the widgets beside it.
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
  RECT sr = popupScreenRect(owner, r, dpi);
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

void Win32Toolkit::showPopup(Rect r, PopupSpec spec) {
  HWND owner = hwnd_.load();
  if (!owner || panicked_) return;
  if (!popup_) {
    popup_ = std::make_unique<Widget>();
    popup_->tk = this;
    popup_->spec.id = kPopupId;
    popup_->spec.kind = Kind::painted;
    popup_->spec.name = "popup";
  }
  popup_->spec.text = std::move(spec.text);
  popup_->spec.paint = std::move(spec.paint);
  popup_->spec.input = std::move(spec.input);
  if (!popup_->hwnd) {
    if (!createPopupWindow(owner, *popup_)) return;
    popupHwnd_ = popup_->hwnd;
  }
  HWND c = popup_->hwnd;
  SetWindowTextW(c, widen(popup_->spec.text).c_str());
  RECT sr = popupScreenRect(owner, r, dpi_);
  SetWindowPos(c, nullptr, sr.left, sr.top, sr.right - sr.left, sr.bottom - sr.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  popupShown_ = true;
  // Over a minimised window it waits hidden (the system shows owned windows again with it).
  if (IsIconic(owner)) return;
  if (!IsWindowVisible(c)) ShowWindow(c, SW_SHOWNOACTIVATE);
  RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void Win32Toolkit::hidePopup() {
  popupShown_ = false;
  if (popup_ && popup_->hwnd) {
    ShowWindow(popup_->hwnd, SW_HIDE);
    popup_->tracking = false;
  }
}

// The popup's window: painted like a painted widget, hears the mouse moving over it, leaving it
// and its wheel; never activated.
LRESULT Win32Toolkit::onPopup(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paintWidget(w);
      return 0;
    case WM_NCDESTROY:
      w.freeBuffer();
      w.hwnd = nullptr;
      w.tracking = false;
      popupHwnd_ = nullptr;
      popupShown_ = false;
      return DefWindowProcW(h, msg, wp, lp);
    case WM_MOUSEWHEEL:
      return routeWheel(h, wp, lp);
    case WM_MOUSELEAVE:
    case WM_MOUSEMOVE:
      followLeave(w, h, msg);
      break;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
  if (auto e = toEvent(h, msg, wp, lp); e && popupShown_ && w.spec.input) {
    auto input = w.spec.input;
    guard([&] { input(*e); });
  }
  return 0;
}

// The popup hides while the window is minimised and shows again with it. Windows does that
// for owned windows by itself; doing it here also holds where a window manager does not.
void Win32Toolkit::followOwner(bool minimised) {
  HWND c = popupHwnd_.load();
  if (!c || !popupShown_) return;
  if (minimised) {
    ShowWindow(c, SW_HIDE);
  } else if (!IsWindowVisible(c)) {
    ShowWindow(c, SW_SHOWNOACTIVATE);
  }
}

}  // namespace zentar::tk
