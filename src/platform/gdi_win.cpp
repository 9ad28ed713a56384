// Implements the GDI helpers of gdi_win.h: the one font cache of the Win32 platform files (the
// GDI canvas and the toolkit's native controls realise their fonts here, once per DPI, and a
// DPI's fonts go when the last window showing them leaves that DPI), icons from pictures and the
// executable's icon.
#include "platform/gdi_win.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "core/image_scale.h"
#include "platform/utf16_win.h"

namespace zentar::gdi {

namespace {

using FontKey = std::tuple<int, std::string, int, bool>;  // DPI, face, points, bold

struct FontCache {
  std::mutex mu;
  std::map<FontKey, OwnedFont> fonts;
  std::map<int, int> holders;  // DPI → windows holding its fonts
};

// Lives until the process ends, and deletes what it still holds then.
FontCache& cache() {
  static FontCache c;
  return c;
}

}  // namespace

HFONT cachedFont(const FontSpec& spec, int dpi) {
  FontCache& c = cache();
  std::lock_guard lock(c.mu);
  OwnedFont& f = c.fonts[FontKey{dpi, spec.family, spec.points, spec.bold}];
  if (!f) {
    f.reset(CreateFontW(-mulDiv(spec.points, dpi, 72), 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL,
                        FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        widen(spec.family).c_str()));
  }
  return f.get();
}

void holdFonts(int dpi) {
  FontCache& c = cache();
  std::lock_guard lock(c.mu);
  ++c.holders[dpi];
}

void releaseFonts(int dpi) {
  FontCache& c = cache();
  std::lock_guard lock(c.mu);
  auto h = c.holders.find(dpi);
  if (h == c.holders.end() || --h->second > 0) return;
  c.holders.erase(h);
  // The keys of one DPI lie together, in front of the next DPI's.
  auto first = c.fonts.lower_bound(FontKey{dpi, std::string(), INT_MIN, false});
  auto last = c.fonts.lower_bound(FontKey{dpi + 1, std::string(), INT_MIN, false});
  c.fonts.erase(first, last);
}

HICON iconFromImage(const Image& img, int size) {
  if (img.empty() || size <= 0) return nullptr;
  Image s = scaleCR(img, size, size);
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof(bi);
  bi.bV5Width = size;
  bi.bV5Height = -size;
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  OwnedBitmap color(CreateDIBSection(WindowDc(nullptr).get(), reinterpret_cast<BITMAPINFO*>(&bi),
                                     DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) return nullptr;
  for (int y = 0; y < size; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * 4 * size,
                s.row(s.y0 + y), static_cast<std::size_t>(4) * size);
  }
  // The icon gets copies of both bitmaps; ours go when this returns.
  OwnedBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = color.get();
  ii.hbmMask = mask.get();
  return mask ? CreateIconIndirect(&ii) : nullptr;
}

HICON exeIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR));
}

}  // namespace zentar::gdi
