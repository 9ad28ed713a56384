/*
 * Resets the shared state that painters read, and drives real widget components against a canvas
 * without a window. A test publishes a configuration, then paints or presses; both routes take a
 * fresh snapshot of the shared values and go to the same kept component, so a press meets the
 * component that painted. The resulting canvas is then probed by pixel and by recorded text call.
 */
#include "ui/paint_world.h"

#include <cmath>
#include <map>
#include <memory>
#include <cstdio>
#include <mutex>

#include "app/list_actions.h"
#include "app/snapshot.h"
#include "config/config.h"
#include "config/friends.h"
#include "monitor/refresh.h"
#include "ui/bars.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/servers.h"
#include "values/covers.h"
#include "values/selection.h"
#include "values/status.h"

namespace zentar::testing {

void PaintTest::SetUp() {
  SpineTest::SetUp();
  publishCfg(Json());
  selServer = 0;
  selMod = 0;
  {
    // The inner scope releases mu before coversMu is taken, so the two locks are not held together
    // here.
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
  // A parse failure returns from this function only: the calling test goes on with the
  // configuration published before.
  ASSERT_TRUE(doc) << doc.error().text();
  publishCfg(std::move(*doc));
}

namespace {

using Make = std::unique_ptr<Component> (*)(const ComponentEnv&);

// Components are keyed by their factory, one per thread. The node matters only on the first call
// for a factory; later values are ignored. A new thread starts with new components and no kept
// images.
Component& kept(Make make, const char* node) {
  thread_local std::map<Make, std::unique_ptr<Component>> made;
  std::unique_ptr<Component>& c = made[make];
  if (!c) c = make(ComponentEnv{nullptr, versionText(), listActions(node)});
  return *c;
}

void paintThrough(Make make, const char* node, Canvas& c, const PaintCtx& ctx) {
  kept(make, node).paint(c, ctx, takeShown());
}

void pressThrough(Make make, const char* node, int y, int scroll) {
  const Shown s = takeShown();
  Press p;
  p.y = y;
  p.scroll = scroll;
  // The press only points at the snapshot, so s must outlive the call to press.
  p.shown = &s;
  kept(make, node).press(p);
}

}  // namespace

void serversPaint(Canvas& c, const PaintCtx& ctx) {
  paintThrough(makeServerList, "serverList", c, ctx);
}
void skinsPaint(Canvas& c, const PaintCtx& ctx) { paintThrough(makeModList, "modList", c, ctx); }
void friendsPaint(Canvas& c, const PaintCtx& ctx) {
  paintThrough(makeFriendList, "friendList", c, ctx);
}
void bottomPaint(Canvas& c, const PaintCtx& ctx) { paintThrough(makeBottomBar, "", c, ctx); }
void progressPaint(Canvas& c, const PaintCtx& ctx) {
  paintThrough(makeProgressBar, "", c, ctx);
}

void serverClick(int y, int scroll) { pressThrough(makeServerList, "serverList", y, scroll); }
void modClick(int y, int scroll) { pressThrough(makeModList, "modList", y, scroll); }
void friendClick(int y, int scroll) { pressThrough(makeFriendList, "friendList", y, scroll); }

// Replaces the whole configuration, so servers set earlier are gone. Ids come from the position,
// which keeps packs with equal names distinct.
void setPacks(const std::vector<std::string>& names) {
  Json skins = Json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    skins.push_back({{"id", "p" + std::to_string(i)}, {"name", names[i]}});
  }
  publishCfg(Json{{"skins", skins}});
}

Error ShapesCanvas::drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                         unsigned flags) {
  texts_.push_back(CanvasCall::textCall(font, utf8, c, r, flags));
  return {};
}

Painted paintWith(const std::function<void(Canvas&, const PaintCtx&)>& painter, int w, int h,
                  double scale, std::optional<Point> cursor, int scroll) {
  // At scale 1.5 the DPI is 144, so a 180×46 widget gets a 270×69 pixel canvas, while the context
  // stays in units.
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
    // Probes are in device pixels and are not scaled.
    Color got = p.at(pr.x, pr.y);
    EXPECT_EQ(got, unpack(pr.want)) << what << " at (" << pr.x << ", " << pr.y << "): got "
                                    << show(got) << ", want " << show(unpack(pr.want));
  }
}

}  // namespace zentar::testing
