// What the files of the Win32 toolkit (toolkit_win.cpp: the window, painting, input;
// toolkit_editors_win.cpp: the editors; toolkit_tray_win.cpp: the notification icon;
// toolkit_menu_win.cpp: context menus and the clipboard; toolkit_card_win.cpp: the floating
// card's window; toolkit_timers_win.cpp: one-shot timers and double-click counting;
// toolkit_dialog_win.cpp: the password dialog) and the shell pieces share, and the seams their
// tests use. Windows only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

// What an editor asks of the toolkit that owns it (toolkit_win.cpp): its DPI, and its background
// brush (its own colour, else what is behind it).
int dpiOf(const Widget& w);
HBRUSH editorBrushOf(Widget& w);

// --- the editors (toolkit_editors_win.cpp)

// Makes a new editor what it is: margins of marginPx device pixels left and right, the subclass
// that centres a line editor's text in its height or keeps a multi-line editor's text off its
// top and bottom edges, a dark scroll bar, a line editor's cue banner.
void setUpEditor(Widget& w, int marginPx);
// An editor's left and right margins, device pixels, again after its font changed.
void setEditorMargins(HWND h, int marginPx);

// --- the notification-area icon (toolkit_tray_win.cpp)

// The icon's callback message to the main window.
inline constexpr UINT kTrayMsg = WM_APP + 2;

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

// --- the floating card's window (toolkit_card_win.cpp)

// The card's window class.
inline constexpr wchar_t kCardClassName[] = L"ZentarCard";
// Creates the card's window, hidden: a pop-up owned by `owner` that never takes the activation;
// its messages go to cardMessage with w. nullptr when it cannot be made.
HWND createCardWindow(HWND owner, Widget& w);
// Every message of the card's window (toolkit_win.cpp).
LRESULT cardMessage(Widget& w, HWND h, UINT msg, WPARAM wp, LPARAM lp);
// The screen rectangle, device pixels, of r (units of 1/96 inch in owner's client area) at dpi.
RECT cardScreenRect(HWND owner, Rect r, int dpi);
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
struct Press {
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
int clickCount(const Press& prev, const Press& now, UINT dblTime, int cx, int cy);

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

// The toolkit's key for a virtual-key code; Key::other for a key it has no name for.
Key keyFromVk(unsigned vk);

namespace testing {
// Every Shell_NotifyIconW call of the toolkit goes through this; nullptr restores the real one.
using TrayNotify = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
void setTrayNotify(TrayNotify fn);
// Every ChangeWindowMessageFilterEx call of the toolkit goes through this; nullptr restores it.
using MessageFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
void setMessageFilter(MessageFilter fn);
}  // namespace testing

}  // namespace zentar::tk
