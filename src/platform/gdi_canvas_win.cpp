// Implements gdiCanvas: fonts (the font cache of gdi_win.cpp), text (DrawTextExW, literally:
// DT_NOPREFIX), fills (FillRect), cosmetic lines (MoveToEx/LineTo) and images (DIB section +
// GdiAlphaBlend).
#include "platform/gdi_canvas.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/gdi_win.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

class GdiCanvas final : public Canvas {
 public:
  GdiCanvas(HDC dc, int dpi) : dc_(dc), dpi_(dpi > 0 ? dpi : 96) {}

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

  Error text(const Font& font, const std::string& utf8, ColorRef c, Rect r,
             unsigned flags) override {
    if (utf8.empty()) return {};
    HFONT hf = realise(font);
    std::wstring w = widen(utf8);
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
    std::wstring w = widen(utf8);
    SIZE sz{};
    BOOL ok = FALSE;
    {
      gdi::Selected sel(dc_, hf);
      ok = GetTextExtentPoint32W(dc_, w.data(), static_cast<int>(w.size()), &sz);
    }
    if (!ok || sz.cx <= 0) return 0;
    return static_cast<int>((static_cast<long long>(sz.cx) * 96 + dpi_ - 1) / dpi_);
  }

  Error fillRect(Rect r, ColorRef c) override {
    gdi::OwnedBrush b(CreateSolidBrush(c));
    if (!b) return Error::of("не удалось создать кисть");
    RECT rc = devRect(r);
    int ok = FillRect(dc_, &rc, b.get());
    if (!ok) return Error::of("FillRect не закрасил прямоугольник");
    return {};
  }

  Error line(int x0, int y0, int x1, int y1, ColorRef c) override {
    gdi::OwnedPen pen(CreatePen(PS_SOLID, 0, c));  // width 0: a cosmetic pen, one device pixel
    if (!pen) return Error::of("не удалось создать перо");
    gdi::Selected sel(dc_, pen.get());
    POINT prev;
    MoveToEx(dc_, dev(x0), dev(y0), &prev);
    BOOL ok = LineTo(dc_, dev(x1), dev(y1));
    MoveToEx(dc_, prev.x, prev.y, nullptr);
    if (!ok) return Error::of("LineTo не нарисовал линию");
    return {};
  }

  Error image(const Image& img, int x, int y) override {
    if (img.empty()) return {};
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
    BOOL ok = GdiAlphaBlend(dc_, dev(x), dev(y), w, h, mem.dc(), 0, 0, w, h, bf);
    if (!ok) return Error::of("не удалось нарисовать картинку");
    return {};
  }

 private:
  HDC dc_;
  int dpi_;
};

}  // namespace

std::unique_ptr<Canvas> gdiCanvas(void* hdc, int dpi) {
  return std::make_unique<GdiCanvas>(static_cast<HDC>(hdc), dpi);
}

}  // namespace zentar
