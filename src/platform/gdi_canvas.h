// The GDI canvas: the painters' canvas over a Windows device context.
//
// Texts go through DrawTextExW with the fonts of the Win32 font cache for the canvas's DPI, rectangles
// and lines through the context's own brush and pen. Images are blended with per-pixel alpha:
// straight into the bits when the caller says the context holds a 32-bit top-down DIB section
// and the context maps one to one (a painted widget's back buffer), otherwise through a DIB section of their own and
// GdiAlphaBlend; the pixels are the same either way. Windows only; the device context is passed
// untyped so that <windows.h> stays out of this header.
#pragma once

#include <memory>

#include "platform/canvas.h"

namespace zentar {

// A canvas drawing on hdc (an HDC) whose device has the given DPI. The canvas does not own the
// device context; it restores every object it selects before each call returns. What the
// context holds (its bitmap, its mapping) is looked at once, here: a canvas kept across paints
// belongs to one context with one bitmap.
//
// dib, when given, describes the bitmap selected into hdc: a 32-bit top-down DIB section that
// the caller made (a painted widget's back buffer). Images are then written into its bits
// directly, as long as the context maps one to one (no clip region, no origin moved).
struct TopDownDib {
  void* bits = nullptr;
  int w = 0, h = 0;  // pixels
};
std::unique_ptr<Canvas> gdiCanvas(void* hdc, int dpi, const TopDownDib* dib = nullptr);

}  // namespace zentar
