// Implements gdiCanvas: fonts (the font cache of gdi_win.cpp), text (DrawTextExW, literally:
// DT_NOPREFIX), fills (FillRect with the context's brush), cosmetic lines (MoveToEx/LineTo with
// the context's pen) and images (blended straight into the context's DIB section when it has
// one, as a painted widget's back buffer does; otherwise a DIB section of their own and
// GdiAlphaBlend).
#include "platform/gdi_canvas.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gdi_win.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

class GdiCanvas final : public Canvas {
 public:
  GdiCanvas(HDC dc, int dpi, const TopDownDib* dib)
      : dc_(dc), dpi_(dpi > 0 ? dpi : 96), dib_(dib ? dibOf(dc, *dib) : Dib{}) {}

  int dpi() const override { return dpi_; }

  // The font is only its description: its handle comes from the font cache at every use, so
  // a font kept across a DPI change never points at a deleted handle.
  FontRef createFont(const FontSpec& spec) override {
    (void)gdi::cachedFont(spec, dpi_);  // realised now, as the interface promises
    return std::make_shared<Font>(spec, dpi_);
  }

  // The handle to draw or measure font with at this canvas's DPI, whichever canvas made it.
  HFONT realise(const Font& font) const { return gdi::cachedFont(font.spec(), dpi_); }

  RECT devRect(Rect r) const { return {dev(r.x), dev(r.y), dev(r.x + r.w), dev(r.y + r.h)}; }

  Error drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                 unsigned flags) override {
    if (utf8.empty()) return {};
    HFONT hf = realise(font);
    std::wstring& w = wide(utf8);
    RECT rc = devRect(r);
    int drawn = 0;
    {
      gdi::Selected sel(dc_, hf);
      SetTextColor(dc_, c);
      int oldMode = SetBkMode(dc_, TRANSPARENT);
      // DT_NOPREFIX: without it DrawTextEx takes "&" as a mnemonic prefix, drops it and
      // underlines the next letter ("Rock&Roll" would show as "RockRoll").
      drawn = DrawTextExW(dc_, w.data(), static_cast<int>(w.size()), &rc,
                          flags | kDtEditControl | kDtNoPrefix, nullptr);
      SetBkMode(dc_, oldMode);
    }
    if (drawn == 0) return Error::of("DrawTextEx не нарисовал текст");
    return {};
  }

  int textWidth(const Font& font, const std::string& utf8) override {
    if (utf8.empty()) return 0;
    HFONT hf = realise(font);
    std::wstring& w = wide(utf8);
    SIZE sz{};
    BOOL ok = FALSE;
    {
      gdi::Selected sel(dc_, hf);
      ok = GetTextExtentPoint32W(dc_, w.data(), static_cast<int>(w.size()), &sz);
    }
    if (!ok || sz.cx <= 0) return 0;
    return static_cast<int>((static_cast<long long>(sz.cx) * 96 + dpi_ - 1) / dpi_);
  }

  // The context's own brush and pen (DC_BRUSH, DC_PEN) take each call's colour: nothing is made
  // or deleted per call.
  Error drawFill(Rect r, ColorRef c) override {
    RECT rc = devRect(r);
    COLORREF old = SetDCBrushColor(dc_, c);
    int ok = FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc_, old);
    if (!ok) return Error::of("FillRect не закрасил прямоугольник");
    return {};
  }

  Error drawLine(int x0, int y0, int x1, int y1, ColorRef c) override {
    // DC_PEN is a solid cosmetic pen one device pixel wide, as CreatePen(PS_SOLID, 0, c) is.
    gdi::Selected sel(dc_, GetStockObject(DC_PEN));
    if (!sel) return Error::of("не удалось выбрать перо");
    COLORREF oldColor = SetDCPenColor(dc_, c);
    POINT prev;
    MoveToEx(dc_, dev(x0), dev(y0), &prev);
    BOOL ok = LineTo(dc_, dev(x1), dev(y1));
    MoveToEx(dc_, prev.x, prev.y, nullptr);
    SetDCPenColor(dc_, oldColor);
    if (!ok) return Error::of("LineTo не нарисовал линию");
    return {};
  }

  Error drawImage(const Image& img, int x, int y) override {
    if (img.empty()) return {};
    if (dib_.bits) return blendIntoDib(img, dev(x), dev(y));
    return blendThroughGdi(img, dev(x), dev(y));
  }

 private:
  // The UTF-16 form of utf8 in a buffer the canvas keeps, so that a text costs no allocation once
  // the buffer has grown to the longest text.
  std::wstring& wide(const std::string& utf8) {
    widenInto(utf8, wbuf_);
    return wbuf_;
  }

  // The caller's 32-bit top-down DIB section, when it is the bitmap selected into dc and the
  // context maps units to its pixels one to one (no clip region, origins at zero, the text
  // mapping mode, no world transform): images are then blended into its bits directly.
  // Otherwise bits stays null. (GetObject reports a top-down section's height as positive, so
  // the orientation is the caller's word.)
  struct Dib {
    std::uint8_t* bits = nullptr;
    int w = 0, h = 0;
    std::size_t stride = 0;
  };
  static Dib dibOf(HDC dc, const TopDownDib& want) {
    HGDIOBJ bmp = GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION ds{};
    if (!bmp || GetObjectW(bmp, sizeof(ds), &ds) != static_cast<int>(sizeof(ds))) return {};
    if (!want.bits || ds.dsBm.bmBits != want.bits || ds.dsBm.bmBitsPixel != 32 ||
        ds.dsBm.bmWidth != want.w || ds.dsBm.bmHeight != want.h ||
        ds.dsBmih.biCompression != BI_RGB) {
      return {};
    }
    POINT vo{}, wo{};
    if (GetMapMode(dc) != MM_TEXT || GetGraphicsMode(dc) != GM_COMPATIBLE ||
        !GetViewportOrgEx(dc, &vo) || !GetWindowOrgEx(dc, &wo) || vo.x || vo.y || wo.x || wo.y) {
      return {};
    }
    gdi::OwnedRegion clip(CreateRectRgn(0, 0, 0, 0));
    if (!clip || GetClipRgn(dc, clip.get()) != 0) return {};
    return {static_cast<std::uint8_t*>(ds.dsBm.bmBits), ds.dsBm.bmWidth, ds.dsBm.bmHeight,
            static_cast<std::size_t>(ds.dsBm.bmWidthBytes)};
  }

  // Source over destination with the image's alpha, per channel: d = s·a/255 + d·(255 − a)/255,
  // each term rounded as GdiAlphaBlend rounds it with premultiplied colour, so the pixels are
  // those of blendThroughGdi; the part outside the bitmap is dropped as GDI clips it.
  Error blendIntoDib(const Image& img, int dx, int dy) {
    const int x0 = std::max(dx, 0), y0 = std::max(dy, 0);
    const int x1 = std::min(dx + img.width(), dib_.w), y1 = std::min(dy + img.height(), dib_.h);
    if (x0 >= x1 || y0 >= y1) return {};
    GdiFlush();  // what GDI drew before lands in the bits before they are read
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* s = img.row(img.y0 + (y - dy)) + 4 * (x0 - dx);
      std::uint8_t* d = dib_.bits + static_cast<std::size_t>(y) * dib_.stride + 4 * x0;
      int n = x1 - x0;
      while (n > 0) {
        // Runs of opaque pixels are copied whole.
        int run = 0;
        while (run < n && s[4 * run + 3] == 255) ++run;
        if (run > 0) {
          std::memcpy(d, s, 4 * static_cast<std::size_t>(run));
          s += 4 * run, d += 4 * run, n -= run;
          continue;
        }
        const unsigned a = s[3];
        if (a != 0) {
          for (int k = 0; k < 4; ++k) {
            const unsigned src = k == 3 ? a : (s[k] * a + 127) / 255;
            d[k] = static_cast<std::uint8_t>(src + (d[k] * (255 - a) + 127) / 255);
          }
        }
        s += 4, d += 4, --n;
      }
    }
    return {};
  }

  // Any other context: the image goes through a DIB section of its own and GdiAlphaBlend.
  Error blendThroughGdi(const Image& img, int dx, int dy) {
    int w = img.width(), h = img.height();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    gdi::OwnedBitmap bmp(CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !bits) return Error::of("не удалось создать картинку для окна");
    // The DIB holds the working order (blue, green, red, alpha) with premultiplied colour, which
    // is what per-pixel alpha blending reads.
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int row = 0; row < h; ++row) {
      const std::uint8_t* s = img.row(img.y0 + row);
      std::uint8_t* d = out + static_cast<std::size_t>(row) * 4 * w;
      for (int i = 0; i < w; ++i, s += 4, d += 4) {
        unsigned a = s[3];
        if (a == 255) {
          std::memcpy(d, s, 4);
        } else {
          d[0] = static_cast<std::uint8_t>((s[0] * a + 127) / 255);
          d[1] = static_cast<std::uint8_t>((s[1] * a + 127) / 255);
          d[2] = static_cast<std::uint8_t>((s[2] * a + 127) / 255);
          d[3] = static_cast<std::uint8_t>(a);
        }
      }
    }
    gdi::BitmapDc mem(gdi::MemoryDc(CreateCompatibleDC(dc_)), std::move(bmp));
    if (!mem.dc()) return Error::of("не удалось создать контекст для картинки");
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL ok = GdiAlphaBlend(dc_, dx, dy, w, h, mem.dc(), 0, 0, w, h, bf);
    if (!ok) return Error::of("не удалось нарисовать картинку");
    return {};
  }

  HDC dc_;
  int dpi_;
  Dib dib_;
  std::wstring wbuf_;
};

}  // namespace

std::unique_ptr<Canvas> gdiCanvas(void* hdc, int dpi, const TopDownDib* dib) {
  return std::make_unique<GdiCanvas>(static_cast<HDC>(hdc), dpi, dib);
}

}  // namespace zentar
