/*
 * Paints the server rows and gives each its spoken line, then hands both to the generic row list.
 * Shapes go into an off-screen image that is blitted once, and the texts are drawn onto the canvas
 * after it, since the blit would cover them. Both passes must use the same clamped scroll and the
 * same skip test, or texts and shapes drift apart.
 */
#include "ui/servers.h"

#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {

namespace {

void paintServers(Canvas& c, const PaintCtx& ctx, const Shown& s, Image& img) {
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 10, true);
  const int W = r.w, H = r.h;
  const std::vector<rowT>& rows = s.servers;
  const int contentH = kServerPitch * static_cast<int>(rows.size());
  const int scroll = clampScroll(ctx.scroll, contentH, H);
  reshape(img, c.dev(W), c.dev(H));
  fillRect(img, 0, 0, img.width(), img.height(), unpack(colSurface));
  auto mouse = cursorIn(ctx, W, H);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const int t = kServerPitch * i - scroll;
    // Rows wholly outside the area are skipped, cut ones are kept: at scroll 50 row 0 spans -50 to
    // -8 and is dropped, row 1 starts at -8 and is drawn.
    if (t >= H || t + kServerPitch <= 0) continue;
    if (i == s.selServer) {
      fillRR(img, c.dev(8), c.dev(t + 3), c.dev(W - 8), c.dev(t + 39), c.dev(8),
             unpack(colSurfaceHi));
    } else if (mouse && t <= mouse->y && mouse->y < t + kServerPitch) {
      fillRR(img, c.dev(8), c.dev(t + 3), c.dev(W - 8), c.dev(t + 39), c.dev(8), unpack(colHover));
    }
    if (rows[static_cast<std::size_t>(i)].main) {
      fillRR(img, c.dev(14), c.dev(t + 9), c.dev(17), c.dev(t + 33), c.dev(2), unpack(colAccent));
    }
    // A 12 by 12 box with radius 6 comes out as a circle.
    fillRR(img, c.dev(30), c.dev(t + 15), c.dev(42), c.dev(t + 27), c.dev(6),
           unpack(rows[static_cast<std::size_t>(i)].dot));
  }
  drawScrollIndicator(c, img, H, contentH, scroll, W);
  blit(c, img);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const int t = kServerPitch * i - scroll;
    if (t >= H || t + kServerPitch <= 0) continue;
    const rowT& row = rows[static_cast<std::size_t>(i)];
    // The two lines' boxes are shorter than their fonts' lines, so the texts are not clipped
    // to them: descenders and underscores ("de_dust2") stay whole. The width is kept by the
    // ellipsis, and the row's band holds both lines whole.
    c.text(*f.fontName, ellipsize(c, *f.fontName, row.name, W - 170), colText,
                 {54, t + 7, W - 170, 18}, kDtLeft | kDtNoClip);
    c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, row.line2, W - 170), colMuted,
                 {56, t + 22, W - 170, 14}, kDtLeft | kDtNoClip);
    // The ping's box starts at W - 92, past the W - 114 where the ellipsised texts end at the
    // latest.
    c.text(*f.fontSmall, row.ping, colMuted, {W - 92, t + 12, 80, 14}, kDtRight);
  }
}

std::string serverLine(const rowT& r) {
  std::string line = r.name + " — " + r.line2;
  // An empty ping is left out, so the line never ends in a bare dash.
  if (!r.ping.empty()) line += " — " + r.ping;
  return line;
}

}  // namespace

std::unique_ptr<Component> makeServerList(const ComponentEnv& env) {
  return std::make_unique<RowList<rowT>>(
      RowListSpec<rowT>{part::servers, tk::Cursor::arrow, kServerPitch, &Shown::servers,
                        &Shown::selServer, serverLine, paintServers},
      env.list);
}

}  // namespace zentar
