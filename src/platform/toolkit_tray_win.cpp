// The Win32 toolkit's notification-area icon. Implements Tray (the icon with its picture,
// tooltip and callback, its balloon, added again when Explorer restarts, taken away with the
// window), endProcess (which takes the icon away before the process ends) and the test seam for
// Shell_NotifyIconW.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>

#include "platform/gdi_win.h"
#include "platform/shell.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

constexpr UINT kTrayId = 1;

// Shell_NotifyIconW, or what a test put in its place.
testing::TrayNotify gTrayNotify = nullptr;
BOOL notifyIcon(DWORD msg, NOTIFYICONDATAW* nid) {
  return gTrayNotify ? gTrayNotify(msg, nid) : Shell_NotifyIconW(msg, nid);
}
// The window that owns the notification icon while it is there, for endProcess.
std::atomic<HWND> gTrayWindow{nullptr};

void removeTrayIcon(HWND h) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = h;
  nid.uID = kTrayId;
  notifyIcon(NIM_DELETE, &nid);
}

// Explorer's message to every top-level window after it (re)starts: notification icons must
// be added again.
UINT taskbarCreatedMsg() {
  static const UINT m = RegisterWindowMessageW(L"TaskbarCreated");
  return m;
}

void copyTo(wchar_t* dst, std::size_t cap, const std::string& utf8) {
  std::wstring w = widen(utf8);
  std::size_t n = std::min(w.size(), cap - 1);
  std::wmemcpy(dst, w.data(), n);
  dst[n] = L'\0';
}

// The icon's fixed part: window and identifier.
NOTIFYICONDATAW trayData(HWND h) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = h;
  nid.uID = kTrayId;
  return nid;
}

// ChangeWindowMessageFilterEx, or what a test put in its place.
testing::MessageFilter gMessageFilter = nullptr;

}  // namespace

void allowShellMessages(HWND h) {
  auto allow = [h](UINT msg) {
    if (msg == 0) return;
    if (gMessageFilter) {
      gMessageFilter(h, msg, MSGFLT_ALLOW, nullptr);
    } else {
      ChangeWindowMessageFilterEx(h, msg, MSGFLT_ALLOW, nullptr);
    }
  };
  // A launcher started as administrator runs at a higher integrity level than the second start
  // that hands it a link, and than Explorer announcing itself: without this the system drops
  // both messages on the way to this window.
  allow(WM_COPYDATA);
  allow(taskbarCreatedMsg());
}

bool Tray::add(HWND h, TraySpec spec, int iconSize) {
  spec_ = std::move(spec);
  icon_.reset(gdi::iconFromImage(spec_.icon, iconSize));
  // From here on Explorer's next start tries again, even when this first add fails (the shell
  // may not be up yet at log-on).
  wanted_ = true;
  if (!addIcon(h)) return false;
  // The balloon is asked for only now that the icon is in place, visible, with its picture:
  // the shell shows no balloon for a hidden icon.
  if (!spec_.balloonTitle.empty() || !spec_.balloonText.empty()) {
    NOTIFYICONDATAW b = trayData(h);
    b.uFlags = NIF_INFO;
    b.dwInfoFlags = NIIF_INFO;
    copyTo(b.szInfoTitle, std::size(b.szInfoTitle), spec_.balloonTitle);
    copyTo(b.szInfo, std::size(b.szInfo), spec_.balloonText);
    notifyIcon(NIM_MODIFY, &b);
  }
  return true;
}

// Adds the icon, visible, with its picture (when there is one), tooltip and callback, in one
// call, then asks for version 4's behaviour. At start and after Explorer restarts.
bool Tray::addIcon(HWND h) {
  if (!h) return false;
  NOTIFYICONDATAW nid = trayData(h);
  nid.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
  nid.uCallbackMessage = kTrayMsg;
  nid.hIcon = icon_.get();
  copyTo(nid.szTip, std::size(nid.szTip), spec_.tooltip);
  // "TaskbarCreated" also comes while the shell still has the icon (a DPI change, a remote
  // desktop connecting): then the add fails and the icon is brought up to date instead.
  if (!notifyIcon(NIM_ADD, &nid) && !notifyIcon(NIM_MODIFY, &nid)) return false;
  added_ = true;
  gTrayWindow.store(h);
  nid.uVersion = NOTIFYICON_VERSION_4;
  notifyIcon(NIM_SETVERSION, &nid);
  return true;
}

const std::function<void()>* Tray::clicked(LPARAM lp) const {
  UINT ev = LOWORD(lp);
  if ((ev == WM_LBUTTONUP || ev == WM_RBUTTONUP) && spec_.onClick) return &spec_.onClick;
  return nullptr;
}

bool Tray::restore(HWND h, UINT msg) {
  if (msg != taskbarCreatedMsg() || msg == 0 || !wanted_) return false;
  added_ = addIcon(h);
  return true;
}

void Tray::remove(HWND h) {
  wanted_ = false;
  if (!added_) return;
  if (gTrayWindow.exchange(nullptr) == h) removeTrayIcon(h);
  added_ = false;
}

void endProcess(int code) {
  if (HWND h = gTrayWindow.exchange(nullptr)) removeTrayIcon(h);
  std::_Exit(code);
}

namespace testing {
void setTrayNotify(TrayNotify fn) { gTrayNotify = fn; }
void setMessageFilter(MessageFilter fn) { gMessageFilter = fn; }
}  // namespace testing

}  // namespace zentar::tk
