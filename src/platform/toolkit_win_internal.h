// What the files of the Win32 toolkit (toolkit_win.cpp: the window, painting, input;
// toolkit_editors_win.cpp: the editors; toolkit_tray_win.cpp: the notification icon) and the
// shell pieces share, and the seams their tests use. Windows only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  // Explorer (re)started ("TaskbarCreated") and knows no icon of ours: adds it again, without the
  // balloon. False when this was not that message or there was no icon.
  bool restore(HWND h, UINT msg);
  // The window is being destroyed: the icon goes with it.
  void remove(HWND h);

 private:
  bool addIcon(HWND h);
  TraySpec spec_;
  gdi::OwnedIcon icon_;
  bool added_ = false;
};

// The folder of a process's executable (0: this process), empty when it cannot be read.
std::wstring processFolder(DWORD pid);
// Two folders are one when they are equal without regard to letter case.
bool sameFolder(const std::wstring& a, const std::wstring& b);

// The toolkit's key for a virtual-key code; Key::other for a key it has no name for.
Key keyFromVk(unsigned vk);

namespace testing {
// Every Shell_NotifyIconW call of the toolkit goes through this; nullptr restores the real one.
using TrayNotify = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
void setTrayNotify(TrayNotify fn);
}  // namespace testing

}  // namespace zentar::tk
