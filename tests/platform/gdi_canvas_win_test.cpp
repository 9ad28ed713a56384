#include "platform/gdi_canvas.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/utf16_win.h"
#include "ui/raster.h"  // fillRect, to make the test's pictures

namespace zentar {
namespace {

// A memory device context over a 32-bit top-down DIB section, no window at all.
class MemoryDc {
 public:
  MemoryDc(int w, int h, ColorRef fill) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    RECT rc{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc_, &rc, b);
    DeleteObject(b);
    GdiFlush();
  }
  ~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  bool ok() const { return dc_ && bmp_ && bits_; }
  TopDownDib dib() const { return {bits_, w_, h_}; }
  HDC dc() const { return dc_; }
  // The pixel as a colour value 0x00BBGGRR.
  ColorRef at(int x, int y) const {
    GdiFlush();
    const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * w_ + x) * 4;
    return static_cast<ColorRef>(p[2]) | (static_cast<ColorRef>(p[1]) << 8) |
           (static_cast<ColorRef>(p[0]) << 16);
  }
  int w() const { return w_; }
  int h() const { return h_; }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint8_t* bits_ = nullptr;
};

constexpr ColorRef kBg = hexColor(0x101114);

TEST(GdiCanvas, OpaqueFillsLandWithTheExactColour) {
  struct Case {
    int dpi;
    Rect r;
    int inX, inY, outX, outY;  // device pixels: one inside, one just outside
  };
  for (auto [dpi, r, inX, inY, outX, outY] : std::array<Case, 2>{{
           {96, {10, 10, 40, 20}, 49, 29, 50, 29},
           {144, {10, 10, 40, 20}, 74, 44, 75, 44},
       }}) {
    SCOPED_TRACE(dpi);
    MemoryDc m(200, 100, kBg);
    ASSERT_TRUE(m.ok());
    auto c = gdiCanvas(m.dc(), dpi);
    c->fillRect(r, hexColor(0xFFB21A));
    EXPECT_FALSE(c->takeError().failed());
    EXPECT_EQ(m.at(inX, inY), hexColor(0xFFB21A));
    EXPECT_EQ(m.at(c->dev(r.x), c->dev(r.y)), hexColor(0xFFB21A));
    EXPECT_EQ(m.at(outX, outY), kBg);
  }
}

TEST(GdiCanvas, ImagesBlendByTheirAlpha) {
  MemoryDc m(100, 60, kBg);
  ASSERT_TRUE(m.ok());
  auto c = gdiCanvas(m.dc(), 96);
  Image img(20, 10);
  fillRect(img, 0, 0, 10, 10, unpack(hexColor(0x4CCF6A)));
  fillRect(img, 10, 0, 20, 10, Color{0, 0, 255, 128});  // red at half alpha
  c->image(img, 30, 20);
    EXPECT_FALSE(c->takeError().failed());
  EXPECT_EQ(m.at(35, 25), hexColor(0x4CCF6A));
  EXPECT_EQ(m.at(29, 25), kBg);
  ColorRef half = m.at(45, 25);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), (255 + 0x10) / 2, 2);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 0x11 / 2, 2);
  EXPECT_EQ(m.at(50, 25), kBg);
  // blit draws at the origin.
  blit(*c, img);
  EXPECT_FALSE(c->takeError().failed());
  EXPECT_EQ(m.at(0, 0), hexColor(0x4CCF6A));
}

// A painted widget's back buffer is a DIB section, and the canvas blends images into its bits
// itself; any other context goes through GdiAlphaBlend. A clip region as large as the bitmap
// changes no pixel but sends the canvas GDI's way, so the two ways are drawn over the same
// background and compared byte for byte: every alpha over varied backgrounds, and images lying
// partly off each edge of the bitmap.
TEST(GdiCanvas, ImagesBlendedIntoTheBufferMatchGdiAlphaBlend) {
  constexpr int kW = 96, kH = 64;
  auto paint = [](MemoryDc& m) {
    // Varied background bytes, alpha included, written straight into the bits.
    auto* bits = static_cast<std::uint8_t*>(m.dib().bits);
    for (int i = 0; i < kW * kH * 4; ++i) bits[i] = static_cast<std::uint8_t>(i * 37 + i / 97);
  };
  // 256 alphas with varied colours, 16 × 16.
  Image img(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = img.at(x, y);
      const int a = y * 16 + x;
      p[0] = static_cast<std::uint8_t>(a * 7), p[1] = static_cast<std::uint8_t>(255 - a);
      p[2] = static_cast<std::uint8_t>(a * 13 + 5), p[3] = static_cast<std::uint8_t>(a);
    }
  }
  struct Place {
    int x, y;
  };
  constexpr std::array<Place, 6> places{{{3, 4}, {-7, 20}, {40, -9}, {88, 30}, {60, 55}, {-20, -20}}};
  // way: 0 into the bits, 1 GdiAlphaBlend (no bitmap named), 2 GdiAlphaBlend (a clip region).
  auto draw = [&](int way) {
    auto m = std::make_unique<MemoryDc>(kW, kH, kBg);
    EXPECT_TRUE(m->ok());
    paint(*m);
    HRGN all = CreateRectRgn(0, 0, kW, kH);
    if (way == 2) SelectClipRgn(m->dc(), all);
    DeleteObject(all);
    TopDownDib dib = m->dib();
    auto c = gdiCanvas(m->dc(), 96, way == 1 ? nullptr : &dib);
    for (auto [x, y] : places) c->image(img, x, y);
    EXPECT_FALSE(c->takeError().failed());
    GdiFlush();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kW) * kH * 4);
    std::memcpy(out.data(), dib.bits, out.size());
    return out;
  };
  std::vector<std::uint8_t> direct = draw(0), gdi = draw(1);
  EXPECT_TRUE(draw(2) == gdi);
  ASSERT_EQ(direct.size(), gdi.size());
  int differ = 0;
  for (std::size_t i = 0; i < direct.size(); ++i) {
    if (direct[i] != gdi[i] && differ++ < 5) {
      ADD_FAILURE() << "byte " << i % 4 << " of pixel (" << (i / 4) % kW << ", " << (i / 4) / kW
                    << "): " << int(direct[i]) << " blended here, " << int(gdi[i]) << " by GDI";
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(GdiCanvas, CosmeticLineIsOneDevicePixelAndExcludesItsEnd) {
  MemoryDc m(100, 50, kBg);
  ASSERT_TRUE(m.ok());
  auto c = gdiCanvas(m.dc(), 96);
  c->line(0, 43, 100, 43, hexColor(0x2C3038));
    EXPECT_FALSE(c->takeError().failed());
  EXPECT_EQ(m.at(0, 43), hexColor(0x2C3038));
  EXPECT_EQ(m.at(99, 43), hexColor(0x2C3038));
  EXPECT_EQ(m.at(50, 42), kBg);
  EXPECT_EQ(m.at(50, 44), kBg);
  c->line(10, 0, 10, 20, hexColor(0x2C3038));
    EXPECT_FALSE(c->takeError().failed());
  EXPECT_EQ(m.at(10, 19), hexColor(0x2C3038));
  EXPECT_EQ(m.at(10, 20), kBg);
}

// Bounding box and count of the pixels that differ from the background, and the brightest one.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  ColorRef brightest = 0;
};
Ink inkOf(const MemoryDc& m, ColorRef bg, ColorRef want) {
  Ink k;
  int best = -1;
  for (int y = 0; y < m.h(); ++y) {
    for (int x = 0; x < m.w(); ++x) {
      ColorRef p = m.at(x, y);
      if (p == bg) continue;
      ++k.count;
      k.minX = std::min(k.minX, x), k.maxX = std::max(k.maxX, x);
      k.minY = std::min(k.minY, y), k.maxY = std::max(k.maxY, y);
      int d = 0;
      for (int s = 0; s < 24; s += 8)
        d += std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((bg >> s) & 0xFF));
      if (d > best) best = d, k.brightest = p;
    }
  }
  (void)want;
  return k;
}

TEST(GdiCanvas, TextLandsInItsColourInsideItsRectangle) {
  MemoryDc m(400, 80, kBg);
  ASSERT_TRUE(m.ok());
  auto c = gdiCanvas(m.dc(), 96);
  auto font = c->createFont({"Arial", 12, true});
  EXPECT_EQ(font->height(), -16);
  Rect r{20, 20, 300, 30};
  c->text(*font, "ПОДКЛЮЧИТЬСЯ К ВЫБРАННОМУ", hexColor(0x4CCF6A), r,
                       kDtCenter | kDtVCenter | kDtSingleLine);
    EXPECT_FALSE(c->takeError().failed());
  Ink k = inkOf(m, kBg, hexColor(0x4CCF6A));
  EXPECT_GT(k.count, 200);
  EXPECT_GE(k.minX, 20);
  EXPECT_LT(k.maxX, 320);
  EXPECT_GE(k.minY, 20);
  EXPECT_LT(k.maxY, 50);
  // Centred: about as much room on the left as on the right.
  EXPECT_NEAR(k.minX - 20, 319 - k.maxX, 4);
  // The strongest ink is the text's colour (stems are wider than a pixel).
  EXPECT_EQ(k.brightest, hexColor(0x4CCF6A));
}

// Text is measured in units as one line: longer text is wider, the width hardly changes with
// the DPI, and the text drawn from a rectangle's left edge ends within the width.
TEST(GdiCanvas, TextWidthIsInUnitsAtAnyDpi) {
  struct Case {
    int dpi;
    int width = 0;  // of the long text, measured
  };
  std::array<Case, 2> cases{{{96}, {144}}};
  for (Case& cs : cases) {
    SCOPED_TRACE(cs.dpi);
    MemoryDc m(mulDiv(300, cs.dpi, 96), mulDiv(40, cs.dpi, 96), kBg);
    ASSERT_TRUE(m.ok());
    auto c = gdiCanvas(m.dc(), cs.dpi);
    auto font = c->createFont({"Arial", 12, true});
    const int shorter = c->textWidth(*font, "ОБНОВИТЬ");
    cs.width = c->textWidth(*font, "ОБНОВИТЬ ЛАУНЧЕР");
    EXPECT_GT(shorter, 40);
    EXPECT_GT(cs.width, shorter + 40);
    EXPECT_LT(cs.width, 300);
    EXPECT_EQ(c->textWidth(*font, ""), 0);
    // A smaller size of the same face is narrower.
    EXPECT_LT(c->textWidth(*c->createFont({"Arial", 10, true}), "ОБНОВИТЬ ЛАУНЧЕР"), cs.width);
    c->text(*font, "ОБНОВИТЬ ЛАУНЧЕР", hexColor(0xF2F1ED), {0, 0, 300, 40},
                         kDtVCenter | kDtSingleLine);
    EXPECT_FALSE(c->takeError().failed());
    Ink k = inkOf(m, kBg, 0);
    EXPECT_GT(k.count, 100);
    EXPECT_LE(k.maxX, c->dev(cs.width));
    EXPECT_GT(k.maxX, c->dev(cs.width) * 9 / 10);
  }
  EXPECT_NEAR(cases[0].width, cases[1].width, 4);
}

TEST(GdiCanvas, TextIsClippedToItsRectangle) {
  MemoryDc m(300, 60, kBg);
  ASSERT_TRUE(m.ok());
  auto c = gdiCanvas(m.dc(), 96);
  auto font = c->createFont({"Segoe UI", 10, false});
  c->text(*font, "Нет связи с сервером — оффлайн-режим, очень длинная строка",
                       hexColor(0x8C929E), {16, 10, 60, 20}, kDtVCenter | kDtSingleLine);
    EXPECT_FALSE(c->takeError().failed());
  Ink k = inkOf(m, kBg, 0);
  EXPECT_GT(k.count, 20);
  EXPECT_GE(k.minX, 16);
  EXPECT_LT(k.maxX, 76);
}

// Names are drawn literally: an "&" is a character like any other, not a mnemonic prefix that
// DrawTextEx would drop while underlining the next letter. Each text is drawn by the canvas and,
// as the reference, by ExtTextOutW (which knows no prefixes) with the same font at the same
// place: the two pictures are the same pixel for pixel.
TEST(GdiCanvas, AmpersandsAreDrawnAsThemselves) {
  const FontSpec spec{"Segoe UI", 12, false};
  auto draw = [&](const std::string& text, bool reference) {
    auto m = std::make_unique<MemoryDc>(300, 40, kBg);
    auto c = gdiCanvas(m->dc(), 96);
    auto font = c->createFont(spec);
    if (!reference) {
      c->text(*font, text, hexColor(0xF2F1ED), {10, 8, 280, 30}, kDtLeft);
    EXPECT_FALSE(c->takeError().failed());
      return m;
    }
    HFONT hf = CreateFontW(font->height(), 0, 0, 0, font->weight(), FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    HGDIOBJ old = SelectObject(m->dc(), hf);
    SetTextColor(m->dc(), hexColor(0xF2F1ED));
    SetBkMode(m->dc(), TRANSPARENT);
    std::wstring w = widen(text);
    RECT clip{10, 8, 290, 38};
    ExtTextOutW(m->dc(), 10, 8, ETO_CLIPPED, &clip, w.data(), static_cast<UINT>(w.size()), nullptr);
    SelectObject(m->dc(), old);
    DeleteObject(hf);
    return m;
  };
  auto pixels = [](const MemoryDc& m) {
    std::vector<ColorRef> px;
    for (int y = 0; y < m.h(); ++y) {
      for (int x = 0; x < m.w(); ++x) px.push_back(m.at(x, y));
    }
    return px;
  };
  for (const char* text : {"A&B", "Rock&Roll", "&&&&", "Сервер &", "&Паблик"}) {
    SCOPED_TRACE(text);
    auto drawn = draw(text, false);
    auto want = draw(text, true);
    ASSERT_TRUE(drawn->ok() && want->ok());
    EXPECT_GT(inkOf(*drawn, kBg, 0).count, 20);
    EXPECT_TRUE(pixels(*drawn) == pixels(*want));
  }
  // And the ampersand takes room: "A&B" is wider on the screen than "AB".
  auto amp = draw("A&B", false), plain = draw("AB", false);
  EXPECT_GT(inkOf(*amp, kBg, 0).maxX, inkOf(*plain, kBg, 0).maxX + 4);
}

TEST(GdiCanvas, CyrillicRenders) {
  // Each letter drawn alone: a font without Cyrillic would draw the same box or nothing for all.
  std::vector<std::vector<ColorRef>> shots;
  for (const char* letter : {"Ж", "Ш", "Я"}) {
    MemoryDc m(40, 40, kBg);
    ASSERT_TRUE(m.ok());
    auto c = gdiCanvas(m.dc(), 96);
    auto font = c->createFont({"Segoe UI", 16, false});
    c->text(*font, letter, hexColor(0xF2F1ED), {0, 0, 40, 40},
                         kDtCenter | kDtVCenter | kDtSingleLine);
    EXPECT_FALSE(c->takeError().failed());
    std::vector<ColorRef> px;
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        px.push_back(m.at(x, y));
        ink += m.at(x, y) != kBg;
      }
    }
    EXPECT_GT(ink, 20) << letter;
    shots.push_back(px);
  }
  EXPECT_NE(shots[0], shots[1]);
  EXPECT_NE(shots[1], shots[2]);
  EXPECT_NE(shots[0], shots[2]);
}

}  // namespace
}  // namespace zentar
