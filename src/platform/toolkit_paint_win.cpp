// The Win32 toolkit's painting: a painted widget's WM_PAINT draws through the caller's painter
// on a GDI canvas over the widget's back buffer (a device-size DIB section kept while its size
// and DPI stay), then copies the updated part to the window; repaints asked for from any thread;
// the colours of labels and editors (WM_CTLCOLOR*) and the brushes behind them.
#include <windows.h>

#include <string>

#include "platform/gdi_canvas.h"
#include "platform/gdi_win.h"
#include "platform/timing.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"

namespace zentar::tk {

namespace {

constexpr ColorRef kDefaultText = hexColor(0xF2F1ED);

}  // namespace

void Win32Toolkit::repaint(WidgetId id) {
  if (!ready_.load(std::memory_order_acquire)) return;
  if (id == 0) {
    if (HWND h = hwnd_.load()) {
      RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    return;
  }
  if (id == kPopupId) {
    if (HWND c = popupHwnd_.load()) InvalidateRect(c, nullptr, FALSE);
    return;
  }
  if (Widget* w = find(id)) InvalidateRect(w->hwnd, nullptr, FALSE);
}

void Win32Toolkit::paintWidget(Widget& w) {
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

// What shows behind a window: the nearest panel's own background, else the main window's.
ColorRef Win32Toolkit::backgroundOf(HWND h) const {
  for (Widget* w = byHwnd(h); w; w = w->spec.parent ? find(w->spec.parent) : nullptr) {
    if (w->spec.kind == Kind::panel && w->spec.bg) return *w->spec.bg;
  }
  return spec_.bg;
}

HBRUSH Win32Toolkit::brush(ColorRef c) {
  auto it = brushes_.find(c);
  if (it != brushes_.end()) return it->second.get();
  HBRUSH b = CreateSolidBrush(c);
  brushes_.emplace(c, gdi::OwnedBrush(b));
  return b;
}

// An editor's background brush: its own colour, else what is behind it.
HBRUSH Win32Toolkit::editorBrush(const Widget& w) {
  return brush(w.spec.bg.value_or(backgroundOf(GetParent(w.hwnd))));
}

// Messages every one of our parents handles alike: the colours of the native children.
bool Win32Toolkit::common(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) {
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

}  // namespace zentar::tk
