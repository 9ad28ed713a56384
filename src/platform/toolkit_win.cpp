// The Win32 toolkit. Implements win32Toolkit(): the main window ("ZentarMain"), panels
// ("ZentarPanel"), double-buffered painted widgets ("ZentarPainted") with their back buffers,
// drawing through the GDI canvas, static labels and editors ("Static", "Edit") coloured through
// WM_CTLCOLOR*, their fonts from the font cache, the window's icons, the minimum size, input
// translated to events in one place (keyFromVk among it), the posted-function queue, the DPI
// change, texts handed over by a second start, the floating card's painting and input, one-shot
// timers, double-click counting and context-menu events (the right button's release, Shift+F10,
// the menu key). Every window procedure runs behind the fault boundary. The editors' own
// behaviour is in toolkit_editors_win.cpp, the notification icon in toolkit_tray_win.cpp, menus
// and the clipboard in toolkit_menu_win.cpp, the card's window in toolkit_card_win.cpp, timers
// and click counting in toolkit_timers_win.cpp, the password dialog in toolkit_dialog_win.cpp.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/image_scale.h"
#include "platform/gdi_canvas.h"
#include "platform/gdi_win.h"
#include "platform/shell.h"
#include "platform/timing.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

constexpr UINT kWakeMsg = WM_APP + 1;   // the posted-function queue has work
constexpr UINT kCloseMsg = WM_APP + 3;  // a failure was reported and the panic handler returned

constexpr const wchar_t* kMainClass = kMainClassName;
constexpr wchar_t kPanelClass[] = L"ZentarPanel";
constexpr wchar_t kPaintedClass[] = L"ZentarPainted";

const FontSpec kDefaultFont{"Segoe UI", 10, false};
constexpr ColorRef kDefaultText = hexColor(0xF2F1ED);
constexpr int kEditMargin = 6;  // units of padding inside editors, left and right

// Functions of user32 that older Windows lacks, looked up once at run time.
struct DpiApi {
  UINT(WINAPI* forWindow)(HWND) = nullptr;
  UINT(WINAPI* forSystem)() = nullptr;
  BOOL(WINAPI* adjustRect)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
  int(WINAPI* metrics)(int, UINT) = nullptr;
  DpiApi() {
    HMODULE u = GetModuleHandleW(L"user32.dll");
    if (!u) return;
    forWindow = reinterpret_cast<decltype(forWindow)>(
        reinterpret_cast<void*>(GetProcAddress(u, "GetDpiForWindow")));
    forSystem = reinterpret_cast<decltype(forSystem)>(
        reinterpret_cast<void*>(GetProcAddress(u, "GetDpiForSystem")));
    adjustRect = reinterpret_cast<decltype(adjustRect)>(
        reinterpret_cast<void*>(GetProcAddress(u, "AdjustWindowRectExForDpi")));
    metrics = reinterpret_cast<decltype(metrics)>(
        reinterpret_cast<void*>(GetProcAddress(u, "GetSystemMetricsForDpi")));
  }
};
const DpiApi& dpiApi() {
  static const DpiApi api;
  return api;
}

int screenDpi() {
  if (dpiApi().forSystem) return static_cast<int>(dpiApi().forSystem());
  gdi::WindowDc dc(nullptr);
  int d = dc ? GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
  return d > 0 ? d : 96;
}

int windowDpi(HWND h) {
  if (h && dpiApi().forWindow) {
    UINT d = dpiApi().forWindow(h);
    if (d > 0) return static_cast<int>(d);
  }
  return screenDpi();
}

// A system metric (an icon's size) for a DPI; without the per-DPI call, the system DPI's.
int metricFor(int index, int dpi) {
  if (dpiApi().metrics) return dpiApi().metrics(index, static_cast<UINT>(dpi));
  return GetSystemMetrics(index);
}

constexpr DWORD kMainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = 0;

// The outer size of the main window whose client area is cw × ch device pixels.
SIZE frameFor(int cw, int ch, int dpi) {
  RECT r{0, 0, cw, ch};
  if (dpiApi().adjustRect) {
    dpiApi().adjustRect(&r, kMainStyle, FALSE, kMainExStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&r, kMainStyle, FALSE, kMainExStyle);
  }
  return {r.right - r.left, r.bottom - r.top};
}

std::string windowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(n, 0)));
  return narrow(w);
}

}  // namespace

// The one place where virtual-key codes become the toolkit's keys.
Key keyFromVk(unsigned vk) {
  if (vk >= '0' && vk <= '9') return keyDigit(static_cast<int>(vk - '0'));
  if (vk >= 'A' && vk <= 'Z') return keyLetter(static_cast<char>(vk));
  switch (vk) {
    case VK_TAB: return Key::tab;
    case VK_RETURN: return Key::enter;
    case VK_SPACE: return Key::space;
    case VK_ESCAPE: return Key::escape;
    case VK_BACK: return Key::backspace;
    case VK_DELETE: return Key::del;
    case VK_LEFT: return Key::left;
    case VK_UP: return Key::up;
    case VK_RIGHT: return Key::right;
    case VK_DOWN: return Key::down;
    case VK_HOME: return Key::home;
    case VK_END: return Key::end;
    case VK_PRIOR: return Key::pageUp;
    case VK_NEXT: return Key::pageDown;
    case VK_APPS: return Key::apps;
    case VK_F10: return Key::f10;
    default: return Key::other;
  }
}

namespace {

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

// Outside the unnamed namespace: the widgets of toolkit_win_internal.h point at it.
class Win32Toolkit final : public Toolkit {
 public:
  ~Win32Toolkit() override {
    // The card, an owned window, goes with the main window.
    if (HWND h = hwnd_.load()) DestroyWindow(h);
    if (HWND c = cardHwnd_.load()) DestroyWindow(c);
    for (auto& w : widgets_) w->freeBuffer();
    if (fontsHeld_) gdi::releaseFonts(dpi_);
  }

  Error create(WindowSpec spec) override {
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

  void place(WidgetId id, Rect r) override {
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

  Rect rect(WidgetId id) override {
    Widget* w = find(id);
    if (!w) return {};
    if (w->hasPlace) return w->placed;
    RECT r = childRect(w->hwnd);
    return {units(r.left), units(r.top), units(r.right - r.left), units(r.bottom - r.top)};
  }

  void setVisible(WidgetId id, bool visible) override {
    if (Widget* w = find(id)) ShowWindow(w->hwnd, visible ? SW_SHOWNA : SW_HIDE);
  }

  bool visible(WidgetId id) override {
    Widget* w = find(id);
    return w && (GetWindowLongPtrW(w->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  void setText(WidgetId id, const std::string& utf8) override {
    if (id == kCardId) {
      if (card_ && card_->hwnd && cardShown_) {
        card_->spec.text = utf8;
        SetWindowTextW(card_->hwnd, widen(utf8).c_str());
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

  std::string text(WidgetId id) override {
    if (id == kCardId) return card_ && card_->hwnd && cardShown_ ? windowText(card_->hwnd) : "";
    HWND h = id == 0 ? hwnd_.load() : nullptr;
    Widget* w = find(id);
    if (w) h = w->hwnd;
    if (!h) return {};
    bool editor = w && (w->spec.kind == Kind::lineEdit || w->spec.kind == Kind::textEdit);
    std::string s = windowText(h);
    return editor ? fromEditorText(s) : s;
  }

  void repaint(WidgetId id) override {
    if (!ready_.load(std::memory_order_acquire)) return;
    if (id == 0) {
      if (HWND h = hwnd_.load()) {
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
      return;
    }
    if (id == kCardId) {
      if (HWND c = cardHwnd_.load()) InvalidateRect(c, nullptr, FALSE);
      return;
    }
    if (Widget* w = find(id)) InvalidateRect(w->hwnd, nullptr, FALSE);
  }

  void post(std::function<void()> fn) override {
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

  void focus(WidgetId id) override {
    if (id == 0) {
      if (HWND h = hwnd_.load()) SetFocus(h);
    } else if (Widget* w = find(id)) {
      SetFocus(w->hwnd);
    }
  }

  WidgetId focused() override {
    HWND f = GetFocus();
    if (!f) return 0;
    for (HWND h = f; h && h != hwnd_.load(); h = GetParent(h)) {
      if (Widget* w = byHwnd(h)) return w->spec.id;
    }
    return 0;
  }

  int dpi() override { return dpi_; }

  int clientW() override {
    RECT r{};
    if (HWND h = hwnd_.load()) GetClientRect(h, &r);
    return units(r.right - r.left);
  }
  int clientH() override {
    RECT r{};
    if (HWND h = hwnd_.load()) GetClientRect(h, &r);
    return units(r.bottom - r.top);
  }

  void onHanded(std::function<void(const std::string&)> fn) override { handed_ = std::move(fn); }

  int popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) override {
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

  Error setClipboard(const std::string& utf8) override { return putClipboard(hwnd_.load(), utf8); }

  std::optional<std::string> askPassword(const std::string& title,
                                         const std::string& prompt) override {
    HWND owner = hwnd_.load();
    if (!owner || panicked_) return std::nullopt;
    return passwordDialog(owner, title, prompt);
  }

  void showCard(Rect r, CardSpec spec) override {
    HWND owner = hwnd_.load();
    if (!owner || panicked_) return;
    if (!card_) {
      card_ = std::make_unique<Widget>();
      card_->tk = this;
      card_->spec.id = kCardId;
      card_->spec.kind = Kind::painted;
      card_->spec.name = "card";
    }
    card_->spec.text = std::move(spec.text);
    card_->spec.paint = std::move(spec.paint);
    card_->spec.input = std::move(spec.input);
    if (!card_->hwnd) {
      if (!createCardWindow(owner, *card_)) return;
      cardHwnd_ = card_->hwnd;
    }
    HWND c = card_->hwnd;
    SetWindowTextW(c, widen(card_->spec.text).c_str());
    RECT sr = cardScreenRect(owner, r, dpi_);
    SetWindowPos(c, nullptr, sr.left, sr.top, sr.right - sr.left, sr.bottom - sr.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    cardShown_ = true;
    // Over a minimised window it waits hidden (the system shows owned windows again with it).
    if (IsIconic(owner)) return;
    if (!IsWindowVisible(c)) ShowWindow(c, SW_SHOWNOACTIVATE);
    RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }

  void hideCard() override {
    cardShown_ = false;
    if (card_ && card_->hwnd) {
      ShowWindow(card_->hwnd, SW_HIDE);
      card_->tracking = false;
    }
  }

  bool cardShown() override { return cardShown_; }

  ScreenArea screenAround(Rect r) override {
    HWND h = hwnd_.load();
    ScreenArea a;
    if (!h) return a;
    return screenAreaAround(h, r, dpi_);
  }

  int after(int ms, std::function<void()> fn) override {
    return timers_.add(hwnd_.load(), ms, std::move(fn), GetTickCount64());
  }

  void cancel(int handle) override { timers_.cancel(hwnd_.load(), handle); }

  void show() override {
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

  Error addTray(TraySpec spec) override {
    HWND h = hwnd_.load();
    if (!h) return Error::of("нет главного окна для значка");
    if (!tray_.add(h, std::move(spec), metricFor(SM_CXSMICON, dpi_))) {
      return Error::of("не удалось добавить значок в область уведомлений");
    }
    return {};
  }

  void run() override {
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

  void* native() override { return hwnd_.load(); }

  // --- window procedures' side ---

  // The client and outer sizes for the window's DPI, fitted to its monitor's work area.
  struct Fitted {
    WindowFit client;
    SIZE outer;
    SIZE outerMin;
  };
  Fitted fitted(HWND h) {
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
  void setIcons() {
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
  LRESULT onCopyData(WPARAM wp, LPARAM lp) {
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

  LRESULT onMain(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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

  LRESULT onPanel(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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

  LRESULT onPainted(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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
          Event e;
          e.type = Event::Type::menu;
          if (GET_X_LPARAM(lp) == -1 && GET_Y_LPARAM(lp) == -1) {
            e.keyboard = true;  // Shift+F10 or the menu key
            e.x = e.y = -1;
          } else {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ScreenToClient(h, &p);
            e.x = units(p.x), e.y = units(p.y);
          }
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

  // A window hears WM_MOUSELEAVE only when it asked for it: asked at the first move over it, and
  // again after each leave.
  static void followLeave(Widget& w, HWND h, UINT msg) {
    if (msg == WM_MOUSELEAVE) {
      w.tracking = false;
    } else if (!w.tracking) {
      TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, h, 0};
      w.tracking = TrackMouseEvent(&t) != 0;
    }
  }

  // The card's window: painted like a painted widget, hears the mouse moving over it, leaving it
  // and its wheel; never activated.
  LRESULT onCard(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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
        cardHwnd_ = nullptr;
        cardShown_ = false;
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
    if (auto e = toEvent(h, msg, wp, lp); e && cardShown_ && w.spec.input) {
      auto input = w.spec.input;
      guard([&] { input(*e); });
    }
    return 0;
  }

  // An editor's background brush: its own colour, else what is behind it.
  HBRUSH editorBrush(const Widget& w) {
    return brush(w.spec.bg.value_or(backgroundOf(GetParent(w.hwnd))));
  }

  void forget(HWND h) {
    if (Widget* w = byHwnd(h)) {
      w->freeBuffer();
      w->hwnd = nullptr;
    }
  }

 private:
  Error addWidget(const WidgetSpec& ws) {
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

  static std::string lastError(const std::string& what) {
    return what + " (код " + std::to_string(GetLastError()) + ")";
  }

  int dev(int u) const { return MulDiv(u, dpi_, 96); }
  int units(int px) const { return MulDiv(px, 96, dpi_); }

  Widget* find(WidgetId id) const {
    auto it = byId_.find(id);
    return it == byId_.end() || !it->second->hwnd ? nullptr : it->second;
  }

  Widget* byHwnd(HWND h) const {
    if (!h) return nullptr;
    Widget* w = find(GetDlgCtrlID(h));
    return w && w->hwnd == h ? w : nullptr;
  }

  // A child's rectangle in its parent's client coordinates, device pixels.
  static RECT childRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // What shows behind a window: the nearest panel's own background, else the main window's.
  ColorRef backgroundOf(HWND h) const {
    for (Widget* w = byHwnd(h); w; w = w->spec.parent ? find(w->spec.parent) : nullptr) {
      if (w->spec.kind == Kind::panel && w->spec.bg) return *w->spec.bg;
    }
    return spec_.bg;
  }

  HBRUSH brush(ColorRef c) {
    auto it = brushes_.find(c);
    if (it != brushes_.end()) return it->second.get();
    HBRUSH b = CreateSolidBrush(c);
    brushes_.emplace(c, gdi::OwnedBrush(b));
    return b;
  }

  // A native control's font: the cache's, as the painters' canvas gets it.
  HFONT font(const FontSpec& s) const { return gdi::cachedFont(s, dpi_); }

  // Messages every one of our parents handles alike: the colours of the native children.
  bool common(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) {
    if (msg != WM_CTLCOLORSTATIC && msg != WM_CTLCOLOREDIT) return false;
    HDC dc = reinterpret_cast<HDC>(wp);
    HWND child = reinterpret_cast<HWND>(lp);
    Widget* w = byHwnd(child);
    if (!w) return false;
    if (w->spec.kind == Kind::label) {
      // No background of its own: the text lies on whatever is behind the label.
      SetTextColor(dc, w->spec.fg.value_or(kDefaultText));
      SetBkMode(dc, TRANSPARENT);
      out = reinterpret_cast<LRESULT>(brush(backgroundOf(GetParent(child))));
      return true;
    }
    if (w->spec.kind == Kind::lineEdit || w->spec.kind == Kind::textEdit) {
      ColorRef bg = w->spec.bg.value_or(backgroundOf(GetParent(child)));
      SetTextColor(dc, w->spec.fg.value_or(kDefaultText));
      SetBkColor(dc, bg);
      out = reinterpret_cast<LRESULT>(brush(bg));
      return true;
    }
    return false;
  }

  // Every window message that is input for a painted widget becomes an event here, and only here.
  std::optional<Event> toEvent(HWND h, UINT msg, WPARAM wp, LPARAM lp) const {
    Event e;
    auto at = [&](POINT p) {
      e.x = units(p.x), e.y = units(p.y);
      e.shift = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) != 0;
      e.ctrl = (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) != 0;
    };
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        e.type = Event::Type::press;
        e.button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 3;
        at(p);
        return e;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        e.type = Event::Type::release;
        e.button = msg == WM_LBUTTONUP ? 1 : msg == WM_RBUTTONUP ? 2 : 3;
        at(p);
        return e;
      case WM_MOUSEMOVE:
        e.type = Event::Type::move;
        at(p);
        return e;
      case WM_MOUSELEAVE:
        e.type = Event::Type::leave;
        return e;
      case WM_MOUSEWHEEL:
        e.type = Event::Type::wheel;
        ScreenToClient(h, &p);  // the wheel's position comes in screen coordinates
        at(p);
        e.wheel = GET_WHEEL_DELTA_WPARAM(wp);
        return e;
      case WM_KEYDOWN:
        e.type = Event::Type::key;
        e.key = keyFromVk(static_cast<unsigned>(wp));
        e.shift = GetKeyState(VK_SHIFT) < 0;
        e.ctrl = GetKeyState(VK_CONTROL) < 0;
        return e;
      default:
        return std::nullopt;
    }
  }

  // The wheel goes to what is under the pointer, whichever window received it: a painted widget
  // gets it as an event, a text editor scrolls. Wine sends it to the window under the pointer,
  // Windows (by default) too, but a focused control may get it on older systems.
  LRESULT routeWheel(HWND receiver, WPARAM wp, LPARAM lp) {
    if (routingWheel_) return 0;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    HWND under = WindowFromPoint(pt);
    if (card_ && card_->hwnd && under == card_->hwnd) {
      if (auto e = toEvent(under, WM_MOUSEWHEEL, wp, lp); e && cardShown_ && card_->spec.input) {
        auto input = card_->spec.input;
        guard([&] { input(*e); });
      }
      return 0;
    }
    Widget* target = byHwnd(under);
    if (!target || (target->spec.kind != Kind::painted && target->spec.kind != Kind::textEdit)) {
      // The point may lie on the receiving widget while another window covers it.
      Widget* self = byHwnd(receiver);
      RECT r{};
      if (!self || self->spec.kind != Kind::painted || !GetWindowRect(receiver, &r) ||
          !PtInRect(&r, pt)) {
        return 0;
      }
      target = self;
    }
    if (target->spec.kind == Kind::painted) {
      if (auto e = toEvent(target->hwnd, WM_MOUSEWHEEL, wp, lp); e && target->spec.input) {
        guard([&] { target->spec.input(*e); });
      }
      return 0;
    }
    routingWheel_ = true;
    SendMessageW(target->hwnd, WM_MOUSEWHEEL, wp, lp);
    routingWheel_ = false;
    return 0;
  }

  void paintWidget(Widget& w) {
    // With ZENTAR_TIMING set, where a paint's time goes: BeginPaint, the painter, the copy to
    // the window, EndPaint (bench/window_bench.py reads them).
    const bool timed = timing::on();
    double t0 = timed ? timing::nowMs() : 0, t1 = t0, t2 = t0, t3 = t0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w.hwnd, &ps);
    if (!dc) return;
    if (timed) t1 = t2 = t3 = timing::nowMs();
    RECT cr;
    GetClientRect(w.hwnd, &cr);
    int cw = cr.right, ch = cr.bottom;
    if (cw > 0 && ch > 0 && w.spec.paint && !panicked_) {
      if (!w.buf || w.bufW != cw || w.bufH != ch || w.bufDpi != dpi_) {
        w.freeBuffer();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = cw;
        bi.bmiHeader.biHeight = -ch;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        w.buf.emplace(gdi::MemoryDc(CreateCompatibleDC(dc)),
                      gdi::OwnedBitmap(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0)));
        if (w.buf->dc()) {
          w.bufW = cw, w.bufH = ch, w.bufDpi = dpi_;
          TopDownDib dib{bits, cw, ch};
          if (timed) {
            timing::nameMemory(bits, "back buffer of " + w.spec.name + " (" + std::to_string(cw) +
                                         "x" + std::to_string(ch) + ")");
          }
          w.canvas = gdiCanvas(w.buf->dc(), dpi_, &dib);
        } else {
          w.freeBuffer();
        }
      }
      if (w.buf) {
        HDC bufDc = w.buf->dc();
        Canvas& canvas = *w.canvas;
        PaintRequest req;
        req.w = units(cw), req.h = units(ch);
        int ux = MulDiv(ps.rcPaint.left, 96, dpi_), uy = MulDiv(ps.rcPaint.top, 96, dpi_);
        int ur = (ps.rcPaint.right * 96 + dpi_ - 1) / dpi_;
        int ub = (ps.rcPaint.bottom * 96 + dpi_ - 1) / dpi_;
        req.update = {ux, uy, ur - ux, ub - uy};
        bool ok = guard([&] { w.spec.paint(canvas, req); });
        GdiFlush();
        if (timed) t2 = timing::nowMs();
        if (ok) {
          BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, bufDc, ps.rcPaint.left, ps.rcPaint.top,
                 SRCCOPY);
        }
        if (timed) t3 = timing::nowMs();
      }
    }
    EndPaint(w.hwnd, &ps);
    if (timed) {
      const std::string id = "paint:" + std::to_string(w.spec.id) + ":";
      const double t4 = timing::nowMs();
      timing::span(id + "begin", t1 - t0);
      timing::span(id + "draw", t2 - t1);
      timing::span(id + "blit", t3 - t2);
      timing::span(id + "end", t4 - t3);
    }
  }

  void onDpiChanged(int newDpi, const RECT* suggested) {
    if (newDpi <= 0) return;
    // The new DPI's fonts are held before the controls get them; the old DPI's are let go once
    // no child uses them.
    int oldDpi = dpi_;
    dpi_ = newDpi;
    gdi::holdFonts(dpi_);
    for (auto& w : widgets_) {
      if (!w->hwnd || w->spec.kind == Kind::panel || w->spec.kind == Kind::painted) continue;
      SendMessageW(w->hwnd, WM_SETFONT,
                   reinterpret_cast<WPARAM>(font(w->spec.font.value_or(kDefaultFont))), FALSE);
      if (w->spec.kind == Kind::lineEdit || w->spec.kind == Kind::textEdit) {
        setEditorMargins(w->hwnd, dev(kEditMargin));
      }
    }
    if (fontsHeld_) gdi::releaseFonts(oldDpi);
    fontsHeld_ = true;
    HWND h = hwnd_.load();
    if (suggested) {
      SetWindowPos(h, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    setIcons();
    callLayout();
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void callLayout() {
    if (!ready_.load(std::memory_order_acquire) || !spec_.layout) return;
    RECT r{};
    GetClientRect(hwnd_.load(), &r);
    guard([&] { spec_.layout(units(r.right), units(r.bottom)); });
  }

  void drain() {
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

  // The card hides while the window is minimised and shows again with it. Windows does that
  // for owned windows by itself; doing it here also holds where a window manager does not.
  void followOwner(bool minimised) {
    HWND c = cardHwnd_.load();
    if (!c || !cardShown_) return;
    if (minimised) {
      ShowWindow(c, SW_HIDE);
    } else if (!IsWindowVisible(c)) {
      ShowWindow(c, SW_SHOWNOACTIVATE);
    }
  }

  // A press's clicks (2 for the second of a double click), counted here since the painted
  // widgets' class leaves double clicks out.
  int countPress(HWND h, UINT msg, LPARAM lp) {
    Press now;
    now.window = h;
    now.button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 3;
    now.at = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(h, &now.at);
    now.time = static_cast<DWORD>(GetMessageTime());
    now.clicks = clickCount(lastPress_, now, GetDoubleClickTime(),
                            metricFor(SM_CXDOUBLECLK, dpi_), metricFor(SM_CYDOUBLECLK, dpi_));
    lastPress_ = now;
    return now.clicks;
  }

  // Shift+F10 and the menu key ask the focused painted widget for its context menu, before the
  // window's key hook: WM_CONTEXTMENU from the keyboard (−1, −1). The key's release is taken too,
  // so DefWindowProc makes no second one from it. A focused native control keeps its own menu.
  bool menuKey(const MSG& m) {
    const auto vk = static_cast<UINT>(m.wParam);
    if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
      if (menuKeyUp_ == 0 || vk != menuKeyUp_) return false;
      menuKeyUp_ = 0;
      return true;
    }
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
    const bool alt = (HIWORD(m.lParam) & KF_ALTDOWN) != 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    if (alt || ctrl || !(vk == VK_APPS || (vk == VK_F10 && shift))) return false;
    HWND main = hwnd_.load();
    HWND f = GetFocus();
    Widget* w = f && main && IsChild(main, f) ? byHwnd(f) : nullptr;
    if (!w || w->spec.kind != Kind::painted) return false;
    menuKeyUp_ = vk;
    // A held key repeats its press: one menu for it.
    if (HIWORD(m.lParam) & KF_REPEAT) return true;
    SendMessageW(f, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f), static_cast<LPARAM>(-1));
    return true;
  }

  // WM_TIMER of the main window: the functions of `after` now due, in the order of their times.
  void runTimers(HWND h, WPARAM id) {
    for (int handle : timers_.due(h, id, GetTickCount64())) {
      // One of them may cancel another: what was cancelled meanwhile is not run.
      std::function<void()> fn = timers_.take(h, handle);
      if (!fn) continue;
      if (panicked_) return;
      guard(fn);
    }
  }

  bool offerKey(const MSG& m) {
    HWND h = hwnd_.load();
    if (!h || !spec_.key || (m.hwnd != h && !IsChild(h, m.hwnd))) return false;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    Key k = keyFromVk(static_cast<unsigned>(m.wParam));
    bool offered = k == Key::tab || k == Key::enter || k == Key::space || k == Key::left ||
                   k == Key::up || k == Key::right || k == Key::down || k == Key::escape ||
                   k == Key::home || k == Key::end || k == Key::pageUp || k == Key::pageDown ||
                   (ctrl && digitOf(k) >= 0);
    if (!offered) return false;
    Event e;
    e.type = Event::Type::key;
    e.key = k;
    e.shift = GetKeyState(VK_SHIFT) < 0;
    e.ctrl = ctrl;
    bool consumed = false;
    guard([&] { consumed = spec_.key(e); });
    return consumed;
  }

  // The one dispatch boundary: every callback of the caller runs through here. False when it
  // failed (and the failure was reported).
  template <class F>
  bool guard(F&& f) {
    if (panicked_) return false;
    std::string what;
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "неизвестное исключение";
    }
    panicked_ = true;
    try {
      if (spec_.panic) spec_.panic(what);
    } catch (...) {
    }
    // The handler is expected to end the process; if it returns, the window goes.
    if (HWND h = hwnd_.load()) PostMessageW(h, kCloseMsg, 0, 0);
    return false;
  }

  WindowSpec spec_;
  std::atomic<HWND> hwnd_{nullptr};
  std::atomic<bool> ready_{false};  // every widget exists; read by repaint() on any thread
  int dpi_ = 96;
  bool shown_ = false;
  bool running_ = false;
  bool panicked_ = false;
  bool routingWheel_ = false;
  HWND savedFocus_ = nullptr;
  std::vector<std::unique_ptr<Widget>> widgets_;
  std::unordered_map<WidgetId, Widget*> byId_;
  bool fontsHeld_ = false;  // this toolkit holds the fonts of dpi_ (gdi::holdFonts)
  std::unordered_map<ColorRef, gdi::OwnedBrush> brushes_;
  std::vector<gdi::OwnedIcon> icons_;
  Tray tray_;
  std::function<void(const std::string&)> handed_;
  std::mutex qmu_;
  std::deque<std::function<void()>> queue_;
  bool wakePending_ = false;
  std::unique_ptr<Widget> card_;  // the floating card's record; its window made on first show
  std::atomic<HWND> cardHwnd_{nullptr};  // read by repaint() on any thread
  bool cardShown_ = false;
  Timers timers_;
  Press lastPress_;
  UINT menuKeyUp_ = 0;  // the key whose press asked for a menu: its release is taken too
};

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

int dpiOf(const Widget& w) { return w.tk->dpi(); }
LRESULT cardMessage(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return w.tk->onCard(w, h, msg, wp, lp);
}
HBRUSH editorBrushOf(Widget& w) { return w.tk->editorBrush(w); }

std::unique_ptr<Toolkit> win32Toolkit() { return std::make_unique<Win32Toolkit>(); }

}  // namespace zentar::tk
