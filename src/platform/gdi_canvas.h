// The GDI canvas: the painters' canvas over a Windows device context.
//
// Texts go through DrawTextExW with the fonts of the Win32 font cache for the canvas's DPI, rectangles
// through solid brushes, lines through cosmetic pens, and images through a 32-bit top-down DIB
// section blended with per-pixel, premultiplied alpha (GdiAlphaBlend). Windows only; the device
// context is passed untyped so that <windows.h> stays out of this header.
#pragma once

#include <memory>

#include "platform/canvas.h"

namespace zentar {

// A canvas drawing on hdc (an HDC) whose device has the given DPI. The canvas does not own the
// device context; it restores every object it selects before each call returns.
std::unique_ptr<Canvas> gdiCanvas(void* hdc, int dpi);

}  // namespace zentar
