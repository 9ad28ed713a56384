// The inside of the Win32 toolkit: its class and what its files and their tests share. Windows
// only. Win32Toolkit is defined here and its members are spread over the files by concern:
//   toolkit_win.cpp          the window itself: window classes, creation, widgets, layout and
//                            placement, the posted-function queue, texts handed over by a second
//                            start, the message dispatch;
//   toolkit_input_win.cpp    input: mouse and keyboard messages become events (keyFromVk), the
//                            wheel's routing, click counting, the context-menu keys, the keys
//                            offered to the caller;
//   toolkit_paint_win.cpp    painting: WM_PAINT of painted widgets through their back buffers and
//                            the canvas, repaints, the colours and brushes of native children;
//   toolkit_dpi_win.cpp      DPI: the system's and a window's, metrics and frame sizes for a DPI,
//                            WM_DPICHANGED;
//   toolkit_popup_win.cpp    the owned popup: its window, where it goes on the screen, what it
//                            paints and hears;
//   toolkit_editors_win.cpp  the editors;
//   toolkit_tray_win.cpp     the notification-area icon;
//   toolkit_menu_win.cpp     context menus and the clipboard;
//   toolkit_timers_win.cpp   one-shot timers and double-click counting;
//   toolkit_dialog_win.cpp   the password dialog.
// The shell pieces (shell_win.cpp) share the fault boundary and the single-instance helpers.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi_win.h"
#include "platform/toolkit.h"

namespace zentar::tk {

// The main window's class: the hand-over to a running launcher looks for it.
inline constexpr wchar_t kMainClassName[] = L"ZentarMain";
// WM_COPYDATA's dwData of a text handed from a second start to the running launcher.
inline constexpr ULONG_PTR kHandedTag = 0x5A454E54;  // "ZENT"

// Runs fn(arg) inside a frame whose exception handler sees every structured exception that no
// code inside handled: on the armed thread, a fault is reported through the fault catcher and
// the process ends with 2. Every window procedure of ours runs through it.
void callAtBoundary(void (*fn)(void*), void* arg);

// Runs a window procedure's work behind the fault boundary.
template <class F>
LRESULT atBoundary(F&& f) {
  struct Call {
    F* f;
    LRESULT r;
  } call{&f, 0};
  callAtBoundary([](void* p) {
    auto* c = static_cast<Call*>(p);
    c->r = (*c->f)();
  }, &call);
  return call.r;
}

class Win32Toolkit;

// One child window of the toolkit's, with what the toolkit keeps of it.
struct Widget {
  Win32Toolkit* tk = nullptr;
  WidgetSpec spec;
  HWND hwnd = nullptr;
  Rect placed;  // the last rectangle given to place(), units
  bool hasPlace = false;
  bool tracking = false;  // TrackMouseEvent asked for WM_MOUSELEAVE
  // The painted widget's back buffer (a device-size DIB section) and the canvas over it, kept
  // while its size and DPI stay the same: a steady repaint makes and frees no GDI object.
  std::optional<gdi::BitmapDc> buf;
  std::unique_ptr<Canvas> canvas;
  int bufW = 0, bufH = 0, bufDpi = 0;

  void freeBuffer() {
    canvas.reset();
    buf.reset();
    bufW = bufH = bufDpi = 0;
  }
};

// The Widget record of one of our windows: it rides in GWLP_USERDATA from WM_NCCREATE (whose
// create parameter it is) until WM_NCDESTROY, which takes it off the window but still returns it.
// Null for a message before WM_NCCREATE.
inline Widget* widgetOf(HWND h, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<Widget*>(cs->lpCreateParams)->hwnd = h;
  }
  auto* w = reinterpret_cast<Widget*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (w && msg == WM_NCDESTROY) SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  return w;
}

// --- the editors (toolkit_editors_win.cpp)

// Makes a new editor what it is: margins of marginPx device pixels left and right, the subclass
// that centres a line editor's text in its height or keeps a multi-line editor's text off its
// top and bottom edges, a dark scroll bar, a line editor's cue banner.
void setUpEditor(Widget& w, int marginPx);
// An editor's left and right margins, device pixels, again after its font changed.
void setEditorMargins(HWND h, int marginPx);

// The main window's own messages.
inline constexpr UINT kWakeMsg = WM_APP + 1;   // the posted-function queue has work
inline constexpr UINT kTrayMsg = WM_APP + 2;   // the notification icon's callback
inline constexpr UINT kCloseMsg = WM_APP + 3;  // a failure was reported, the panic handler returned

// --- DPI (toolkit_dpi_win.cpp)

// The system's DPI (96 where it cannot be read).
int screenDpi();
// A window's DPI; the system's without the per-window call.
int windowDpi(HWND h);
// A system metric (an icon's size) for a DPI; without the per-DPI call, the system DPI's.
int metricFor(int index, int dpi);
// The main window's styles, which its frame's size depends on.
inline constexpr DWORD kMainStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
inline constexpr DWORD kMainExStyle = 0;
// The outer size of the main window whose client area is cw × ch device pixels.
SIZE frameFor(int cw, int ch, int dpi);

// --- the notification-area icon (toolkit_tray_win.cpp)

class Tray {
 public:
  // Adds the icon to the notification area for window h, its picture at iconSize pixels, then
  // asks for its balloon. False when the shell refused the icon.
  bool add(HWND h, TraySpec spec, int iconSize);
  // The window's kTrayMsg: the handler to call for this callback, if any (a left or right button
  // released over the icon).
  const std::function<void()>* clicked(LPARAM lp) const;
  // Explorer (re)started, or the shell asks for its icons again after a DPI change or a remote
  // desktop connecting ("TaskbarCreated"): adds the icon again, or updates it when the shell
  // still has it, without the balloon; also when the first add had failed. False when this was
  // not that message or no icon was asked for.
  bool restore(HWND h, UINT msg);
  // The window is being destroyed: the icon goes with it.
  void remove(HWND h);

 private:
  bool addIcon(HWND h);
  TraySpec spec_;
  gdi::OwnedIcon icon_;
  bool wanted_ = false;  // add() was called and the window lives
  bool added_ = false;   // the shell took the icon (an add or an update succeeded)
};

// Lets WM_COPYDATA (a link handed over by a second start) and "TaskbarCreated" reach the main
// window from processes of a lower integrity level, as when the launcher runs as administrator.
void allowShellMessages(HWND h);

// --- context menus and the clipboard (toolkit_menu_win.cpp)

// Shows a popup menu of `items` for window `owner` (a top-level window) with its top-left corner
// at `at` (screen pixels), as the system places its own context menus, and waits for the choice:
// the index of the item chosen, or −1 when it was dismissed (or could not be shown). The message
// loop runs inside: messages posted to the thread's windows keep being dispatched meanwhile.
int trackMenu(HWND owner, POINT at, const std::vector<MenuItem>& items);
// The menu's text for an item's plain text: "&" stands for itself, not for a mnemonic.
std::wstring menuText(const std::string& utf8);
// Puts a text on the clipboard for window `owner`, lines ending in CR LF as the format asks; the
// error says, in Russian, what failed.
Error putClipboard(HWND owner, const std::string& utf8);

// --- the owned popup's window (toolkit_popup_win.cpp)

// The popup's window class; the window tests look for it by this name.
inline constexpr wchar_t kPopupClassName[] = L"ZentarCard";
// Creates the popup's window, hidden: a pop-up owned by `owner` that never takes the activation;
// its messages go to w's toolkit (Win32Toolkit::onPopup). nullptr when it cannot be made.
HWND createPopupWindow(HWND owner, Widget& w);
// The screen rectangle, device pixels, of r (units of 1/96 inch in owner's client area) at dpi.
RECT popupScreenRect(HWND owner, Rect r, int dpi);
// The window's outer rectangle and the work area of the monitor holding most of r (units in
// owner's client area; the nearest monitor when r is on none), in units of owner's client area
// at dpi. The work area is rounded inwards, so a rectangle inside it stays inside in pixels.
ScreenArea screenAreaAround(HWND owner, Rect r, int dpi);

// --- the password dialog (toolkit_dialog_win.cpp)

// Shows the modal password dialog over `owner` and waits: the text confirmed with "ОК" or
// Enter, or nothing for "Отмена", Esc, the frame's close button or a dialog that could not be
// made. Messages of the thread's other windows keep being dispatched meanwhile.
std::optional<std::string> passwordDialog(HWND owner, const std::string& title,
                                          const std::string& prompt);

// --- one-shot timers and double clicks (toolkit_timers_win.cpp)

// The functions of Toolkit::after, each a timer of the window with its handle as the timer's
// identifier. Handles run upwards from 1 and are not given again until the counter wraps, so a
// WM_TIMER of a cancelled timer still in the queue finds nothing.
class Timers {
 public:
  // Starts a timer on h for fn; the handle (never 0). When the timer cannot be started fn is
  // dropped and the handle stands for nothing.
  int add(HWND h, int ms, std::function<void()> fn, std::uint64_t now);
  void cancel(HWND h, int handle);
  // WM_TIMER for `id` arrived: every pending function then due (at least id's own), in the order
  // of their times, their timers stopped. Those run one by one through take().
  std::vector<int> due(HWND h, UINT_PTR id, std::uint64_t now);
  // The function of a handle that is still pending, forgotten and its timer stopped; empty when
  // it was cancelled meanwhile.
  std::function<void()> take(HWND h, int handle);
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Pending {
    std::uint64_t due = 0;
    std::function<void()> fn;
  };
  std::map<int, Pending> pending_;
  int next_ = 1;
};

// A press of a mouse button on a window, as double-click counting needs it.
struct ButtonPress {
  HWND window = nullptr;
  int button = 0;
  POINT at{};          // screen pixels
  DWORD time = 0;      // the message's time (GetMessageTime), milliseconds
  int clicks = 0;      // what it counted as; 0: no press yet
};
// The clicks a press counts as after `prev`: 2 when prev was a first click (1) of the same button
// on the same window, no more than dblTime milliseconds earlier (the tick count may wrap between
// them) and inside the double-click rectangle (cx × cy pixels centred on prev's point); else 1.
// So a third fast press starts again at 1, as Windows counts.
int clickCount(const ButtonPress& prev, const ButtonPress& now, UINT dblTime, int cx,
               int cy);

// The one spelling of a path that exists: the final path of its handle (long names, the real
// drive behind a SUBST letter, the target of a junction), without the "\\?\" prefix; the
// path unchanged when it cannot be opened.
std::wstring finalPath(const std::wstring& path);
// The folder of a process's executable (0: this process), in finalPath's spelling whichever
// way the executable was started; empty when it cannot be read.
std::wstring processFolder(DWORD pid);
// Whether CreateMutexW's outcome (a handle came back or not, and GetLastError after it) makes
// this process the first launcher of its folder.
bool firstInstance(bool created, DWORD error);
// claimInstance for the mutex of the given name.
bool claimInstanceNamed(const std::wstring& name);
// Two folders are one when they are equal without regard to letter case.
bool sameFolder(const std::wstring& a, const std::wstring& b);

// The toolkit's key for a virtual-key code; Key::other for a key it has no name for
// (toolkit_input_win.cpp).
Key keyFromVk(unsigned vk);

// --- the toolkit (win32Toolkit())

// The Win32 toolkit: the main window, its widgets and the owned popup. Its members are defined in
// the files named on each group.
class Win32Toolkit final : public Toolkit {
 public:
  ~Win32Toolkit() override;

  // Toolkit: the window and its widgets (toolkit_win.cpp).
  Error create(WindowSpec spec) override;
  void place(WidgetId id, Rect r) override;
  Rect rect(WidgetId id) override;
  void setVisible(WidgetId id, bool visible) override;
  bool visible(WidgetId id) override;
  void setText(WidgetId id, const std::string& utf8) override;
  std::string text(WidgetId id) override;
  void post(std::function<void()> fn) override;
  void focus(WidgetId id) override;
  WidgetId focused() override;
  int dpi() override { return dpi_; }
  int clientW() override;
  int clientH() override;
  void onHanded(std::function<void(const std::string&)> fn) override { handed_ = std::move(fn); }
  int popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) override;
  Error setClipboard(const std::string& utf8) override { return putClipboard(hwnd_.load(), utf8); }
  std::optional<std::string> askPassword(const std::string& title,
                                         const std::string& prompt) override;
  ScreenArea screenAround(Rect r) override;
  int after(int ms, std::function<void()> fn) override;
  void cancel(int handle) override { timers_.cancel(hwnd_.load(), handle); }
  void show() override;
  Error addTray(TraySpec spec) override;
  void run() override;
  void* native() override { return hwnd_.load(); }
  // Toolkit: painting (toolkit_paint_win.cpp).
  void repaint(WidgetId id) override;
  // Toolkit: the owned popup (toolkit_popup_win.cpp).
  void showPopup(Rect r, PopupSpec spec) override;
  void hidePopup() override;
  bool popupShown() override { return popupShown_; }

  // --- what the window procedures call

  // Every message of the main window, of a panel, of a painted widget (toolkit_win.cpp).
  LRESULT onMain(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onPanel(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onPainted(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp);
  // A child window of ours is being destroyed: its record lets go of it (toolkit_win.cpp).
  void forget(HWND h);
  // Every message of the popup's window (toolkit_popup_win.cpp).
  LRESULT onPopup(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp);
  // An editor's background brush (toolkit_paint_win.cpp).
  HBRUSH editorBrush(const Widget& w);

 private:
  static inline const FontSpec kDefaultFont{"Segoe UI", 10, false};
  static constexpr int kEditMargin = 6;  // units of padding inside editors, left and right

  // --- the window (toolkit_win.cpp)

  struct Fitted {
    WindowFit client;
    SIZE outer;
    SIZE outerMin;
  };
  Fitted fitted(HWND h);
  void setIcons();
  LRESULT onCopyData(WPARAM wp, LPARAM lp);
  Error addWidget(const WidgetSpec& ws);
  void callLayout();
  void drain();
  void runTimers(HWND h, WPARAM id);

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

  // A native control's font: the cache's, as the painters' canvas gets it.
  HFONT font(const FontSpec& s) const { return gdi::cachedFont(s, dpi_); }

  // --- input (toolkit_input_win.cpp)

  std::optional<Event> toEvent(HWND h, UINT msg, WPARAM wp, LPARAM lp) const;
  Event menuEvent(HWND h, LPARAM lp) const;
  LRESULT routeWheel(HWND receiver, WPARAM wp, LPARAM lp);
  static void followLeave(Widget& w, HWND h, UINT msg);
  int countPress(HWND h, UINT msg, LPARAM lp);
  bool menuKey(const MSG& m);
  bool offerKey(const MSG& m);

  // --- painting (toolkit_paint_win.cpp)

  void paintWidget(Widget& w);
  ColorRef backgroundOf(HWND h) const;
  HBRUSH brush(ColorRef c);
  bool common(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out);

  // --- DPI (toolkit_dpi_win.cpp)

  void onDpiChanged(int newDpi, const RECT* suggested);

  // --- the owned popup (toolkit_popup_win.cpp)

  void followOwner(bool minimised);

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
  std::unique_ptr<Widget> popup_;  // the owned popup's record; its window made on first show
  std::atomic<HWND> popupHwnd_{nullptr};  // read by repaint() on any thread
  bool popupShown_ = false;
  Timers timers_;
  ButtonPress lastPress_;
  UINT menuKeyUp_ = 0;  // the key whose press asked for a menu: its release is taken too
};

namespace testing {
// Every Shell_NotifyIconW call of the toolkit goes through this; nullptr restores the real one.
using TrayNotify = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
void setTrayNotify(TrayNotify fn);
// Every ChangeWindowMessageFilterEx call of the toolkit goes through this; nullptr restores it.
using MessageFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
void setMessageFilter(MessageFilter fn);
}  // namespace testing

}  // namespace zentar::tk
