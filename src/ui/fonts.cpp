#include "ui/fonts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "core/unicode.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "platform/timing.h"

namespace zentar {

namespace {

std::mutex fontsMu;  // the painters run on one thread; tests and tools may not

struct TitleState {
  bool tried = false;
  std::shared_ptr<const TrueType> font;
  const void* bytesAt = nullptr;  // the font file's bytes, named for the memory report
};

std::atomic<const void*> lastFontBytes{
    nullptr};  // where loadFirstFont's font keeps its file's bytes
TitleState& title() {
  static TitleState t;
  return t;
}

}  // namespace

const UiFonts& ensureFonts(Canvas& c) {
  static std::map<int, UiFonts> byDpi;  // lives for the whole run, as the fonts do
  std::lock_guard lock(fontsMu);
  UiFonts& f = byDpi[c.dpi()];
  if (!f.fontTitle) f.fontTitle = c.createFont(kFontTitle);
  if (!f.fontName) f.fontName = c.createFont(kFontName);
  if (!f.fontSmall) f.fontSmall = c.createFont(kFontSmall);
  if (!f.fontTab) f.fontTab = c.createFont(kFontTab);
  if (!f.fontButton) f.fontButton = c.createFont(kFontButton);
  return f;
}

FontRef fitFont(Canvas& c, const FontRef& font, const std::string& text, int maxW) {
  if (!font || c.textWidth(*font, text) <= maxW) return font;
  // Keyed by DPI and description, as ensureFonts keeps its fonts.
  static std::map<std::tuple<int, std::string, int, bool>, FontRef> smaller;
  FontSpec spec = font->spec();
  FontRef best = font;
  while (spec.points > kFitMinPoints) {
    --spec.points;
    {
      std::lock_guard lock(fontsMu);
      FontRef& f = smaller[{c.dpi(), spec.family, spec.points, spec.bold}];
      if (!f) f = c.createFont(spec);
      best = f;
    }
    if (c.textWidth(*best, text) <= maxW) break;
  }
  return best;
}

std::string ellipsize(Canvas& c, const Font& font, const std::string& text, int maxW) {
  if (maxW <= 0 || c.textWidth(font, text) <= maxW) return text;
  static const std::string kEllipsis = "\xE2\x80\xA6";  // U+2026
  // Where each character ends: the places the text may be cut.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size();) {
    i += std::max<std::size_t>(1, decodeRune(text, i).len);
    ends.push_back(std::min(i, text.size()));
  }
  auto cut = [&](std::size_t n) {
    std::string s = text.substr(0, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s + kEllipsis;
  };
  // The longest beginning that fits with its "…": widths grow with the length, so the first
  // length that does not fit is found by halving.
  std::size_t lo = 0, hi = ends.size();  // ends[0..lo) fit; from hi on they do not
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (c.textWidth(font, cut(ends[mid])) <= maxW) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo == 0 ? kEllipsis : cut(ends[lo - 1]);
}

const std::vector<std::string>& titleFontPaths() {
  // The system's fonts folder as Windows reports it (it need not be C:\Windows\Fonts).
  static const std::string fonts = fontsDir().value_or("C:\\Windows\\Fonts");
  static const std::vector<std::string> paths = {
      fonts + "\\arialbd.ttf",
      fonts + "\\segoeuib.ttf",
      fonts + "\\calibrib.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
  };
  return paths;
}

std::shared_ptr<const TrueType> loadFirstFont(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    auto bytes = readFile(p);
    if (!bytes) continue;
    const char* at = bytes->data();  // the font keeps this buffer (moved, not copied)
    const std::size_t size = bytes->size();
    if (auto f = TrueType::parse(std::move(*bytes))) {
      timing::nameMemory(at, "title font file (" + std::to_string(size / 1024) + " KiB)");
      lastFontBytes = at;
      return f;
    }
  }
  return nullptr;
}

void loadTitleFont() {
  std::lock_guard lock(fontsMu);
  TitleState& t = title();
  if (t.tried) return;
  t.tried = true;
  t.font = loadFirstFont(titleFontPaths());
  t.bytesAt = t.font ? lastFontBytes.load() : nullptr;
}

void releaseTitleFont() {
  std::lock_guard lock(fontsMu);
  timing::nameMemory(title().bytesAt, {});
  title() = {};
}

std::shared_ptr<const TrueType> titleFont() {
  std::lock_guard lock(fontsMu);
  return title().font;
}

bool drawTtText(Image& dst, const TrueType& font, const std::string& text, float x, float y,
                float ppem, Color c) {
  if (dst.empty()) return true;
  // The path lives in dst's coordinates shifted to its first pixel; the area is dst's. The
  // rasteriser's cells span all of dst (0.6 MB for the banner at 100 %) and the title is drawn
  // once per banner build, so they are not kept between calls.
  Raster z;
  z.reset(dst.width(), dst.height());
  font.addText(z, text, x - static_cast<float>(dst.x0), y - static_cast<float>(dst.y0), ppem);
  z.draw(dst, dst.x0, dst.y0, c);
  return true;
}

bool drawFTText(Image& dst, const std::string& text, int x, int y, int size, Color c) {
  loadTitleFont();
  auto f = titleFont();
  if (!f) return false;
  return drawTtText(dst, *f, text, static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(size) * 96.0f / 72.0f, c);
}

}  // namespace zentar
