// GDI for the Win32 platform files: a selection into a device context undone when its scope
// ends, owners that delete a font, bitmap, brush, pen, icon or memory device context, a window's
// device context released when done; the one font cache (gdi_win.cpp) that the GDI canvas and
// the toolkit's native controls share; icons from pictures. Windows only, internal to
// src/platform.
#pragma once

#include <windows.h>

#include <optional>
#include <utility>

#include "core/image.h"
#include "platform/canvas.h"

namespace zentar::gdi {

// Selects obj into dc for the scope and selects back what it replaced at the end, so that the
// object can be deleted afterwards (an object still selected into a context is not deleted).
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
  ~Selected() {
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  // False when the selection failed (nothing is restored then).
  explicit operator bool() const { return old_ && old_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The one owner of a handle, freed by Free when the owner goes or takes another.
template <class H, void (*Free)(H)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H h) : h_(h) {}
  ~Owned() { reset(); }
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Hands the handle over to whoever frees it instead.
  H release() { return std::exchange(h_, nullptr); }
  void reset(H h = nullptr) {
    if (h_) Free(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

inline void freeFont(HFONT h) { DeleteObject(h); }
inline void freeBitmap(HBITMAP h) { DeleteObject(h); }
inline void freeBrush(HBRUSH h) { DeleteObject(h); }
inline void freePen(HPEN h) { DeleteObject(h); }
inline void freeIcon(HICON h) { DestroyIcon(h); }
inline void freeDc(HDC h) { DeleteDC(h); }
inline void freeRegion(HRGN h) { DeleteObject(h); }

using OwnedFont = Owned<HFONT, freeFont>;
using OwnedBitmap = Owned<HBITMAP, freeBitmap>;
using OwnedBrush = Owned<HBRUSH, freeBrush>;
using OwnedPen = Owned<HPEN, freePen>;
using OwnedIcon = Owned<HICON, freeIcon>;
using OwnedRegion = Owned<HRGN, freeRegion>;
using MemoryDc = Owned<HDC, freeDc>;  // CreateCompatibleDC's; not for a window's context

// A window's device context (GetDC, or GetWindowDC with the frame), released at the end. A null
// window gives the screen's.
class WindowDc {
 public:
  explicit WindowDc(HWND h, bool withFrame = false)
      : h_(h), dc_(withFrame ? GetWindowDC(h) : GetDC(h)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(h_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND h_;
  HDC dc_;
};

// A bitmap selected into a memory context of its own for as long as this lives (a back buffer):
// on the way out the bitmap is selected out, then the context and the bitmap are deleted.
class BitmapDc {
 public:
  BitmapDc(MemoryDc dc, OwnedBitmap bmp) : bmp_(std::move(bmp)), dc_(std::move(dc)) {
    if (dc_ && bmp_) sel_.emplace(dc_.get(), bmp_.get());
  }
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
  ~BitmapDc() { reset(); }

  // The context, with the bitmap selected; nullptr when either could not be made.
  HDC dc() const { return sel_ && *sel_ ? dc_.get() : nullptr; }
  void reset() {
    sel_.reset();
    dc_.reset();
    bmp_.reset();
  }

 private:
  OwnedBitmap bmp_;
  MemoryDc dc_;
  std::optional<Selected> sel_;
};

// The font for a face, size and weight at a DPI: character height −(points × DPI / 72), weight
// 700 for bold and 400 otherwise, the default character set, ClearType quality. Made once per
// DPI and kept by the cache (callers never delete it); any thread. nullptr when GDI refuses.
HFONT cachedFont(const FontSpec& spec, int dpi);
// A window that shows fonts of a DPI holds them from holdFonts until releaseFonts: when the last
// holder of a DPI lets go (its window moved to another DPI, or went), that DPI's fonts are
// deleted. Fonts of a DPI no window held stay until the process ends.
void holdFonts(int dpi);
void releaseFonts(int dpi);

// An icon at size × size pixels from a straight-alpha picture in working order, scaled by
// scaleCR; a 32-bit colour bitmap carries the alpha and the mask is unused. nullptr for an empty
// picture or when GDI refuses. The caller destroys it.
HICON iconFromImage(const Image& img, int size);
// The executable's own icon (resource 1) at size × size pixels: the nearest picture of the icon
// group, scaled when none has that size. nullptr when the program carries none.
HICON exeIcon(int size);

}  // namespace zentar::gdi
