// The Win32 toolkit's context menus and clipboard. Implements trackMenu (a native popup menu
// placed and aligned as the system's own context menus, its choice returned), menuText and
// putClipboard (Unicode text on the clipboard, retried while another program holds it open).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

// Frees a menu that was never handed to anyone.
struct OwnedMenu {
  HMENU h = CreatePopupMenu();
  ~OwnedMenu() {
    if (h) DestroyMenu(h);
  }
  OwnedMenu() = default;
  OwnedMenu(const OwnedMenu&) = delete;
  OwnedMenu& operator=(const OwnedMenu&) = delete;
};

}  // namespace

std::wstring menuText(const std::string& utf8) {
  std::wstring in = widen(utf8), out;
  out.reserve(in.size());
  for (wchar_t c : in) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

int trackMenu(HWND owner, POINT at, const std::vector<MenuItem>& items) {
  if (!owner || items.empty()) return -1;
  OwnedMenu menu;
  if (!menu.h) return -1;
  // Identifiers are index + 1: with TPM_RETURNCMD, 0 means nothing was chosen.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& it = items[i];
    BOOL ok = it.text.empty()
                  ? AppendMenuW(menu.h, MF_SEPARATOR, 0, nullptr)
                  : AppendMenuW(menu.h, MF_STRING | (it.enabled ? MF_ENABLED : MF_GRAYED),
                                static_cast<UINT_PTR>(i + 1), menuText(it.text).c_str());
    if (!ok) return -1;
  }
  // The menu closes on a click elsewhere only when its owner is the foreground window.
  if (GetForegroundWindow() != owner) SetForegroundWindow(owner);
  // Where the system puts its own context menus: to the right of the point, or to its left on
  // systems that drop menus right-aligned (right-to-left settings, some tablets).
  UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_TOPALIGN | align;
  auto chosen = static_cast<int>(TrackPopupMenuEx(menu.h, flags, static_cast<int>(at.x),
                                                  static_cast<int>(at.y), owner, nullptr));
  // A benign message so that the next menu shown does not close at once (the task switch the
  // documentation of TrackPopupMenu asks for).
  PostMessageW(owner, WM_NULL, 0, 0);
  if (chosen <= 0 || chosen > static_cast<int>(items.size())) return -1;
  const MenuItem& it = items[static_cast<std::size_t>(chosen - 1)];
  return it.text.empty() || !it.enabled ? -1 : chosen - 1;
}

Error putClipboard(HWND owner, const std::string& utf8) {
  if (!owner) return Error::of("нет окна для буфера обмена");
  // Another program may hold the clipboard open for a moment: a few short tries.
  bool open = false;
  for (int i = 0; i < 10 && !(open = OpenClipboard(owner) != 0); ++i) Sleep(20);
  if (!open) {
    return Error::of("буфер обмена занят другой программой (код " + std::to_string(GetLastError()) +
                     ")");
  }
  std::wstring text = widen(toEditorText(utf8));
  std::string err;
  if (!EmptyClipboard()) {
    err = "не удалось очистить буфер обмена (код " + std::to_string(GetLastError()) + ")";
  } else {
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* p = mem ? GlobalLock(mem) : nullptr;
    if (!p) {
      err = "не хватило памяти для буфера обмена";
      if (mem) GlobalFree(mem);
    } else {
      std::memcpy(p, text.c_str(), bytes);  // with the terminating NUL
      GlobalUnlock(mem);
      // On success the system owns the memory; on failure it is still ours to free.
      if (!SetClipboardData(CF_UNICODETEXT, mem)) {
        err =
            "не удалось положить текст в буфер обмена (код " + std::to_string(GetLastError()) + ")";
        GlobalFree(mem);
      }
    }
  }
  CloseClipboard();
  return err.empty() ? Error{} : Error::of(err);
}

}  // namespace zentar::tk
