/*
 * Draws the launcher's window and its single widgets off screen with renderTarget, then checks
 * colours, sizes and refusals. RenderOptions choose the target, page, size and scale, while the
 * content comes from shared values set beforehand: configuration, profile, friends and server
 * statuses. The last test also builds a MainWindow on the headless toolkit and compares its paint
 * with the rendered picture, so both have to be made from the same shared values.
 */
#include "app/render.h"

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/window_tree.h"
#include "config/config.h"
#include "config/friends.h"
#include "monitor/refresh.h"
#include "platform/toolkit_headless.h"
#include "ui/mods.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {
namespace {

class Render : public testing::PaintTest {};

TEST_F(Render, TheWholeWindowLaidOut) {
  testing::setCfg(R"({"servers":[{"name":"Паблик","ip":"10.0.0.1:27015","main":true}],
                      "skins":[{"id":"a","name":"Пак"}]})");
  struct Case {
    double scale;
    int w, h;
  };
  // The window is 1000 by 680 units; the expected size is that times the scale, so 1.5 gives 1500
  // by 1020 pixels.
  for (auto [scale, w, h] : {Case{1, 1000, 680}, Case{1.5, 1500, 1020}}) {
    RenderOptions opt;
    opt.scale = scale;
    auto r = renderTarget(opt);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->img.width(), w);
    ASSERT_EQ(r->img.height(), h);
    // Points are written in units and turned into pixels here, which lets one list serve both
    // scales. The fraction is dropped: at 1.5 the point (100, 189) reads pixel (150, 283).
    auto at = [&](int x, int y) {
      int dx = static_cast<int>(x * scale), dy = static_cast<int>(y * scale);
      return r->img.get(dx, dy);
    };
    EXPECT_EQ(at(100, 189), unpack(colAccent)) << "the servers tab's underline";
    EXPECT_EQ(at(500, 650), unpack(colBorder)) << "the bottom bar's top line";
    EXPECT_EQ(at(500, 660), unpack(hexColor(0x0D0E11))) << "the bottom bar";
    EXPECT_EQ(at(16, 300), unpack(colBorder)) << "the frame around the server list";
    EXPECT_EQ(at(500, 225), unpack(colSurfaceHi)) << "the first server, selected";
    EXPECT_EQ(at(32, 230), unpack(colAccent)) << "its main-server bar";
    EXPECT_EQ(at(400, 590), unpack(colAccent)) << "the connect button's top";
    EXPECT_EQ(at(5, 600), unpack(colBg)) << "the page margin";
  }
  // The mods page with its first pack selected.
  RenderOptions mods;
  mods.page = 1;
  auto r = renderTarget(mods);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->img.get(300, 232 + 20), unpack(colSurfaceHi));
}

// With no size given, a target is drawn as large as it is in the window. The "button:" prefix
// picks one button by its name.
TEST_F(Render, OneWidgetAtItsWindowSize) {
  struct Case {
    const char* target;
    int w, h;
  };
  for (auto [target, w, h] :
       {Case{"banner", 1000, 148}, Case{"nav", 1000, 44}, Case{"servers", 966, 374},
        Case{"mods", 966, 218}, Case{"friends", 966, 357}, Case{"progress", 968, 12},
        Case{"bottom", 1000, 30}, Case{"button:connectBtn", 778, 46},
        Case{"button:registerBtn", 280, 42}}) {
    RenderOptions opt;
    opt.target = target;
    auto r = renderTarget(opt);
    ASSERT_TRUE(r) << target << ": " << r.error().text();
    EXPECT_EQ(r->img.width(), w) << target;
    EXPECT_EQ(r->img.height(), h) << target;
  }
  RenderOptions pressed;
  pressed.target = "button:refreshBtn";
  pressed.pressed = true;
  // An explicit size replaces the window's own, and the pixel checked below lies halfway across
  // these 180 units.
  pressed.w = 180;
  pressed.h = 46;
  auto r = renderTarget(pressed);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->img.get(90, 4), unpack(colSurface));  // above the caption
  // The last recorded drawing call has to be the caption, so that no fill is painted over it.
  ASSERT_EQ(r->calls.back().str, "ОБНОВИТЬ СТАТУСЫ");
  // Names are matched exactly: "servers" is a target, but "serverList" is refused both bare and as
  // a button, as is a prefix with no name after it.
  for (const char* bad : {"button:serverList", "window2", "button:", "serverList"}) {
    RenderOptions opt;
    opt.target = bad;
    EXPECT_FALSE(renderTarget(opt)) << bad;
  }
}

// Pictures past the limits are refused with a Russian error before anything is drawn (an
// 8000×8000 window at scale 8 would need 16 GB); those just within are made.
TEST_F(Render, OversizedPicturesAreRefused) {
  struct Case {
    const char* target;
    int w, h;
    double scale;
    bool ok;
  };
  // The two limits are tried apart. The banner of 16400 by 205 pixels has a small area and fails
  // on its side alone; the last window has both sides well under 16384 and fails on its area
  // alone.
  for (auto [target, w, h, scale, ok] : {
           Case{"window", 8000, 8000, 8, false},
           Case{"banner", 8000, 100, 2.05, false},  // 16400 wide
           Case{"progress", 8192, 12, 2, true},     // 16384 wide: the longest side
           Case{"progress", 8193, 12, 2, false},    // one unit more
           Case{"window", 4096, 4097, 2, false},    // 8192×8194: past 64 megapixels
       }) {
    SCOPED_TRACE(std::string(target) + " " + std::to_string(w) + "x" + std::to_string(h));
    RenderOptions opt;
    opt.target = target;
    opt.w = w;
    opt.h = h;
    opt.scale = scale;
    auto r = renderTarget(opt);
    EXPECT_EQ(r.ok(), ok);
    if (!r) {
      // The wording is checked too, so that a refusal for some other reason does not pass as one
      // for size.
      EXPECT_NE(r.error().text().find("слишком большая картинка"), std::string::npos)
          << r.error().text();
    }
  }
}

// The preview is the real window: every painted widget of the rendered picture is, pixel for
// pixel, what the window built on the headless toolkit paints for it, on every page and scale.
TEST_F(Render, ThePreviewIsTheRealWindowsPaint) {
  testing::setCfg(R"({"servers":[{"name":"Паблик","ip":"10.0.0.1:27015","main":true},
                                  {"name":"Дуэли","ip":"10.0.0.2:27015"}],
                      "skins":[{"id":"a","name":"Пак"},{"id":"b","name":"Второй"}]})");
  // One pack of two is installed, one server of two is online and the progress is partial, so that
  // the compared widgets have differing states to paint.
  state.Installed = std::vector<std::string>{"a"};
  friendPresence = {{"Вася", "Паблик", true, true}, {"Петя", "", false, true}};
  {
    // These values are written under mu, and the block releases it before any rendering starts.
    std::lock_guard lock(mu);
    statuses["10.0.0.1:27015"] = ServerStatus{true, 7, 32, 12};
    statuses["10.0.0.2:27015"] = ServerStatus{false, {}, {}, {}};
    statusText = "Готово";
    progress = 0.3;
  }
  for (double scale : {1.0, 1.5}) {
    for (int page = 0; page < 5; ++page) {
      SCOPED_TRACE("page " + std::to_string(page) + " at " + std::to_string(scale));
      RenderOptions opt;
      opt.page = page;
      opt.scale = scale;
      auto r = renderTarget(opt);
      ASSERT_TRUE(r) << r.error().text();
      // 96 dots per inch is scale 1, so 1.5 gives 144.
      const int dpi = static_cast<int>(96 * scale);
      // The current view is remembered and put back once the window is built, so that later passes
      // do not reach a view of this window, which is gone when the pass ends.
      View* was = zentar::view();
      tk::HeadlessToolkit tk(dpi);
      MainWindowHooks hooks;
      hooks.keepHooks = true;
      // Prepared once for all ten passes. The hooks hold only a pointer to it, so it has to
      // outlive each window; if preparing failed they get null.
      static const Result<Image> banner = prepareBanner();
      hooks.banner = banner ? &*banner : nullptr;
      MainWindow win(tk, std::move(hooks));
      ASSERT_FALSE(win.create().failed());
      win.setPage(page);
      setView(was);
      int compared = 0;
      for (const std::string& name : widgetNames()) {
        const tk::WidgetSpec* s = tk.spec(widgetId(name));
        if (!s || s->kind != tk::Kind::painted) continue;
        // A widget's rectangle is relative to its parent. Climbing the parents adds their origins
        // to reach window coordinates, and one hidden ancestor is enough to make the widget
        // hidden. The widget's own origin is already in the sum, hence the check against s.
        bool shown = true;
        Rect at = tk.rect(s->id);
        for (const tk::WidgetSpec* p = s; p; p = p->parent ? tk.spec(p->parent) : nullptr) {
          shown = shown && tk.visible(p->id);
          if (p != s) {
            at.x += tk.rect(p->id).x;
            at.y += tk.rect(p->id).y;
          }
        }
        if (!shown || at.w <= 0) continue;
        // The canvas has the widget's size in pixels: a height of 148 units at 144 dpi gives 148 *
        // 144 / 96 = 222.
        HeadlessCanvas c(mulDiv(at.w, dpi, 96), mulDiv(at.h, dpi, 96), dpi);
        ASSERT_FALSE(tk.paint(s->id, c).failed()) << name;
        const int x0 = mulDiv(at.x, dpi, 96), y0 = mulDiv(at.y, dpi, 96);
        int differ = 0;
        for (int y = 0; y < c.target().height(); ++y) {
          for (int x = 0; x < c.target().width(); ++x) {
            Color want = c.target().get(x, y);
            if (want.a != 255) continue;  // a transparent corner shows what lies under it
            // Differences are counted and reported once per widget, not once per pixel.
            differ += !(r->img.get(x0 + x, y0 + y) == want);
          }
        }
        EXPECT_EQ(differ, 0) << name;
        ++compared;
      }
      // Without this, a page whose widgets were all skipped as hidden or empty would pass with
      // nothing compared.
      EXPECT_GE(compared, page < 3 ? 5 : 3) << "the page's painted widgets were compared";
    }
  }
}

}  // namespace
}  // namespace zentar
