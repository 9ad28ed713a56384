/*
 * Paints the list of packs and wraps it as a RowList component. A paint passes over the visible
 * rows twice: bands, thumbnails and badge shapes go into one off-screen image, which is put on the
 * canvas, and the text is then written on top of it. Thumbnails whose size differs from the card's
 * box in device pixels come from a per-thread store of stretched copies.
 */
#include "ui/mods.h"

#include <map>

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/picture.h"

namespace zentar {

namespace {

// Thumbnails are made once at 76×42; a card at another scale shows one stretched to its size,
// kept between paints for as long as the cover's thumbnail and the card's size stay the same.
const Image& stretchedThumb(const std::string& id, const Image& thumb, int w, int h) {
  struct Stretched {
    Image from, to;
  };
  thread_local std::map<std::string, Stretched> kept;
  Stretched& s = kept[id];
  // The sizes are compared first, so pixels are compared only when both match; that last test
  // catches a new cover under an id already kept.
  if (s.to.width() != w || s.to.height() != h || s.from.pix != thumb.pix) {
    s.from = thumb;
    s.to = scaleCR(thumb, w, h);
  }
  return s.to;
}

}  // namespace

namespace {

void paintPacks(Canvas& c, const PaintCtx& ctx, const Shown& s, Image& img) {
  const UiFonts& f = ensureFonts(c);
  const int n = static_cast<int>(s.packs.size());
  auto list = openCardList(c, ctx, img, n, kModPitch, *f.fontName,
                           "Список паков пуст (нет связи с сервером?)");
  // With no packs, openCardList has already painted the empty surface and its message.
  if (!list) return;
  const int W = list->r.w, H = list->r.h;
  for (int i = 0; i < n; ++i) {
    if (!list->visible(i)) continue;
    const int d = list->top(i);
    const PackRow& row = s.packs[static_cast<std::size_t>(i)];
    if (i == s.selMod) {
      fillRR(img, c.dev(8), c.dev(d + 4), c.dev(W - 8), c.dev(d + 52), c.dev(8),
             unpack(colSurfaceHi));
    } else if (list->mouse && d <= list->mouse->y && list->mouse->y < d + kModPitch) {
      fillRR(img, c.dev(8), c.dev(d + 4), c.dev(W - 8), c.dev(d + 52), c.dev(8), unpack(colHover));
    }
    if (row.cover) {
      // Width and height are differences of scaled edges, so the picture covers exactly the box
      // the placeholder would fill. At scale 1 that is 92 − 16 = 76 by 49 − 7 = 42, and no
      // stretching is needed.
      const int x = c.dev(16), y = c.dev(d + 7);
      const int tw = c.dev(92) - x, th = c.dev(d + 49) - y;
      if (tw == row.cover->width() && th == row.cover->height()) {
        blendOver(img, *row.cover, x, y);
      } else {
        blendOver(img, stretchedThumb(row.id, *row.cover, tw, th), x, y);
      }
    } else {
      fillRR(img, c.dev(16), c.dev(d + 7), c.dev(92), c.dev(d + 49), c.dev(8),
             unpack(colSurfaceHi));
    }
    if (row.installed) {
      fillRR(img, c.dev(W - 118), c.dev(d + 19), c.dev(W - 16), c.dev(d + 37), c.dev(9),
             unpack(hexColor(0x40361C)));
    }
  }
  drawScrollIndicator(c, img, H, list->contentH, list->scroll, W);
  c.image(img, list->r.x, list->r.y);
  for (int i = 0; i < n; ++i) {
    if (!list->visible(i)) continue;
    const int d = list->top(i);
    const PackRow& row = s.packs[static_cast<std::size_t>(i)];
    // The name may run to 104 + W − 230 = W − 126, which stops 8 units short of the badge at W −
    // 118.
    c.text(*f.fontName, ellipsize(c, *f.fontName, row.name, W - 230), colText,
                 {104, d + 8, W - 230, 20}, kDtVCenter | kDtSingleLine);
    if (row.installed) {
      const Rect box{W - 114, d + 19, 94, 18};
      c.text(*fitFont(c, f.fontTab, "УСТАНОВЛЕН", box.w), "УСТАНОВЛЕН", colAccent, box,
                   kDtCenter | kDtVCenter | kDtSingleLine);
    }
  }
}

std::string packLine(const PackRow& r) { return r.installed ? r.name + kInstalledMark : r.name; }

}  // namespace

std::unique_ptr<Component> makeModList(const ComponentEnv& env) {
  return std::make_unique<RowList<PackRow>>(
      RowListSpec<PackRow>{part::packs | part::covers, tk::Cursor::hand, kModPitch, &Shown::packs,
                           &Shown::selMod, packLine, paintPacks},
      env.list);
}

}  // namespace zentar
