#include "ui/banner.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/snapshot.h"
#include "config/config.h"
#include "monitor/refresh.h"
#include "ui/fonts.h"
#include "ui/headless_canvas.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "values/status.h"

namespace zentar {
namespace {

using testing::paintWith;
using testing::setCfg;

class Banner : public testing::PaintTest {};

TEST_F(Banner, StatusLineNamesTheMainServer) {
  struct Case {
    const char* what;
    const char* cfg;                     // nullptr: offline
    std::optional<ServerStatus> status;  // of 10.0.0.2
    const char* want;
  };
  const char* twoMain =
      R"({"servers":[{"name":"First","ip":"10.0.0.1"},{"name":"Public","ip":"10.0.0.2","main":true}]})";
  const Case cases[] = {
      {"offline", nullptr, ServerStatus{true, 1, 2, 3}, "серверы проекта"},
      {"no status yet", twoMain, std::nullopt, "серверы проекта"},
      {"online", twoMain, ServerStatus{true, 12, 32, 48},
       "\u2068Public\u2069 · 12/32 · 48 мс — ОНЛАЙН"},
      {"not answering", twoMain, ServerStatus{false, {}, {}, {}},
       "\u2068Public\u2069 — не отвечает"},
      // A right-to-left name, or one with an override of its own, is isolated: its direction
      // ends at its end, and the counts and the ping read left to right after it.
      {"right to left",
       R"({"servers":[{"name":"שרת ישראלי","ip":"10.0.0.2","main":true}]})",
       ServerStatus{true, 14, 24, 35}, "\u2068שרת ישראלי\u2069 · 14/24 · 35 мс — ОНЛАЙН"},
      {"an override inside the name",
       R"({"servers":[{"name":"A\u202eB","ip":"10.0.0.2","main":true}]})",
       ServerStatus{false, {}, {}, {}}, "\u2068A\u202eB\u2069 — не отвечает"},
      {"none marked: the first",
       R"({"servers":[{"name":"Public","ip":"10.0.0.2"},{"name":"B","ip":"x"}]})",
       ServerStatus{false, {}, {}, {}}, "\u2068Public\u2069 — не отвечает"},
      {"main without an address: the first",
       R"({"servers":[{"name":"Public","ip":"10.0.0.2"},{"name":"M","ip":"","main":true}]})",
       ServerStatus{true, 1, 2, 3}, "\u2068Public\u2069 · 1/2 · 3 мс — ОНЛАЙН"},
      {"servers not a list", R"({"servers":{"ip":"10.0.0.2"}})", ServerStatus{true, 1, 2, 3},
       "серверы проекта"},
  };
  for (const Case& c : cases) {
    std::map<std::string, ServerStatus> st;
    if (c.status) st["10.0.0.2"] = *c.status;
    if (c.cfg) {
      auto doc = parseJsonObject(c.cfg);
      ASSERT_TRUE(doc);
      EXPECT_EQ(bannerStatus(&*doc, st), c.want) << c.what;
    } else {
      EXPECT_EQ(bannerStatus(nullptr, st), c.want) << c.what;
    }
  }
}

Image solidPicture(Color rgba) {
  Image pic(1000, 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 1000; ++x) pic.set(x, y, rgba);
  }
  return pic;
}

TEST_F(Banner, PictureFadesIntoTheBackground) {
  // RGBA order: red 200, green 100, blue 50.
  Image pic = solidPicture(Color{200, 100, 50, 255});
  bool title = true;
  Image img = scaleBanner(&pic, 1000, 148, 1, title);
  ASSERT_EQ(img.width(), 1000);
  ASSERT_EQ(img.height(), 148);
  const Color bg = unpack(colBg);
  auto faded = [&](int y) {
    float t = static_cast<float>(y - 114) / 34.0f;
    auto mix = [&](int v, int b) {
      return static_cast<std::uint8_t>(static_cast<float>(v) * (1 - t) + static_cast<float>(b) * t);
    };
    return Color{mix(50, bg.b), mix(100, bg.g), mix(200, bg.r), 255};
  };
  // The right end lies clear of the title; rows 114..147 fade, the first of them unchanged.
  for (int y : {0, 60, 113, 114, 130, 147}) {
    Color want = y < 114 ? Color{50, 100, 200, 255} : faded(y);
    EXPECT_EQ(img.get(990, y), want) << y << ": " << testing::show(img.get(990, y));
  }
  // The picture is cut at the bottom, never squeezed: a 1000×500 banner keeps rows below 240
  // transparent black (then faded only in colour).
  Image tall = scaleBanner(&pic, 1000, 500, 1, title);
  EXPECT_EQ(tall.get(990, 239), (Color{50, 100, 200, 255}));
  EXPECT_EQ(tall.get(990, 300), (Color{0, 0, 0, 0}));
}

TEST_F(Banner, RebuildsOnlyWhenItsSizeChanges) {
  Image pic = solidPicture(Color{10, 20, 30, 255});
  BannerCache cache;
  auto paint = [&](int w, int h) {
    return paintWith([&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), &pic, cache); }, w,
                     h);
  };
  paint(1000, 148);
  paint(1000, 148);
  EXPECT_EQ(cache.rebuilds, 1);
  auto p = paint(1200, 148);
  paint(1200, 148);
  EXPECT_EQ(cache.rebuilds, 2);
  EXPECT_EQ(cache.key, 1200 * 1000 + 148);
  // Status line and (when no title font drew it) the fallback title, at their rectangles.
  auto t = p.texts();
  ASSERT_FALSE(t.empty());
  const CanvasCall& status = t.back();
  EXPECT_EQ(status.str, "серверы проекта");
  EXPECT_EQ(status.font, kFontSmall);
  EXPECT_EQ(status.color, colMuted);
  EXPECT_EQ(status.rect, (Rect{24, 120, 1152, 20}));
  EXPECT_EQ(status.flags, 0u);
  EXPECT_EQ(t.size(), cache.titleDrawn ? 1u : 2u);
  if (!cache.titleDrawn) {
    EXPECT_EQ(t[0].str, kBannerTitle);
    EXPECT_EQ(t[0].rect, (Rect{24, 90, 1152, 30}));
    EXPECT_EQ(t[0].font, kFontTitle);
  }
  // A tiny banner (key ≤ 10000) is never rebuilt.
  paint(5, 148);
  EXPECT_EQ(cache.rebuilds, 2);
}

// The launcher's banner lets go of the start-up picture and the title font once it is built,
// and paints the same pixels as one that keeps them: at 100 % and 150 %, and after a resize
// (built again from the embedded picture decoded anew) and back.
TEST_F(Banner, ReleasedPictureBuildsTheSamePixels) {
  const Result<Image> prepared = prepareBanner();
  ASSERT_TRUE(prepared) << prepared.error().text();
  const std::pair<int, int> sizes[] = {{1000, 148}, {1200, 148}, {760, 160}, {1000, 148}};
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    const Image kept = *prepared;
    Image handed = *prepared;
    BannerCache keeping, releasing;
    int releases = 0;
    releasing.release = [&] {
      ++releases;
      handed = Image();
    };
    bool first = true;
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      auto b = paintWith(
          [&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), &handed, releasing); }, w, h,
          scale);
      if (first) {
        // Nothing of the picture or the font file is held after the first build.
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(titleFont(), nullptr);
        EXPECT_TRUE(releasing.source.empty());
        first = false;
      }
      auto a =
          paintWith([&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), &kept, keeping); }, w,
                    h, scale);
      EXPECT_EQ(releases, 1);
      EXPECT_EQ(releasing.titleDrawn, keeping.titleDrawn);
      ASSERT_EQ(releasing.img.width(), keeping.img.width());
      ASSERT_EQ(releasing.img.height(), keeping.img.height());
      EXPECT_TRUE(releasing.img.pix == keeping.img.pix);
      const Image& pa = a.canvas.target();
      const Image& pb = b.canvas.target();
      ASSERT_EQ(pa.width(), pb.width());
      EXPECT_TRUE(pa.pix == pb.pix);
      EXPECT_EQ(a.texts().size(), b.texts().size());
    }
    EXPECT_EQ(releasing.rebuilds, 4);
  }
}

// No picture, or the empty one the launcher is left with when decoding the picture failed: the
// background, the title in the title font and the status line, nothing scaled.
TEST_F(Banner, WithoutPictureOnlyBackgroundAndTexts) {
  const Image empty;
  for (const Image* picture : {static_cast<const Image*>(nullptr), &empty}) {
    SCOPED_TRACE(picture ? "empty picture" : "no picture");
    BannerCache cache;
    auto p = paintWith([&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), picture, cache); },
                       1000, 148);
    EXPECT_EQ(p.at(500, 10), unpack(colBg));
    EXPECT_EQ(cache.rebuilds, 0);
    auto t = p.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].str, kBannerTitle);
    EXPECT_EQ(t[0].color, colAccent);
  }
}

// The status line of a main server with a long name ends with "…" inside its box; a short one
// is drawn whole.
TEST_F(Banner, LongStatusLineEndsWithAnEllipsis) {
  if (!headlessFace(kFontSmall)) GTEST_SKIP() << "no DejaVu font is installed";
  const std::string name(120, 'W');
  setCfg(R"({"servers":[{"name":")" + name + R"(","ip":"10.1.1.1:27015","main":true}]})");
  {
    std::lock_guard lock(mu);
    statuses["10.1.1.1:27015"] = ServerStatus{true, 12, 32, 48};
  }
  for (int w : {1000, 600}) {
    SCOPED_TRACE(w);
    BannerCache cache;
    auto p = paintWith([&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), nullptr, cache); },
                       w, 148);
    const CanvasCall t = p.texts().back();
    EXPECT_EQ(t.rect, (Rect{24, 120, w - 48, 20}));
    const std::string ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(t.str.size(), ellipsis.size());
    EXPECT_EQ(t.str.substr(t.str.size() - ellipsis.size()), ellipsis);
    // The name is the line's first run; the cut falls inside it and nothing follows.
    EXPECT_EQ(t.str.find_first_not_of('W'), t.str.size() - ellipsis.size());
    HeadlessCanvas measure(10, 10, 96);
    EXPECT_LE(measure.textWidth(*measure.createFont(kFontSmall), t.str), w - 48);
  }
  setCfg(R"({"servers":[{"name":"Public","ip":"10.1.1.1:27015","main":true}]})");
  BannerCache cache;
  auto p = paintWith([&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), nullptr, cache); },
                     1000, 148);
  // The isolated name and the rest are two runs side by side; the marks are not drawn.
  const auto texts = p.texts();
  ASSERT_GE(texts.size(), 2u);
  const CanvasCall& nameRun = texts[texts.size() - 2];
  const CanvasCall& rest = texts.back();
  EXPECT_EQ(nameRun.str, "Public");
  EXPECT_EQ(rest.str, " · 12/32 · 48 мс — ОНЛАЙН");
  HeadlessCanvas measure(10, 10, 96);
  const int nameW = measure.textWidth(*measure.createFont(kFontSmall), "Public");
  EXPECT_EQ(nameRun.rect, (Rect{24, 120, 1000 - 48, 20}));
  EXPECT_EQ(rest.rect, (Rect{24 + nameW, 120, 1000 - 48 - nameW, 20}));
  // A right-to-left name is a run of its own too, so its direction cannot take the counts.
  setCfg(R"({"servers":[{"name":"שרת ישראלי","ip":"10.1.1.1:27015","main":true}]})");
  BannerCache rtlCache;
  auto rtl = paintWith(
      [&](Canvas& c, const PaintCtx& ctx) { bannerPaint(c, ctx, takeShown(part::servers), nullptr, rtlCache); }, 1000, 148);
  const auto rtlTexts = rtl.texts();
  ASSERT_GE(rtlTexts.size(), 2u);
  EXPECT_EQ(rtlTexts[rtlTexts.size() - 2].str, "שרת ישראלי");
  EXPECT_EQ(rtlTexts.back().str, " · 12/32 · 48 мс — ОНЛАЙН");
}

TEST_F(Banner, EveryStatusRefreshRepaintsIt) {
  setCfg(R"({"servers":[{"name":"A","ip":"10.1.1.1:27015"}]})");
  refreshStatuses(cfg(),
                  [](const std::string&) -> Result<ServerInfo> { return Error::of("тишина"); });
  view.drain();
  EXPECT_EQ(view.changes(part::servers), 1) << "the banner shows the servers' part";
  std::lock_guard lock(mu);
  EXPECT_EQ(bannerStatus(cfg(), statuses), "\u2068A\u2069 — не отвечает");
}

}  // namespace
}  // namespace zentar
