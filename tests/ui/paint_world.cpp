#include "ui/paint_world.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/values/selection.h"
#include "app/values/status.h"
#include "config/config.h"
#include "config/friends.h"
#include "monitor/refresh.h"
#include "ui/covers.h"
#include "ui/mods.h"

namespace zentar::testing {

void PaintTest::SetUp() {
  SpineTest::SetUp();
  publishCfg(Json());
  selServer = 0;
  selMod = 0;
  modRows.clear();
  {
    std::lock_guard lock(mu);
    statuses.clear();
  }
  std::lock_guard lock(coversMu);
  covers.clear();
}

void PaintTest::TearDown() {
  publishCfg(Json());
  SpineTest::TearDown();
}

void setCfg(const std::string& json) {
  auto doc = parseJsonObject(json);
  ASSERT_TRUE(doc) << doc.error().text();
  publishCfg(std::move(*doc));
}

Error ShapesCanvas::text(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                         unsigned flags) {
  texts_.push_back(CanvasCall::textCall(font, utf8, c, r, flags));
  return {};
}

Painted paintWith(const std::function<void(Canvas&, const PaintCtx&)>& painter, int w, int h,
                  double scale, std::optional<Point> cursor, int scroll) {
  const int dpi = static_cast<int>(std::lround(96 * scale));
  Painted p{ShapesCanvas(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96), dpi)};
  PaintCtx ctx;
  ctx.w = w;
  ctx.h = h;
  ctx.update = {0, 0, w, h};
  ctx.cursor = cursor;
  ctx.scroll = scroll;
  painter(p.canvas, ctx);
  return p;
}

std::string show(Color c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X a%d", c.r, c.g, c.b, c.a);
  return buf;
}

void expectProbes(const Painted& p, std::initializer_list<Probe> probes, const std::string& what) {
  for (const Probe& pr : probes) {
    Color got = p.at(pr.x, pr.y);
    EXPECT_EQ(got, unpack(pr.want)) << what << " at (" << pr.x << ", " << pr.y << "): got "
                                    << show(got) << ", want " << show(unpack(pr.want));
  }
}

}  // namespace zentar::testing
