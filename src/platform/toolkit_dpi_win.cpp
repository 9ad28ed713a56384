// The Win32 toolkit's DPI: the system's and a window's DPI, a system metric and the main
// window's frame for a DPI (through user32's per-DPI calls where the system has them), and the
// window moving to a monitor of another DPI (WM_DPICHANGED).
#include <windows.h>

#include "platform/gdi_win.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"

namespace zentar::tk {

namespace {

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

}  // namespace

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

void Win32Toolkit::onDpiChanged(int newDpi, const RECT* suggested) {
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

}  // namespace zentar::tk
