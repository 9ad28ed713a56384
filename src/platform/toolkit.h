// The window toolkit: one top-level window whose children are native controls (labels, editors,
// plain panels) and custom-painted widgets, placed by the caller's layout in units of 1/96 inch.
//
// Input reaches the caller as plain events translated in one place; every callback of the caller
// (painters, input, layout, key and posted functions) runs on the UI thread behind one dispatch
// boundary that turns an escaping C++ exception into a call of `WindowSpec::panic`. Two
// implementations: Win32 + GDI (win32Toolkit, Windows only) and the headless twin in memory
// (platform/toolkit_headless.h), which tests drive by injecting events.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/result.h"
#include "platform/canvas.h"

namespace zentar::tk {

// A widget's control identifier (> 0), chosen by the caller; 0 stands for the window itself.
using WidgetId = int;

enum class Kind {
  panel,     // a plain child window: a solid background when `bg` is set, else transparent
  painted,   // custom-painted by `paint`: double-buffered, no background erase
  label,     // static text that wraps at word boundaries, no background of its own
  lineEdit,  // single-line editor with a cue banner
  textEdit,  // read-only multi-line editor with a vertical scroll bar
};

enum class Cursor { arrow, hand };

// A key of the keyboard, as the toolkit names it (the Win32 toolkit translates virtual-key codes
// into these in one place). Keys the toolkit has no name for arrive as `other`. Digits and
// letters run in order, so `digit0 + n` and `a + n` are arithmetic through keyDigit and keyLetter.
enum class Key {
  none,
  other,
  tab,
  enter,
  space,
  escape,
  backspace,
  del,  // Delete
  left,
  up,
  right,
  down,
  home,
  end,
  pageUp,
  pageDown,
  apps,  // the menu key
  f10,
  digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
};

// The key of digit n (0–9) of the main keyboard; Key::none for anything else.
constexpr Key keyDigit(int n) {
  return n >= 0 && n <= 9 ? static_cast<Key>(static_cast<int>(Key::digit0) + n) : Key::none;
}
// The digit a key stands for, or −1.
constexpr int digitOf(Key k) {
  return k >= Key::digit0 && k <= Key::digit9 ? static_cast<int>(k) - static_cast<int>(Key::digit0)
                                              : -1;
}
// The key of a Latin letter ('a'–'z' or 'A'–'Z'); Key::none for anything else.
constexpr Key keyLetter(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return c >= 'a' && c <= 'z' ? static_cast<Key>(static_cast<int>(Key::a) + (c - 'a')) : Key::none;
}

// One input event for a widget (or, for keys, the window). Positions are units relative to the
// widget's top-left corner.
struct Event {
  // menu: the context menu is asked for, by the right button's release over the widget (x, y
  // where it was released) or from the keyboard on the focused widget, Shift+F10 or the menu key
  // (`keyboard` set; x, y are −1).
  enum class Type { press, release, move, leave, wheel, key, menu };
  Type type = Type::move;
  int x = 0, y = 0;
  int button = 0;  // press, release: 1 left, 2 right, 3 middle
  // press: 2 when it is the second press of a double click (the same button, within the
  // system's double-click time and distance of the first), else 1. Both presses arrive as
  // presses, so a fast second click on a button still counts as a click.
  int clicks = 1;
  bool keyboard = false;  // menu: asked for from the keyboard
  int wheel = 0;   // wheel: +120 per notch away from the user
  Key key = Key::none;  // key: which one
  bool shift = false, ctrl = false;
};

// What a painter is asked to fill: the widget's size and the part that needs painting, units.
struct PaintRequest {
  int w = 0, h = 0;
  Rect update;
};

struct WidgetSpec {
  WidgetId id = 0;
  WidgetId parent = 0;  // 0: a direct child of the window; parents come before their children
  Kind kind = Kind::panel;
  std::string name;  // the caller's handle, for diagnostics
  std::string text;  // initial text: a label's, an editor's, a painted widget's accessible name
  std::string cue;   // line editor: the grey hint shown while it is empty
  std::optional<FontSpec> font;    // absent: the default interface font
  std::optional<ColorRef> fg, bg;  // text colour; background (panels, editors)
  Cursor cursor = Cursor::arrow;   // over a painted widget
  bool focusable = false;          // a painted widget that takes keyboard focus
  bool visible = true;
  std::function<void(Canvas&, const PaintRequest&)> paint;  // painted widgets
  std::function<void(const Event&)> input;  // painted widgets: mouse and focused keys
};

struct TraySpec {
  std::string tooltip;
  std::string balloonTitle, balloonText;  // an information balloon; nothing when both are empty
  Image icon;                             // straight alpha, working order; empty: no picture
  std::function<void()> onClick;          // left or right button released over the icon
};

struct WindowSpec {
  std::string title;
  ColorRef bg = 0;
  int w = 0, h = 0;        // initial client size, units
  int minW = 0, minH = 0;  // minimum client size, units
  Image icon;              // the window's icon; empty: the executable's
  std::vector<WidgetSpec> widgets;
  // Called with the client size in units after creation, on every resize and after a DPI
  // change; the caller places the widgets from it.
  std::function<void(int w, int h)> layout;
  // Keys pressed anywhere in the window before the focused control sees them (Tab, Ctrl+digit,
  // Enter, Space, Esc, arrows, Home, End, Page Up and Page Down); true when handled, so the
  // control does not get them.
  std::function<bool(const Event&)> key;
  // A C++ exception escaped a callback: its text. The caller ends the process.
  std::function<void(const std::string&)> panic;
  // The player asks to close the window (its close box, Alt+F4, the system menu): true lets it
  // close, false keeps it open. Absent: it closes. UI thread.
  std::function<bool()> closing;
};

// One line of a context menu; an empty text is a separator.
struct MenuItem {
  std::string text;
  bool enabled = true;
};

// An owned popup: a painted window over the main one (one at a time), placed in the window's
// client coordinates and free to reach past its edges. It never takes the activation or the
// focus; its text is its accessible name. `input` hears the mouse over it (move, leave, wheel).
struct PopupSpec {
  std::string text;
  std::function<void(Canvas&, const PaintRequest&)> paint;
  std::function<void(const Event&)> input;
};

// The popup's identifier for repaint, setText and text.
inline constexpr WidgetId kPopupId = -1;

// The window on its screen, in units relative to the window's client area: the window's outer
// rectangle (frame included) and the work area of a monitor (the screen without the taskbar).
struct ScreenArea {
  Rect window, work;
};

// Where a w × h popup beside an anchor row goes, all rectangles in one space: beside `row`, its
// top with the row's top (its bottom with the row's bottom when there is no room below), always
// inside `work`. Across: as far right as `room` (the part of the window it may cover) lets it go
// while staying `gap` clear of `names` (what in the row must stay readable); when that leaves it
// no room, beside `window` on the right, else on the left, `gap` away; when none of these fits,
// as far right as the work area allows. A popup larger than the work area is cut to it.
Rect placePopup(Rect row, Rect names, Rect room, Rect window, int w, int h, Rect work, int gap);

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Creates the window, still hidden, with every widget, then calls `layout`. The error's text
  // says what could not be created. UI thread.
  virtual Error create(WindowSpec spec) = 0;
  // Moves a widget to r (units, relative to its parent); nothing happens when r is its rectangle
  // already. UI thread.
  virtual void place(WidgetId id, Rect r) = 0;
  virtual Rect rect(WidgetId id) = 0;
  virtual void setVisible(WidgetId id, bool visible) = 0;
  virtual bool visible(WidgetId id) = 0;
  // A widget's text. Editors turn a lone line feed into CR LF on the way in and back on the way
  // out; a painted widget's text is its accessible name. UI thread.
  virtual void setText(WidgetId id, const std::string& utf8) = 0;
  virtual std::string text(WidgetId id) = 0;
  // Asks for a repaint of a widget (0: the whole window). Any thread.
  virtual void repaint(WidgetId id) = 0;
  // Appends fn to the UI thread's queue and wakes the UI thread; never waits. Any thread. The
  // queue runs in order, between messages.
  virtual void post(std::function<void()> fn) = 0;
  virtual void focus(WidgetId id) = 0;
  virtual WidgetId focused() = 0;
  // Dots per inch of the window's monitor (96 at 100 %).
  virtual int dpi() = 0;
  // Client size in units.
  virtual int clientW() = 0;
  virtual int clientH() = 0;
  // Shows the window (first time: centred on the work area, and painted before this returns) and
  // brings it to the foreground.
  virtual void show() = 0;
  // The notification-area icon; an error when it cannot be made (the window goes on without).
  virtual Error addTray(TraySpec spec) = 0;
  // Runs the message loop until the window is closed. UI thread.
  virtual void run() = 0;
  // The native window handle (an HWND on Windows), for darkTitle and dialogs' owner
  // (platform/shell.h).
  virtual void* native() = 0;
  // Shows a native context menu at (x, y) (units, relative to widget `id`) and waits for the choice:
  // the index of the item chosen, or −1 when the menu was dismissed. Other callbacks (posted
  // functions, paints) may run while it is open. UI thread.
  virtual int popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) = 0;
  // Puts a text on the system clipboard, replacing what it held. UI thread.
  virtual Error setClipboard(const std::string& utf8) = 0;
  // Shows the popup at r (units, relative to the window's client area), or moves it there and
  // takes the new spec when it is shown already; paints it before returning. UI thread.
  virtual void showPopup(Rect r, PopupSpec spec) = 0;
  virtual void hidePopup() = 0;
  virtual bool popupShown() = 0;
  // The window's rectangle and the work area of the monitor that holds most of r (units relative
  // to the client area; the nearest monitor when r is on none). UI thread.
  virtual ScreenArea screenAround(Rect r) = 0;
  // Runs fn once on the UI thread after about `ms` milliseconds; returns a handle for cancel.
  // UI thread.
  virtual int after(int ms, std::function<void()> fn) = 0;
  // Forgets a pending `after`; nothing happens for a handle that ran or is unknown. UI thread.
  virtual void cancel(int handle) = 0;
  // Asks for a password in a small modal dialog over the window: `title` on its frame, `prompt`
  // above a masked editor, "ОК" (Enter) and "Отмена" (Esc). The text typed (possibly empty), or
  // nothing when the dialog was cancelled or could not be shown. The toolkit keeps no copy of
  // the text and clears its own buffers. Posted functions, timers and paints keep running while
  // the dialog is open. UI thread.
  virtual std::optional<std::string> askPassword(const std::string& title,
                                                 const std::string& prompt) = 0;
  // Receives, on the UI thread, each text another start of the program from the same folder
  // hands over (handToRunning). What arrives is outside input: the receiver checks it.
  virtual void onHanded(std::function<void(const std::string&)> fn) = 0;
};

// The window's client size and minimum client size, device pixels, fitted to its monitor's work
// area: with the frame around the client area (frameW, frameH) neither is larger than the work
// area, and the initial size is never below the minimum.
struct WindowFit {
  int w = 0, h = 0, minW = 0, minH = 0;
  bool operator==(const WindowFit&) const = default;
};
WindowFit fitToWorkArea(int w, int h, int minW, int minH, int frameW, int frameH, int workW,
                        int workH);

// The most a handed text may hold, bytes; a longer one is refused.
inline constexpr std::size_t kHandedMax = 4096;

// Editors show a lone line feed as no break at all: on the way in every LF not preceded by CR
// becomes CR LF, and on the way out CR LF becomes LF again (a lone CR stays). Both toolkits use
// these at their editors' boundary.
std::string toEditorText(const std::string& s);
std::string fromEditorText(const std::string& s);

// The Win32 toolkit (Windows builds only).
std::unique_ptr<Toolkit> win32Toolkit();

}  // namespace zentar::tk
