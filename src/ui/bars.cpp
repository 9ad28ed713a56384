#include "ui/bars.h"

#include <algorithm>
#include <cmath>

#include "ui/component.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {

namespace {
constexpr int kStatusGap = 16;  // units between the status text's end and the version text
}  // namespace

namespace {

void paintBottom(Canvas& c, const PaintCtx& ctx, const Shown& s, const std::string& version) {
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 10, false);
  const int W = r.w, H = r.h;
  c.fillRect(r, hexColor(0x0D0E11));
  c.line(0, 0, W, 0, colBorder);
  // The version text sits right-aligned in its box; the status text keeps a gap before where it
  // begins and ends there with "…", so a long status never runs into it.
  const int versionLeft = W - 16 - std::min(c.textWidth(*f.fontSmall, version), 228);
  const int statusW = std::min(W - 260, versionLeft - kStatusGap - 16);
  c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, s.status, statusW), colMuted,
               {16, 0, W - 260, H}, kDtVCenter | kDtSingleLine);
  c.text(*f.fontSmall, version, hexColor(0x5A5F68), {W - 244, 0, 228, H},
               kDtRight | kDtVCenter | kDtSingleLine);
}

void paintProgress(Canvas& c, const PaintCtx& ctx, const Shown& s, Image& img) {
  Rect r = paintArea(ctx, 5, false);
  const int w = c.dev(r.w), h = c.dev(r.h);
  reshape(img, w, h);
  fillRect(img, 0, 0, w, h, Color{});  // the pill's corners stay transparent
  fillRR(img, 0, 0, w, h, c.dev(6), unpack(colBorder));
  if (s.progress > 0) {
    int fill = static_cast<int>(static_cast<double>(w) * s.progress);
    if (fill < h) fill = h;
    gradRR(img, 0, 0, fill, h, c.dev(6), unpack(colAccent), unpack(hexColor(0xFF8A00)));
  }
  blit(c, img);
}

class BottomBar final : public Component {
 public:
  explicit BottomBar(std::string version) : version_(std::move(version)) {}
  unsigned needs() const override { return part::status; }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    paintBottom(c, ctx, s, version_);
  }
  std::string accessible(const Shown& s) const override { return s.status + "\n" + version_; }

 private:
  std::string version_;
};

class ProgressBar final : public Component {
 public:
  unsigned needs() const override { return part::progress; }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    paintProgress(c, ctx, s, img_);
  }
  std::string accessible(const Shown& s) const override {
    double p = s.progress;
    if (std::isnan(p)) p = 0;
    return std::to_string(std::lround(std::clamp(p, 0.0, 1.0) * 100)) + " %";
  }

 private:
  Image img_;  // kept between paints
};

}  // namespace

std::unique_ptr<Component> makeBottomBar(const ComponentEnv& env) {
  return std::make_unique<BottomBar>(env.versionLine);
}
std::unique_ptr<Component> makeProgressBar(const ComponentEnv&) {
  return std::make_unique<ProgressBar>();
}

}  // namespace zentar
