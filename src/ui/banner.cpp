/*
 * Paints the launcher's banner: the picture fitted to the window's width, a fade into the
 * background colour, the title and a status line. scaleBanner() builds the picture part, and
 * paintBanner() keeps it in a BannerCache and rebuilds it when the device size changes. After the
 * first build the cache can run a release callback once; later sizes are then built from a source
 * obtained again through prepareBanner(). The component and bannerPaint() share this path.
 */
#include "ui/banner.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/timing.h"
#include "ui/component.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/picture.h"

namespace zentar {

// titleDrawn tells the caller whether the title made it into the image; if not, paintBanner()
// draws it with the ordinary text call.
Image scaleBanner(const Image* picture, int w, int h, double scale, bool& titleDrawn) {
  Image out(w, h);
  if (picture && !picture->empty() && w > 0) {
    // The height follows a 1000 by 240 shape: a width of 1500 gives 360. Integer division gives 0
    // for widths up to 4, hence the minimum of 1.
    int sh = w * 240 / 1000;
    if (sh <= 0) sh = 1;
    Image s = scaleCR(*picture, w, sh);
    for (int y = 0; y < std::min(sh, h); ++y) {
      std::copy(s.row(y), s.row(y) + 4 * w, out.row(y));
    }
  }
  // From here the bytes are in blue, green, red order, the order bgc uses for the fade.
  out = swapRB(out);
  // The fade covers 34 scaled rows, at most half the height. With h 240 and scale 1 it starts at
  // row 206 with t 0 and reaches 33/34 on the last row, nearly the plain background.
  const int f = std::min(h / 2, static_cast<int>(std::lround(34 * scale)));
  const Color bg = unpack(colBg);
  const std::uint8_t bgc[3] = {bg.b, bg.g, bg.r};
  for (int y = h - f; y < h; ++y) {
    float t = static_cast<float>(y - (h - f)) / static_cast<float>(f);
    std::uint8_t* p = out.row(y);
    for (int x = 0; x < w; ++x, p += 4) {
      for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<std::uint8_t>(static_cast<float>(p[k]) * (1 - t) +
                                         static_cast<float>(bgc[k]) * t);
      }
    }
  }
  const int baseX = static_cast<int>(std::lround(24 * scale));
  const int baseY = h - static_cast<int>(std::lround(42 * scale));
  if (scale == 1.0) {
    titleDrawn = drawFTText(out, kBannerTitle, baseX, baseY, 26, unpack(colAccent));
  } else {
    // Loaded on each build, since paintBanner() may have released the font after an earlier one.
    loadTitleFont();
    auto font = titleFont();
    titleDrawn =
        font &&
        drawTtText(out, *font, kBannerTitle, static_cast<float>(baseX), static_cast<float>(baseY),
                   static_cast<float>(26.0 * 96.0 / 72.0 * scale), unpack(colAccent));
  }
  return out;
}

namespace {

constexpr char kFsi[] = "\u2068", kPdi[] = "\u2069";

// Draws a one-line text whose pieces between U+2068 and U+2069 are direction isolates: each
// piece is a run of its own, laid left to right after the one before, so no piece's direction
// reaches into another. The marks themselves are not drawn (text drawing under some systems
// shows them as boxes). The piece that overflows the box ends with "…" and the rest is left out.
void drawIsolated(Canvas& c, const Font& font, const std::string& text, ColorRef color, Rect r) {
  std::vector<std::string> pieces;
  std::string cur;
  // Copying byte by byte is enough: each mark is three bytes in UTF-8, and such a sequence cannot
  // begin inside another character.
  for (std::size_t i = 0; i < text.size();) {
    const bool fsi = text.compare(i, 3, kFsi) == 0, pdi = text.compare(i, 3, kPdi) == 0;
    if (fsi || pdi) {
      if (!cur.empty()) pieces.push_back(std::move(cur));
      cur.clear();
      i += 3;
    } else {
      cur += text[i++];
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));
  int x = r.x;
  for (const std::string& piece : pieces) {
    // What is left of the box after the pieces already drawn; each piece is shortened to this
    // width, not to the full box.
    const int room = r.x + r.w - x;
    if (room <= 0) break;
    const std::string shown = ellipsize(c, font, piece, room);
    c.text(font, shown, color, {x, r.y, room, r.h}, kDtLeft);
    if (shown != piece) break;
    x += c.textWidth(font, shown);
  }
}

void paintBanner(Canvas& c, const PaintCtx& ctx, const Shown& s, const Image* picture,
                 BannerCache& cache) {
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 10, true);
  const int W = r.w, H = r.h;
  c.fillRect(r, colBg);
  if (picture) {
    const int w = c.dev(W), h = c.dev(H);
    // Made from device pixels, so a change of scale also rebuilds: 1000 by 240 gives 1000240.
    // Sizes with a key of 10000 or less are not built.
    const int key = w * 1000 + h;
    if (key > 10000 && key != cache.key) {
      // The source is fetched again only when a new size is needed after the release, and then
      // kept. If that fails, the banner is built without a picture and the next size change tries
      // again.
      if (cache.released && cache.source.empty()) {
        if (auto again = prepareBanner()) cache.source = std::move(*again);
      }
      const Image* from = cache.released ? &cache.source : picture;
      cache.img = scaleBanner(from->empty() ? nullptr : from, w, h, c.scale(), cache.titleDrawn);
      // This runs after the image is built, because the release may empty the picture it was built
      // from. The callback is taken out of the cache before the call, so it runs at most once per
      // cache.
      if (cache.release && !cache.released) {
        cache.released = true;
        releaseTitleFont();
        std::exchange(cache.release, nullptr)();
      }
      if (timing::on()) {
        timing::nameMemory(
            cache.img.pix.data(),
            "banner built for the window (" + std::to_string(w) + "x" + std::to_string(h) + ")");
      }
      cache.key = key;
      ++cache.rebuilds;
    }
    if (cache.key != 0) c.image(cache.img, 0, 0);
  }
  // Covers three cases: no picture, no image built yet, or a title that could not be drawn into
  // the image.
  if (!picture || cache.key == 0 || !cache.titleDrawn) {
    c.text(*f.fontTitle, kBannerTitle, colAccent, {24, H - 58, W - 48, 30}, kDtLeft);
  }
  drawIsolated(c, *f.fontSmall, s.bannerStatus, colMuted, {24, H - 28, W - 48, 20});
}

std::function<void()>& bannerRelease() {
  static std::function<void()> r;
  return r;
}

class Banner final : public Component {
 public:
  unsigned needs() const override { return part::servers; }
  explicit Banner(const Image* picture) : picture_(picture) { cache_.release = bannerRelease(); }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    // After the release the picture is empty by design, not for want of one.
    const bool has = picture_ && (cache_.released || !picture_->empty());
    paintBanner(c, ctx, s, has ? picture_ : nullptr, cache_);
  }
  std::string accessible(const Shown& s) const override {
    return std::string(kBannerTitle) + "\n" + s.bannerStatus;
  }

 private:
  const Image* picture_;
  BannerCache cache_;
};

}  // namespace

std::unique_ptr<Component> makeBanner(const ComponentEnv& env) {
  return std::make_unique<Banner>(env.banner);
}

// Has to be called before makeBanner(), because a Banner copies the callback when it is
// constructed.
void setBannerRelease(std::function<void()> release) { bannerRelease() = std::move(release); }

void bannerPaint(Canvas& c, const PaintCtx& ctx, const Shown& s, const Image* picture,
                 BannerCache& cache) {
  const bool has = picture && (cache.released || !picture->empty());
  paintBanner(c, ctx, s, has ? picture : nullptr, cache);
}

}  // namespace zentar
