// The Win32 toolkit's input: the one place where window messages become the toolkit's events
// (toEvent, menuEvent) and virtual-key codes its keys (keyFromVk); the wheel's routing to what is
// under the pointer, double-click counting for painted widgets, Shift+F10 and the menu key, and
// the keys offered to the caller's key hook before a control gets them.
#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <optional>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"

namespace zentar::tk {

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

// Every window message that is input for a painted widget becomes an event here, and only here.
std::optional<Event> Win32Toolkit::toEvent(HWND h, UINT msg, WPARAM wp, LPARAM lp) const {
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

// WM_CONTEXTMENU as an event: from the keyboard (Shift+F10 or the menu key) it comes at
// (−1, −1) and has no point; from the mouse, at the pointer in the window's units.
Event Win32Toolkit::menuEvent(HWND h, LPARAM lp) const {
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
  return e;
}

// The wheel goes to what is under the pointer, whichever window received it: a painted widget
// gets it as an event, a text editor scrolls. Wine sends it to the window under the pointer,
// Windows (by default) too, but a focused control may get it on older systems.
LRESULT Win32Toolkit::routeWheel(HWND receiver, WPARAM wp, LPARAM lp) {
  if (routingWheel_) return 0;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  HWND under = WindowFromPoint(pt);
  if (popup_ && popup_->hwnd && under == popup_->hwnd) {
    if (auto e = toEvent(under, WM_MOUSEWHEEL, wp, lp); e && popupShown_ && popup_->spec.input) {
      auto input = popup_->spec.input;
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

// A window hears WM_MOUSELEAVE only when it asked for it: asked at the first move over it, and
// again after each leave.
void Win32Toolkit::followLeave(Widget& w, HWND h, UINT msg) {
  if (msg == WM_MOUSELEAVE) {
    w.tracking = false;
  } else if (!w.tracking) {
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, h, 0};
    w.tracking = TrackMouseEvent(&t) != 0;
  }
}

// A press's clicks (2 for the second of a double click), counted here since the painted
// widgets' class leaves double clicks out.
int Win32Toolkit::countPress(HWND h, UINT msg, LPARAM lp) {
  ButtonPress now;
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
bool Win32Toolkit::menuKey(const MSG& m) {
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

bool Win32Toolkit::offerKey(const MSG& m) {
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

}  // namespace zentar::tk
