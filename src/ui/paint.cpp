#include "ui/paint.h"

#include "ui/palette.h"

namespace zentar {

void drawScrollIndicator(Canvas& c, Image& img, int viewH, int contentH, int scroll, int viewW) {
  if (contentH <= viewH || viewH <= 8) return;
  scroll = clampScroll(scroll, contentH, viewH);
  const int top = 4, track = viewH - 8;
  int thumb = std::max(16, track * viewH / contentH);
  thumb = std::min(thumb, track);
  int at = top + (track - thumb) * scroll / (contentH - viewH);
  int x0 = c.dev(viewW - 6), x1 = c.dev(viewW - 3);
  fillRR(img, x0, c.dev(top), x1, c.dev(top + track), c.dev(2), unpack(colBorder));
  fillRR(img, x0, c.dev(at), x1, c.dev(at + thumb), c.dev(2), unpack(colMuted));
}

}  // namespace zentar
