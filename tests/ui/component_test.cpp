// The painted widgets as components: each reads only the snapshot it is given, and what a
// screen reader hears of it names every text it drew.
#include "ui/component.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "core/unicode.h"
#include "ui/banner.h"
#include "ui/bars.h"
#include "ui/button.h"
#include "ui/friends_list.h"
#include "ui/headless_canvas.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "ui/servers.h"

namespace zentar {
namespace {

rowT server(const char* name, const char* ip, ServerKind kind) {
  rowT r;
  r.name = name;
  r.ip = ip;
  r.kind = kind;
  r.line2 = ip;
  if (kind == ServerKind::online) {
    r.line2 += " · 12/32 игроков";
    r.ping = "15 мс";
  } else if (kind == ServerKind::offline) {
    r.line2 += " · не отвечает";
  }
  return r;
}

class Components : public testing::PaintTest {};

// A row per widget and snapshot: the widget painted from the snapshot alone (the shared values
// are empty), every text it drew found in its accessible name, and the name's own lines.
TEST_F(Components, AccessibleTextNamesWhatThePainterDrew) {
  Shown full;
  full.page = 2;
  full.servers = {server("Паблик & Ко", "10.0.0.1:27015", ServerKind::online),
                  server("Дуэли", "10.0.0.2:27015", ServerKind::offline),
                  server("Новый", "10.0.0.3:27015", ServerKind::unknown)};
  full.selServer = 1;
  full.packs = {{"a", "Мега пак", true, nullptr}, {"b", "Второй", false, nullptr}};
  full.selMod = 0;
  full.friends = {{"Вася", "Паблик & Ко", true, true}, {"Петя", "", false, true}};
  full.selFriend = 1;
  full.bannerStatus = "Паблик & Ко · 12/32 · 15 мс — ОНЛАЙН";
  full.status = "Скачиваю пак… 42%";
  full.progress = 0.42;
  const Shown empty;
  struct Case {
    const char* widget;
    std::unique_ptr<Component> (*make)(const ComponentEnv&);
    const Shown* shown;
    int w, h;
    std::vector<std::string> lines;  // the accessible name, line by line
  };
  const Case cases[] = {
      {"servers", makeServerList,
       &full,
       966,
       374,
       {"Паблик & Ко — 10.0.0.1:27015 · 12/32 игроков — 15 мс",
        "> Дуэли — 10.0.0.2:27015 · не отвечает", "Новый — 10.0.0.3:27015"}},
      {"servers", makeServerList, &empty, 966, 374, {""}},
      {"mods", makeModList, &full, 966, 218, {"> Мега пак  [установлен]", "Второй"}},
      {"friends", makeFriendList, &full, 966, 357, {"✓ Вася — Паблик & Ко", ">   Петя — не в сети"}},
      {"nav", makeNav, &full, 1000, 44, {"СЕРВЕРЫ", "СКИНЫ", "[ДРУЗЬЯ]", "НОВОСТИ", "НАСТРОЙКИ"}},
      {"bottom", makeBottomBar, &full, 1000, 30, {"Скачиваю пак… 42%", versionText()}},
      {"bottom", makeBottomBar, &empty, 1000, 30, {"", versionText()}},
      {"progress", makeProgressBar, &full, 968, 12, {"42 %"}},
      {"progress", makeProgressBar, &empty, 968, 12, {"0 %"}},
      {"banner", makeBanner, &full, 1000, 148, {"ЗЕНТАР · CS 1.6", full.bannerStatus}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.widget) + (c.shown == &empty ? " (empty)" : ""));
    std::unique_ptr<Component> comp = c.make(ComponentEnv{nullptr, versionText(), {}});
    ASSERT_TRUE(comp);
    std::string want;
    for (std::size_t i = 0; i < c.lines.size(); ++i) want += (i ? "\n" : "") + c.lines[i];
    const std::string said = comp->accessible(*c.shown);
    EXPECT_EQ(said, want);
    HeadlessCanvas canvas(c.w, c.h, 96);
    PaintCtx ctx;
    ctx.w = c.w;
    ctx.h = c.h;
    ctx.update = {0, 0, c.w, c.h};
    comp->paint(canvas, ctx, *c.shown);
    for (const CanvasCall& call : canvas.calls()) {
      if (call.kind != CanvasCall::Kind::text || call.str.empty()) continue;
      // The lists' empty-state hints are not content; everything else must be heard.
      if (c.shown == &empty && call.color == colMuted && c.make != makeBottomBar) {
        continue;
      }
      EXPECT_NE(toLowerUtf8(said).find(toLowerUtf8(call.str)), std::string::npos)
          << "drawn but not heard: " << call.str;
    }
  }
  // A button is heard by its caption.
  obtn b;
  b.text = "ОБНОВИТЬ СТАТУСЫ";
  EXPECT_EQ(makeButton(b, false)->accessible(full), "ОБНОВИТЬ СТАТУСЫ");
}

// Rows carry their kind: a server's dot follows its kind, a pack's badge its installed flag, a
// friend's dot its online flag; no text is searched when painting.
TEST_F(Components, RowKindsAreDataNotText) {
  Shown s;
  s.packs = {{"c", "Где установлен прицел", false, nullptr}, {"d", "Обычный", true, nullptr}};
  s.selMod = -1;
  HeadlessCanvas canvas(600, 120, 96);
  PaintCtx ctx;
  ctx.w = 600;
  ctx.h = 120;
  ctx.update = {0, 0, 600, 120};
  makeModList({})->paint(canvas, ctx, s);
  EXPECT_EQ(canvas.target().get(485, 28), unpack(colSurface)) << "no badge without the flag";
  EXPECT_EQ(canvas.target().get(485, 84), unpack(hexColor(0x40361C))) << "the flag's badge";
  int badges = 0;
  for (const CanvasCall& call : canvas.calls()) badges += call.str == "УСТАНОВЛЕН";
  EXPECT_EQ(badges, 1);
}

}  // namespace
}  // namespace zentar
