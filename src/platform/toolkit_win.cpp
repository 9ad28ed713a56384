// The Win32 toolkit's window. Implements win32Toolkit(): the main window ("ZentarMain"), panels
// ("ZentarPanel"), painted widgets ("ZentarPainted"), static labels and editors ("Static",
// "Edit") with their fonts from the font cache, the window's icons, the minimum size and the
// placement on the work area, the posted-function queue, texts handed over by a second start,
// one-shot timers' dispatch, and every window procedure's dispatch behind the fault boundary.
// Input, painting, DPI and the owned popup have files of their own (toolkit_win_internal.h).
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/gdi_win.h"
#include "platform/shell.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

constexpr const wchar_t* kMainClass = kMainClassName;
constexpr wchar_t kPanelClass[] = L"ZentarPanel";
constexpr wchar_t kPaintedClass[] = L"ZentarPainted";

std::string windowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(n, 0)));
  return narrow(w);
}

std::string lastError(const std::string& what) {
  return what + " (код " + std::to_string(GetLastError()) + ")";
}

// A child's rectangle in its parent's client coordinates, device pixels.
RECT childRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK panelProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK paintedProc(HWND, UINT, WPARAM, LPARAM);

bool registerClasses() {
  static const bool ok = [] {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    auto reg = [&](const wchar_t* name, WNDPROC proc, UINT style) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = style;
      wc.lpfnWndProc = proc;
      wc.hInstance = inst;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = name;
      if (proc == mainProc) {
        // The class carries the executable's icon at the system's sizes; the window gets its
        // own for its DPI once it exists.
        wc.hIcon = gdi::exeIcon(GetSystemMetrics(SM_CXICON));
        wc.hIconSm = gdi::exeIcon(GetSystemMetrics(SM_CXSMICON));
      }
      return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    };
    // Painted widgets repaint whole on a resize: what they draw depends on their width (right-
    // aligned texts, stretched bars). No CS_DBLCLKS: a fast second click is a second press.
    return reg(kMainClass, mainProc, 0) && reg(kPanelClass, panelProc, 0) &&
           reg(kPaintedClass, paintedProc, CS_HREDRAW | CS_VREDRAW);
  }();
  return ok;
}

}  // namespace

Win32Toolkit::~Win32Toolkit() {
  // The popup, an owned window, goes with the main window.
  if (HWND h = hwnd_.load()) DestroyWindow(h);
  if (HWND c = popupHwnd_.load()) DestroyWindow(c);
  for (auto& w : widgets_) w->freeBuffer();
  if (fontsHeld_) gdi::releaseFonts(dpi_);
}

Error Win32Toolkit::create(WindowSpec spec) {
  if (hwnd_.load()) return Error::of("окно уже создано");
  if (!registerClasses()) return Error::of(lastError("не удалось зарегистрировать классы окон"));
  spec_ = std::move(spec);
  dpi_ = screenDpi();
  HWND h = CreateWindowExW(kMainExStyle, kMainClass, widen(spec_.title).c_str(), kMainStyle,
                           CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), this);
  if (!h) return Error::of(lastError("не удалось создать главное окно"));
  hwnd_ = h;
  allowShellMessages(h);
  dpi_ = windowDpi(h);
  gdi::holdFonts(dpi_);
  fontsHeld_ = true;
  SIZE outer = fitted(h).outer;
  SetWindowPos(h, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  setIcons();
  for (const WidgetSpec& ws : spec_.widgets) {
    if (Error e = addWidget(ws); e.failed()) {
      DestroyWindow(h);
      return e;
    }
  }
  ready_.store(true, std::memory_order_release);
  callLayout();
  return {};
}

void Win32Toolkit::place(WidgetId id, Rect r) {
  Widget* w = find(id);
  if (!w) return;
  w->placed = r, w->hasPlace = true;
  int x = dev(r.x), y = dev(r.y);
  int cx = dev(r.x + r.w) - x, cy = dev(r.y + r.h) - y;
  RECT cur = childRect(w->hwnd);
  if (cur.left == x && cur.top == y && cur.right - cur.left == cx && cur.bottom - cur.top == cy) {
    return;
  }
  SetWindowPos(w->hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect Win32Toolkit::rect(WidgetId id) {
  Widget* w = find(id);
  if (!w) return {};
  if (w->hasPlace) return w->placed;
  RECT r = childRect(w->hwnd);
  return {units(r.left), units(r.top), units(r.right - r.left), units(r.bottom - r.top)};
}

void Win32Toolkit::setVisible(WidgetId id, bool visible) {
  if (Widget* w = find(id)) ShowWindow(w->hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool Win32Toolkit::visible(WidgetId id) {
  Widget* w = find(id);
  return w && (GetWindowLongPtrW(w->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Toolkit::setText(WidgetId id, const std::string& utf8) {
  if (id == kPopupId) {
    if (popup_ && popup_->hwnd && popupShown_) {
      popup_->spec.text = utf8;
      SetWindowTextW(popup_->hwnd, widen(utf8).c_str());
    }
    return;
  }
  HWND h = id == 0 ? hwnd_.load() : nullptr;
  Widget* w = find(id);
  if (w) h = w->hwnd;
  if (!h) return;
  bool editor = w && (w->spec.kind == Kind::lineEdit || w->spec.kind == Kind::textEdit);
  SetWindowTextW(h, widen(editor ? toEditorText(utf8) : utf8).c_str());
}

std::string Win32Toolkit::text(WidgetId id) {
  if (id == kPopupId) return popup_ && popup_->hwnd && popupShown_ ? windowText(popup_->hwnd) : "";
  HWND h = id == 0 ? hwnd_.load() : nullptr;
  Widget* w = find(id);
  if (w) h = w->hwnd;
  if (!h) return {};
  bool editor = w && (w->spec.kind == Kind::lineEdit || w->spec.kind == Kind::textEdit);
  std::string s = windowText(h);
  return editor ? fromEditorText(s) : s;
}

void Win32Toolkit::post(std::function<void()> fn) {
  HWND h = hwnd_.load();
  if (!h || !fn) return;
  bool wake;
  {
    std::lock_guard lock(qmu_);
    queue_.push_back(std::move(fn));
    wake = !wakePending_;
    wakePending_ = true;
  }
  // One wake-up message per batch: the UI thread takes the whole queue at once.
  if (wake && !PostMessageW(h, kWakeMsg, 0, 0)) {
    std::lock_guard lock(qmu_);
    wakePending_ = false;
  }
}

void Win32Toolkit::focus(WidgetId id) {
  if (id == 0) {
    if (HWND h = hwnd_.load()) SetFocus(h);
  } else if (Widget* w = find(id)) {
    SetFocus(w->hwnd);
  }
}

WidgetId Win32Toolkit::focused() {
  HWND f = GetFocus();
  if (!f) return 0;
  for (HWND h = f; h && h != hwnd_.load(); h = GetParent(h)) {
    if (Widget* w = byHwnd(h)) return w->spec.id;
  }
  return 0;
}

int Win32Toolkit::clientW() {
  RECT r{};
  if (HWND h = hwnd_.load()) GetClientRect(h, &r);
  return units(r.right - r.left);
}

int Win32Toolkit::clientH() {
  RECT r{};
  if (HWND h = hwnd_.load()) GetClientRect(h, &r);
  return units(r.bottom - r.top);
}

int Win32Toolkit::popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) {
  HWND owner = hwnd_.load();
  if (!owner || panicked_) return -1;
  HWND over = owner;
  if (id != 0) {
    Widget* w = find(id);
    if (!w) return -1;
    over = w->hwnd;
  }
  POINT at{dev(x), dev(y)};
  ClientToScreen(over, &at);
  return trackMenu(owner, at, items);
}

std::optional<std::string> Win32Toolkit::askPassword(const std::string& title,
                                                     const std::string& prompt) {
  HWND owner = hwnd_.load();
  if (!owner || panicked_) return std::nullopt;
  return passwordDialog(owner, title, prompt);
}

ScreenArea Win32Toolkit::screenAround(Rect r) {
  HWND h = hwnd_.load();
  ScreenArea a;
  if (!h) return a;
  return screenAreaAround(h, r, dpi_);
}

int Win32Toolkit::after(int ms, std::function<void()> fn) {
  return timers_.add(hwnd_.load(), ms, std::move(fn), GetTickCount64());
}

void Win32Toolkit::show() {
  HWND h = hwnd_.load();
  if (!h) return;
  if (!shown_) {
    shown_ = true;
    RECT wa{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0)) {
      wa = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    RECT wr{};
    GetWindowRect(h, &wr);
    int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
    int x = wa.left + std::max(0L, (wa.right - wa.left - ww) / 2);
    int y = wa.top + std::max(0L, (wa.bottom - wa.top - wh) / 2);
    SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(h, SW_SHOW);
    // The first frame is painted now, the window and every child: what the caller does next
    // (the notification icon, posted functions) waits for it rather than the other way round,
    // since a paint is the last thing a message loop gets to.
    RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  } else {
    ShowWindow(h, IsIconic(h) ? SW_RESTORE : SW_SHOW);
  }
  SetForegroundWindow(h);
}

Error Win32Toolkit::addTray(TraySpec spec) {
  HWND h = hwnd_.load();
  if (!h) return Error::of("нет главного окна для значка");
  if (!tray_.add(h, std::move(spec), metricFor(SM_CXSMICON, dpi_))) {
    return Error::of("не удалось добавить значок в область уведомлений");
  }
  return {};
}

void Win32Toolkit::run() {
  if (!hwnd_.load()) return;
  running_ = true;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (menuKey(m)) continue;
    // Only plain key presses are offered: with Alt held (WM_SYSKEYDOWN) a key belongs to the
    // system (Alt+F4, Alt+Tab), and an event would not tell Alt+Enter from Enter.
    if (m.message == WM_KEYDOWN && offerKey(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  running_ = false;
}

// The client and outer sizes for the window's DPI, fitted to its monitor's work area.
Win32Toolkit::Fitted Win32Toolkit::fitted(HWND h) {
  SIZE frame = frameFor(0, 0, dpi_);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi)) work = mi.rcWork;
  Fitted f;
  f.client = fitToWorkArea(dev(spec_.w), dev(spec_.h), dev(spec_.minW), dev(spec_.minH),
                           frame.cx, frame.cy, work.right - work.left, work.bottom - work.top);
  f.outer = frameFor(f.client.w, f.client.h, dpi_);
  f.outerMin = frameFor(f.client.minW, f.client.minH, dpi_);
  return f;
}

// The window's icons for its DPI: the caller's picture, else the executable's own.
void Win32Toolkit::setIcons() {
  HWND h = hwnd_.load();
  if (!h) return;
  int big = metricFor(SM_CXICON, dpi_), small = metricFor(SM_CXSMICON, dpi_);
  HICON b = spec_.icon.empty() ? gdi::exeIcon(big) : gdi::iconFromImage(spec_.icon, big);
  HICON sm = spec_.icon.empty() ? gdi::exeIcon(small) : gdi::iconFromImage(spec_.icon, small);
  // The icons they replace stay alive until the window goes (a title bar may still draw one).
  if (b) icons_.emplace_back(b), SendMessageW(h, WM_SETICON, ICON_BIG, LPARAM(b));
  if (sm) icons_.emplace_back(sm), SendMessageW(h, WM_SETICON, ICON_SMALL, LPARAM(sm));
}

// A text handed over by a second start: only from a window of a process running from our own
// folder, tagged, not too long; passed on through the UI queue, so the sender is not kept
// waiting on what it starts.
LRESULT Win32Toolkit::onCopyData(WPARAM wp, LPARAM lp) {
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  if (!cds || cds->dwData != kHandedTag || cds->cbData > kHandedMax ||
      (cds->cbData > 0 && !cds->lpData)) {
    return FALSE;
  }
  DWORD pid = 0;
  HWND sender = reinterpret_cast<HWND>(wp);
  if (!sender || !GetWindowThreadProcessId(sender, &pid) || pid == 0) return FALSE;
  std::wstring theirs = processFolder(pid), ours = processFolder(0);
  if (theirs.empty() || !sameFolder(theirs, ours)) return FALSE;
  std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
  post([this, text] {
    if (handed_) handed_(text);
  });
  return TRUE;
}

LRESULT Win32Toolkit::onMain(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      // Never larger than the work area of the window's monitor.
      SIZE min = fitted(h).outerMin;
      mm->ptMinTrackSize.x = std::max<LONG>(mm->ptMinTrackSize.x, min.cx);
      mm->ptMinTrackSize.y = std::max<LONG>(mm->ptMinTrackSize.y, min.cy);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush(spec_.bg));
      return 1;
    }
    case WM_SIZE:
      followOwner(wp == SIZE_MINIMIZED);
      if (wp != SIZE_MINIMIZED) callLayout();
      return 0;
    case WM_ACTIVATE:
      // The focused child is kept while another window is active and given back on return,
      // instead of the window itself taking the focus.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        savedFocus_ = f && IsChild(h, f) ? f : nullptr;
        return 0;
      }
      if (savedFocus_ && IsWindow(savedFocus_) && IsChild(h, savedFocus_)) {
        SetFocus(savedFocus_);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      onDpiChanged(static_cast<int>(LOWORD(wp)), reinterpret_cast<const RECT*>(lp));
      return 0;
    }
    case WM_MOUSEWHEEL:
      return routeWheel(h, wp, lp);
    case WM_TIMER:
      runTimers(h, wp);
      return 0;
    case kWakeMsg:
      drain();
      return 0;
    case kCloseMsg:
      DestroyWindow(h);
      return 0;
    case kTrayMsg:
      if (const auto* onClick = tray_.clicked(lp)) guard([&] { (*onClick)(); });
      return 0;
    case WM_COPYDATA:
      return onCopyData(wp, lp);
    case WM_CLOSE:
      if (spec_.closing) {
        bool close = true;
        guard([&] { close = spec_.closing(); });
        if (!close) return 0;
      }
      break;
    case WM_DESTROY:
      tray_.remove(h);
      ready_.store(false, std::memory_order_release);
      hwnd_ = nullptr;
      if (running_) PostQuitMessage(0);
      return 0;
    default:
      if (tray_.restore(h, msg)) return 0;
      break;
  }
  if (LRESULT r; common(h, msg, wp, lp, r)) return r;
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT Win32Toolkit::onPanel(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, brush(backgroundOf(h)));
    return 1;
  }
  if (msg == WM_MOUSEWHEEL) return routeWheel(h, wp, lp);
  if (LRESULT r; common(h, msg, wp, lp, r)) return r;
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT Win32Toolkit::onPainted(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  int clicks = 1;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the painter fills every pixel
    case WM_PAINT:
      paintWidget(w);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, w.spec.cursor == Cursor::hand ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_MOUSELEAVE:
    case WM_MOUSEMOVE:
      followLeave(w, h, msg);
      break;
    case WM_LBUTTONDOWN:
      SetCapture(h);
      [[fallthrough]];
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (w.spec.focusable && GetFocus() != h) SetFocus(h);
      clicks = countPress(h, msg, lp);
      break;
    case WM_CONTEXTMENU:
      if (w.spec.input) {
        Event e = menuEvent(h, lp);
        auto input = w.spec.input;
        guard([&] { input(e); });
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      break;
    case WM_MOUSEWHEEL:
      return routeWheel(h, wp, lp);
    default:
      break;
  }
  if (auto e = toEvent(h, msg, wp, lp); e && w.spec.input) {
    if (e->type == Event::Type::press) e->clicks = clicks;
    guard([&] { w.spec.input(*e); });
    // The right button's release asks for the context menu, after the release itself (as
    // DefWindowProc would, which the event handled here does not reach).
    if (msg == WM_RBUTTONUP && !panicked_ && IsWindow(h)) {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(h, &p);
      SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
    }
    return 0;
  }
  if (LRESULT r; common(h, msg, wp, lp, r)) return r;
  return DefWindowProcW(h, msg, wp, lp);
}

void Win32Toolkit::forget(HWND h) {
  if (Widget* w = byHwnd(h)) {
    w->freeBuffer();
    w->hwnd = nullptr;
  }
}

Error Win32Toolkit::addWidget(const WidgetSpec& ws) {
  if (ws.id <= 0 || byId_.count(ws.id)) {
    return Error::of("неверный или повторный идентификатор элемента " + ws.name);
  }
  HWND parent = hwnd_.load();
  if (ws.parent != 0) {
    Widget* p = find(ws.parent);
    if (!p) return Error::of("нет родителя у элемента " + ws.name);
    parent = p->hwnd;
  }
  auto w = std::make_unique<Widget>();
  w->tk = this;
  w->spec = ws;
  const wchar_t* cls = nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (ws.visible ? WS_VISIBLE : 0);
  switch (ws.kind) {
    case Kind::panel:
      cls = kPanelClass;
      style |= WS_CLIPCHILDREN;
      break;
    case Kind::painted:
      cls = kPaintedClass;
      break;
    case Kind::label:
      cls = L"Static";
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case Kind::lineEdit:
      cls = L"Edit";
      style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
      break;
    case Kind::textEdit:
      cls = L"Edit";
      style |= WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
      break;
  }
  bool editor = ws.kind == Kind::lineEdit || ws.kind == Kind::textEdit;
  std::wstring text = widen(editor ? toEditorText(ws.text) : ws.text);
  HWND h = CreateWindowExW(
      0, cls, text.c_str(), style, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(ws.id)), GetModuleHandleW(nullptr),
      ws.kind == Kind::panel || ws.kind == Kind::painted ? w.get() : nullptr);
  if (!h) return Error::of(lastError("не удалось создать элемент " + ws.name));
  w->hwnd = h;
  Widget* raw = w.get();
  byId_[ws.id] = raw;
  widgets_.push_back(std::move(w));
  if (ws.kind != Kind::panel && ws.kind != Kind::painted) {
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font(ws.font.value_or(kDefaultFont))),
                 FALSE);
  }
  if (editor) setUpEditor(*raw, dev(kEditMargin));
  return {};
}

void Win32Toolkit::callLayout() {
  if (!ready_.load(std::memory_order_acquire) || !spec_.layout) return;
  RECT r{};
  GetClientRect(hwnd_.load(), &r);
  guard([&] { spec_.layout(units(r.right), units(r.bottom)); });
}

void Win32Toolkit::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(qmu_);
    batch.swap(queue_);
    wakePending_ = false;
  }
  for (auto& fn : batch) {
    if (panicked_) break;
    guard(fn);
  }
}

// WM_TIMER of the main window: the functions of `after` now due, in the order of their times.
void Win32Toolkit::runTimers(HWND h, WPARAM id) {
  for (int handle : timers_.due(h, id, GetTickCount64())) {
    // One of them may cancel another: what was cancelled meanwhile is not run.
    std::function<void()> fn = timers_.take(h, handle);
    if (!fn) continue;
    if (panicked_) return;
    guard(fn);
  }
}

namespace {

LRESULT mainWork(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* tk = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!tk) return DefWindowProcW(h, msg, wp, lp);
  if (msg == WM_NCDESTROY) SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  return tk->onMain(h, msg, wp, lp);
}

LRESULT CALLBACK mainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return atBoundary([&] { return mainWork(h, msg, wp, lp); });
}

// The procedure of a child window of ours: its Widget record rides in GWLP_USERDATA from
// WM_NCCREATE until WM_NCDESTROY, when the toolkit forgets the window; messages in between go to
// `handle`.
template <typename Handle>
LRESULT childProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, Handle handle) {
  Widget* w = widgetOf(h, msg, lp);
  if (!w) return DefWindowProcW(h, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    w->tk->forget(h);
    return DefWindowProcW(h, msg, wp, lp);
  }
  return handle(*w);
}

LRESULT CALLBACK panelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return atBoundary([&] {
    return childProc(h, msg, wp, lp, [&](Widget& w) { return w.tk->onPanel(h, msg, wp, lp); });
  });
}

LRESULT CALLBACK paintedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return atBoundary([&] {
    return childProc(h, msg, wp, lp,
                     [&](Widget& w) { return w.tk->onPainted(w, h, msg, wp, lp); });
  });
}

}  // namespace

std::unique_ptr<Toolkit> win32Toolkit() { return std::make_unique<Win32Toolkit>(); }

}  // namespace zentar::tk
