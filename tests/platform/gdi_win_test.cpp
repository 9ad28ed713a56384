// The Win32 platform files' GDI helpers: scoped objects, the one font cache, icons.
#include "platform/gdi_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/image_scale.h"
#include "platform/utf16_win.h"

namespace zentar::gdi {
namespace {

LOGFONTW logFont(HFONT f) {
  LOGFONTW lf{};
  EXPECT_EQ(GetObjectW(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
  return lf;
}

// One handle per face, size, weight and DPI, made as both of its users made their own before.
TEST(GdiFonts, OneFontPerFaceSizeWeightAndDpi) {
  struct Case {
    FontSpec spec;
    int dpi;
    LONG height, weight;
  };
  const std::array<Case, 5> cases{{
      {{"Segoe UI", 10, false}, 96, -13, FW_NORMAL},
      {{"Segoe UI", 10, false}, 144, -20, FW_NORMAL},
      {{"Segoe UI", 10, true}, 96, -13, FW_BOLD},
      {{"Segoe UI", 9, false}, 96, -12, FW_NORMAL},
      {{"Arial", 9, true}, 120, -15, FW_BOLD},
  }};
  std::vector<HFONT> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.family + " " + std::to_string(c.spec.points) + " at " +
                 std::to_string(c.dpi));
    HFONT f = cachedFont(c.spec, c.dpi);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cachedFont(c.spec, c.dpi), f) << "made again";
    for (HFONT other : seen) EXPECT_NE(f, other) << "shared with another key";
    seen.push_back(f);
    LOGFONTW lf = logFont(f);
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_EQ(narrow(lf.lfFaceName), c.spec.family);
  }
}

// A DPI's fonts go when its last holder lets go, and only that DPI's; asked again, they are made
// anew. (Unusual DPIs, so that no window of another test holds them.)
TEST(GdiFonts, ADpisFontsGoWhenItsLastHolderLetsGo) {
  const FontSpec spec{"Segoe UI", 10, false};
  holdFonts(211);
  holdFonts(211);
  HFONT f = cachedFont(spec, 211);
  HFONT bold = cachedFont({"Segoe UI", 12, true}, 211);
  HFONT other = cachedFont(spec, 212);
  ASSERT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));
  releaseFonts(211);
  EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT)) << "one holder is left";
  EXPECT_EQ(cachedFont(spec, 211), f);
  releaseFonts(211);
  EXPECT_EQ(GetObjectType(f), 0u) << "deleted with its DPI";
  EXPECT_EQ(GetObjectType(bold), 0u) << "deleted with its DPI";
  EXPECT_EQ(GetObjectType(other), static_cast<DWORD>(OBJ_FONT)) << "another DPI's stays";
  releaseFonts(211);  // one release too many changes nothing
  HFONT again = cachedFont(spec, 211);
  EXPECT_EQ(GetObjectType(again), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(logFont(again).lfHeight, -MulDiv(10, 211, 72));
}

// A selection is undone when its scope ends, so the object can be deleted afterwards.
TEST(GdiScoped, SelectionIsUndoneAndOwnersDelete) {
  MemoryDc dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BRUSH);
  HBRUSH raw = CreateSolidBrush(RGB(1, 2, 3));
  {
    OwnedBrush b(raw);
    {
      Selected sel(dc.get(), b.get());
      EXPECT_TRUE(sel);
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), raw);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), before);
    EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));
  }
  EXPECT_EQ(GetObjectType(raw), 0u) << "the owner deleted it";
  // A back buffer: the bitmap is selected while it lives and deleted with it.
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  {
    BitmapDc buf(MemoryDc(CreateCompatibleDC(nullptr)), OwnedBitmap(bmp));
    ASSERT_NE(buf.dc(), nullptr);
    EXPECT_EQ(GetCurrentObject(buf.dc(), OBJ_BITMAP), bmp);
  }
  EXPECT_EQ(GetObjectType(bmp), 0u);
}

// An icon's pixels are the picture scaled by scaleCR (opaque, so no alpha rounding).
TEST(GdiIcons, IconsAreThePictureScaledByTheCoreScaler) {
  Image pic(40, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      pic.set(x, y, Color{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(6 * y),
                          static_cast<std::uint8_t>((x * y) % 256), 255});
    }
  }
  for (int size : {16, 24, 32}) {
    SCOPED_TRACE(size);
    OwnedIcon icon(iconFromImage(pic, size));
    ASSERT_TRUE(icon);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon.get(), &ii));
    OwnedBitmap color(ii.hbmColor), mask(ii.hbmMask);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> got(static_cast<std::size_t>(4) * size * size);
    WindowDc screen(nullptr);
    ASSERT_EQ(GetDIBits(screen.get(), color.get(), 0, size, got.data(), &bi, DIB_RGB_COLORS),
              size);
    Image want = scaleCR(pic, size, size);
    EXPECT_EQ(got, want.pix);
  }
  EXPECT_EQ(iconFromImage(Image(), 16), nullptr);
}

}  // namespace
}  // namespace zentar::gdi
