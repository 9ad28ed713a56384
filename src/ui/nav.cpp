/*
 * Draws the tab bar and turns clicks and keys into page changes. The bar holds no page of its own:
 * painting takes the page from the snapshot, while input compares the wanted tab with the current
 * page and calls setPage only when they differ. Painting, hit testing and clicks each divide the
 * width by kPages, so a change to the tab layout has to be made in all three.
 */
#include "ui/nav.h"

#include <algorithm>

#include "ui/component.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {

namespace {

void paintNav(Canvas& c, const PaintCtx& ctx, int page, Image& img) {
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 10, false);
  const int W = r.w, H = r.h;
  reshape(img, c.dev(W), c.dev(H));
  fillRect(img, 0, 0, img.width(), img.height(), unpack(colBg));
  const int T = W / kPages;
  auto mouse = cursorIn(ctx, W, H);
  // The underline is 56 units wide, so it is left out when a tab has 60 or less to hold it.
  if (page >= 0 && page < kPages && T > 60) {
    int cx = page * T + T / 2;
    fillRR(img, c.dev(cx - 28), c.dev(H - 4), c.dev(cx + 28), c.dev(H - 1), c.dev(2),
           unpack(colAccent));
  }
  // The image must go down before the labels and the border, which are drawn straight on the
  // canvas and would be covered by it.
  blit(c, img);
  for (int i = 0; i < kPages; ++i) {
    ColorRef col = i == page                                              ? colAccent
                   : mouse && i * T <= mouse->x && mouse->x < (i + 1) * T ? colText
                                                                          : colMuted;
    c.text(*f.fontTab, tabLabels[static_cast<std::size_t>(i)], col, {i * T, 0, T, H},
                 kDtCenter | kDtVCenter | kDtSingleLine);
  }
  c.line(0, H - 1, W, H - 1, colBorder);
}

class NavBar final : public Component {
 public:
  unsigned needs() const override { return part::page; }
  tk::Cursor cursor() const override { return tk::Cursor::hand; }
  bool focusable() const override { return true; }
  // The arrows, Home and End choose the tab.
  bool key(const tk::Event& e, const Press& p) override {
    if (e.ctrl) return false;
    int k = p.page;
    if (e.key == tk::Key::left) k = std::max(0, p.page - 1);
    else if (e.key == tk::Key::right) k = std::min(kPages - 1, p.page + 1);
    else if (e.key == tk::Key::home) k = 0;
    else if (e.key == tk::Key::end) k = kPages - 1;
    else return false;
    // At either end the clamped tab equals the current page, so nothing is switched, but the key
    // still counts as handled.
    if (k != p.page && p.setPage) p.setPage(k);
    return true;
  }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    paintNav(c, ctx, s.page, img_);
  }
  // Needs ctx.cursor to be set. Units left over by the division belong to no tab: with five tabs
  // and a width of 1003, x = 1001 gives 1001 / 200 = 5, hence -1, whereas navTab clamps it to tab
  // 4.
  int hit(const PaintCtx& ctx, const Shown&) const override {
    const int t = ctx.w / kPages;
    return t > 0 && ctx.cursor->x / t < kPages ? ctx.cursor->x / t : -1;
  }
  std::string accessible(const Shown& s) const override {
    std::string out;
    for (int i = 0; i < kPages; ++i) {
      if (i) out += '\n';
      std::string label = tabLabels[static_cast<std::size_t>(i)];
      out += i == s.page ? "[" + label + "]" : label;
    }
    return out;
  }
  void press(const Press& p) override { navClick(p.x, p.w, p.page, p.setPage); }

 private:
  Image img_;  // kept between paints
};

}  // namespace

std::unique_ptr<Component> makeNav(const ComponentEnv&) { return std::make_unique<NavBar>(); }

void navPaint(Canvas& c, const PaintCtx& ctx, int page) {
  thread_local Image img;
  paintNav(c, ctx, page, img);
}

int navTab(int x, int w) {
  int T = w / kPages;
  int k = T > 0 ? x / T : 0;
  return std::clamp(k, 0, kPages - 1);
}

void navClick(int x, int w, int page, const std::function<void(int)>& setPage) {
  int k = navTab(x, w);
  if (k != page && setPage) setPage(k);
}

}  // namespace zentar
