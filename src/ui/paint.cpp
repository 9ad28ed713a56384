/*
 * Opens a card list by preparing its image and scroll geometry, and draws the scroll indicator
 * into such an image before the caller puts it on the canvas.
 */
#include "ui/paint.h"

#include "ui/palette.h"

namespace zentar {

std::optional<ListPaint> openCardList(Canvas& c, const PaintCtx& ctx, Image& img, int n, int pitch,
                                      const Font& font, const char* emptyText) {
  ListPaint list;
  list.r = paintArea(ctx, 10, false);
  reshape(img, c.dev(list.r.w), c.dev(list.r.h));
  // reshape keeps old pixels, so the whole image is filled again on each paint.
  fillRect(img, 0, 0, img.width(), img.height(), unpack(colSurface));
  if (n <= 0) {
    c.image(img, list.r.x, list.r.y);
    c.text(font, emptyText, colMuted, list.r, kDtCenter | kDtVCenter);
    return std::nullopt;
  }
  list.pitch = pitch;
  list.contentH = pitch * n;
  list.scroll = clampScroll(ctx.scroll, list.contentH, list.r.h);
  list.mouse = cursorIn(ctx, list.r.w, list.r.h);
  return list;
}

void drawScrollIndicator(Canvas& c, Image& img, int viewH, int contentH, int scroll, int viewW) {
  if (contentH <= viewH || viewH <= 8) return;
  scroll = clampScroll(scroll, contentH, viewH);
  const int top = 4, track = viewH - 8;
  // For a view of 208 and content of 400, the track is 200 and the thumb 200 × 208 / 400 = 104. At
  // the largest scroll, 192, it starts at 4 + 96 = 100 and ends at 204, the track's end.
  int thumb = std::max(16, track * viewH / contentH);
  thumb = std::min(thumb, track);
  int at = top + (track - thumb) * scroll / (contentH - viewH);
  int x0 = c.dev(viewW - 6), x1 = c.dev(viewW - 3);
  fillRR(img, x0, c.dev(top), x1, c.dev(top + track), c.dev(2), unpack(colBorder));
  fillRR(img, x0, c.dev(at), x1, c.dev(at + thumb), c.dev(2), unpack(colMuted));
}

}  // namespace zentar
