// What every painter gets besides the shared values: its widget's size, the toolkit's update
// rectangle, where the cursor is and how far a list is scrolled. The scale is the canvas's.
// Painters ignore what a canvas call returns: a call that fails leaves its part unpainted until
// the next paint, and nothing else depends on it.
#pragma once

#include <algorithm>
#include <optional>

#include "platform/canvas.h"
#include "ui/raster.h"

namespace zentar {

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PaintCtx {
  int w = 0, h = 0;  // the widget's bounds in units; 0×0 when the widget does not exist yet
  Rect update;       // the toolkit's update rectangle, units
  // The cursor in units relative to the widget; absent when it is elsewhere. Hover follows it,
  // so the window repaints on movement and the painter never asks where the mouse is.
  std::optional<Point> cursor;
  int scroll = 0;  // lists: how many units the rows are moved up
};

// The cursor when it lies inside a w×h widget (0 ≤ x < w, 0 ≤ y < h), as cursorIn answers.
inline std::optional<Point> cursorIn(const PaintCtx& ctx, int w, int h) {
  if (!ctx.cursor) return std::nullopt;
  const Point& p = *ctx.cursor;
  if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return std::nullopt;
  return p;
}

// The area a painter draws: the widget's bounds when it is wider (and, with `needH`, higher)
// than `least`, otherwise the update rectangle.
inline Rect paintArea(const PaintCtx& ctx, int least, bool needH) {
  if (ctx.w > least && (!needH || ctx.h > least)) return {0, 0, ctx.w, ctx.h};
  return ctx.update;
}

// A list's scroll offset kept within its rows: 0 when everything fits.
inline int clampScroll(int scroll, int contentH, int viewH) {
  return std::clamp(scroll, 0, std::max(0, contentH - viewH));
}

// A list of rows of one pitch being painted: its area (units), its scroll offset kept within its
// rows, and the cursor when it is inside.
struct ListPaint {
  Rect r;
  int pitch = 0;
  int contentH = 0;
  int scroll = 0;
  std::optional<Point> mouse;
  // Row i's top in units, relative to the list.
  int top(int i) const { return pitch * i - scroll; }
  // Every row with a part inside the list is drawn, a row cut by its top or bottom edge clipped
  // there, so a scrolled list has no blank band and a press always lands on a row it shows.
  bool visible(int i) const {
    const int d = top(i);
    return d < r.h && d + pitch > 0;
  }
};

// Opens a list of n cards of `pitch` units, as the mods and friends lists open: `img` (the
// painter's, kept between paints) becomes the area's device size filled with colSurface. A list
// with no cards is finished here, the empty surface with `emptyText` centred in colMuted and
// `font`, and the answer is empty.
std::optional<ListPaint> openCardList(Canvas& c, const PaintCtx& ctx, Image& img, int n, int pitch,
                                      const Font& font, const char* emptyText);

// The thin indicator at a list's right edge, drawn only when its rows overflow it: a colBorder
// track and a colMuted thumb whose length and place show the visible part. Device pixels.
void drawScrollIndicator(Canvas& c, Image& img, int viewH, int contentH, int scroll, int viewW);

}  // namespace zentar
