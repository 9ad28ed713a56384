// Painters at scale 1 are checked pixel by pixel where the layout is exact, and their texts
// through the canvas calls; a few cases at scale 1.5 check that everything scales together.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/list_actions.h"
#include "app/snapshot.h"
#include "config/friends.h"
#include "core/unicode.h"
#include "core/version.h"
#include "monitor/refresh.h"
#include "support/shown_rows.h"
#include "ui/bars.h"
#include "ui/button.h"
#include "ui/covers.h"
#include "ui/fonts.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "ui/servers.h"
#include "values/covers.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {
namespace {

using namespace testing;  // the paint world: the widgets painted and pressed as the window does

class Painters : public testing::PaintTest {};

constexpr unsigned kCentred = kDtCenter | kDtVCenter | kDtSingleLine;  // 37

// The colour gradV gives row y of an image h rows high.
ColorRef gradRow(ColorRef top, ColorRef bottom, int y, int h) {
  float t = static_cast<float>(y) / static_cast<float>(h - 1);
  auto mix = [&](int shift) {
    float a = static_cast<float>((top >> shift) & 0xFF),
          b = static_cast<float>((bottom >> shift) & 0xFF);
    return static_cast<ColorRef>(static_cast<int>(a + (b - a) * t)) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}

void expectText(const CanvasCall& call, const std::string& str, const FontSpec& font,
                ColorRef color, Rect rect, unsigned flags) {
  EXPECT_EQ(call.str, str);
  EXPECT_EQ(call.font, font) << str;
  EXPECT_EQ(call.color, color) << str;
  EXPECT_EQ(call.rect, rect) << str << " at " << call.rect.x << "," << call.rect.y << " "
                             << call.rect.w << "x" << call.rect.h;
  EXPECT_EQ(call.flags, flags) << str;
}

TEST_F(Painters, ButtonLooks) {
  struct Case {
    const char* what;
    bool primary, pressed, disabled;
    std::optional<Point> cursor;
    ColorRef top, bottom, text;
  };
  const ColorRef border = colBorder;
  const Case cases[] = {
      {"primary", true, false, false, {}, colAccent, hexColor(0xFF8A00), colText},
      {"primary hover", true, false, false, Point{90, 20}, colAccent, hexColor(0xFF9E14), colText},
      {"primary pressed", true, true, false, Point{90, 20}, colAccent, hexColor(0xE07400), colText},
      {"primary disabled and pressed",
       true,
       true,
       true,
       {},
       hexColor(0x6E5A32),
       hexColor(0x60502E),
       hexColor(0xC4C0B8)},
      {"secondary", false, false, false, {}, colSurfaceHi, colSurfaceHi, colText},
      {"secondary hover", false, false, false, Point{0, 0}, hexColor(0x2A2E36), hexColor(0x2A2E36),
       colText},
      {"secondary pressed and hovered", false, true, false, Point{179, 45}, colSurface, colSurface,
       colText},
      {"secondary disabled",
       false,
       false,
       true,
       {},
       colSurfaceHi,
       colSurfaceHi,
       hexColor(0x787E88)},
      // The cursor on the right edge is outside.
      {"secondary, cursor at x = W", false, false, false, Point{180, 20}, colSurfaceHi,
       colSurfaceHi, colText},
  };
  for (const Case& c : cases) {
    obtn b;
    b.text = "ОБНОВИТЬ СТАТУСЫ";
    b.primary = c.primary;
    b.pressed = c.pressed;
    b.disabled = c.disabled;
    Painted p = paintWith([&](Canvas& cv, const PaintCtx& ctx) { paintButton(cv, b, ctx); }, 180,
                          46, 1, c.cursor);
    if (c.primary) {
      expectProbes(p,
                   {{0, 0, colBg},
                    {179, 45, colBg},
                    {90, 0, c.top},
                    {90, 45, c.bottom},
                    {0, 23, gradRow(c.top, c.bottom, 23, 46)}},
                   c.what);
    } else {
      expectProbes(p,
                   {{0, 0, colBg},
                    {90, 0, border},
                    {90, 45, border},
                    {0, 23, border},
                    {179, 23, border},
                    {90, 1, c.top},
                    {1, 23, c.top},
                    {178, 23, c.top}},
                   c.what);
    }
    auto texts = p.texts();
    ASSERT_EQ(texts.size(), 1u) << c.what;
    expectText(texts[0], "ОБНОВИТЬ СТАТУСЫ", kFontButton, c.text, {0, 0, 180, 46}, kCentred);
  }
}

TEST_F(Painters, ButtonPressAndRelease) {
  int clicks = 0, repaints = 0;
  obtn b;
  b.cv = [&] { ++repaints; };
  b.onClick = [&] { ++clicks; };
  struct Step {
    const char* what;
    bool disabled;
    bool down;
    int upX, upY;
    int wantClicks;
  };
  const Step steps[] = {
      {"release inside", false, true, 10, 10, 1},
      {"release on the right edge", false, true, 180, 46, 2},
      {"release past the right edge", false, true, 181, 10, 2},
      {"release left of the button", false, true, -1, 10, 2},
      {"release without a press", false, false, 10, 10, 2},
  };
  for (const Step& s : steps) {
    b.disabled = s.disabled;
    if (s.down) buttonDown(b);
    EXPECT_EQ(b.pressed, s.down) << s.what;
    buttonUp(b, s.upX, s.upY, 180, 46);
    EXPECT_FALSE(b.pressed) << s.what;
    EXPECT_EQ(clicks, s.wantClicks) << s.what;
  }
  // A disabled button ignores the press (no repaint) and a release clears a press made before.
  repaints = 0;
  buttonDown(b);
  b.disabled = true;
  buttonUp(b, 10, 10, 180, 46);
  EXPECT_FALSE(b.pressed);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(repaints, 2);
  buttonDown(b);
  EXPECT_FALSE(b.pressed);
  EXPECT_EQ(repaints, 2);
  // Without a handler the look changes and nothing else happens.
  obtn plain;
  buttonDown(plain);
  EXPECT_TRUE(plain.pressed);
  buttonUp(plain, 1, 1, 10, 10);
  EXPECT_FALSE(plain.pressed);
}

TEST_F(Painters, ButtonAtOneAndAHalf) {
  obtn b;
  b.text = "ДОБАВИТЬ";
  Painted p =
      paintWith([&](Canvas& cv, const PaintCtx& ctx) { paintButton(cv, b, ctx); }, 120, 36, 1.5);
  ASSERT_EQ(p.canvas.target().width(), 180);
  ASSERT_EQ(p.canvas.target().height(), 54);
  // The border stays one device pixel; the corners are a radius of 15 device pixels.
  expectProbes(p,
               {{0, 0, colBg},
                {2, 2, colBg},
                {90, 0, colBorder},
                {90, 1, colSurfaceHi},
                {179, 27, colBorder},
                {178, 27, colSurfaceHi},
                {90, 53, colBorder}},
               "secondary at 1.5");
  expectText(p.texts()[0], "ДОБАВИТЬ", kFontButton, colText, {0, 0, 120, 36}, kCentred);
  EXPECT_EQ(p.texts()[0].fontHeight, -24);  // 12 pt at 144 DPI
}

// The size a caption in base should be drawn at in a box maxW units wide: base's own when it
// fits, else the largest smaller one that does, else 8 points, as measured by the canvas.
int fittingPoints(Canvas& c, const FontSpec& base, const std::string& text, int maxW) {
  for (int pt = base.points; pt > 8; --pt) {
    if (c.textWidth(*c.createFont({base.family, pt, base.bold}), text) <= maxW) return pt;
  }
  return 8;
}

// Captions wider than their fixed boxes are drawn smaller, down to 8 points, instead of being
// cut at both ends; those that fit keep their font and their call.
TEST_F(Painters, CaptionsShrinkToFitTheirBoxes) {
  // Whether the caption at its own size is wider than its box, with the headless canvas's face
  // for Arial (DejaVu Sans Condensed, as wide as Arial give or take a few units).
  enum Shrinks { no, yes };
  struct Case {
    const char* text;  // a button's caption; null: the installed badge
    int width;         // the button's width in units
    double scale;
    Shrinks shrinks;
    int points;  // the size expected; 0: the largest that fits
  };
  const Case cases[] = {
      {"ДОБАВИТЬ", 120, 1, no, 12},
      {"ДОБАВИТЬ", 120, 1.5, no, 12},
      {"ОБНОВИТЬ КЛИЕНТ", 170, 1, no, 12},
      {"ОБНОВИТЬ СТАТУСЫ", 180, 1, no, 12},
      {"ОБНОВИТЬ ЛАУНЧЕР", 170, 1, yes, 0},
      {"ОБНОВИТЬ ЛАУНЧЕР", 170, 1.5, yes, 0},
      {"ОБНОВИТЬ ЛАУНЧЕР", 145, 1, yes, 0},
      {"ОБНОВИТЬ ЛАУНЧЕР", 145, 1.5, yes, 0},
      // Too long even at 8 points: drawn at 8 and clipped.
      {"ОБНОВИТЬ ЛАУНЧЕР", 40, 1, yes, 8},
      {nullptr, 94, 1, yes, 0},
      {nullptr, 94, 1.5, yes, 0},
  };
  for (const Case& c : cases) {
    const std::string text = c.text ? c.text : "УСТАНОВЛЕН";
    SCOPED_TRACE(text + " in " + std::to_string(c.width) + " at " + std::to_string(c.scale));
    const FontSpec base = c.text ? kFontButton : kFontTab;
    std::optional<Painted> p;
    CanvasCall call;
    if (c.text) {
      obtn b;
      b.text = c.text;
      p = paintWith([&](Canvas& cv, const PaintCtx& ctx) { paintButton(cv, b, ctx); }, c.width, 36,
                    c.scale);
      ASSERT_EQ(p->texts().size(), 1u);
      call = p->texts()[0];
      EXPECT_EQ(call.rect, (Rect{0, 0, c.width, 36}));
    } else {
      setCfg(R"({"skins":[{"id":"a","name":"Мега пак"}]})");
      state.Installed = std::vector<std::string>{"a"};
          p = paintWith(skinsPaint, 600, 240, c.scale);
      ASSERT_EQ(p->texts().size(), 2u);
      call = p->texts()[1];
      EXPECT_EQ(call.rect, (Rect{486, 19, c.width, 18}));
    }
    EXPECT_EQ(call.str, text);
    EXPECT_EQ(call.flags, kCentred);
    Canvas& cv = p->canvas;
    const int want = c.points ? c.points : fittingPoints(cv, base, text, c.width);
    EXPECT_EQ(call.font, (FontSpec{base.family, want, base.bold}));
    EXPECT_EQ(call.fontHeight, -mulDiv(want, cv.dpi(), 72));
    const int atBase = cv.textWidth(*cv.createFont(base), text);
    const int drawn = cv.textWidth(*cv.createFont(call.font), text);
    if (c.shrinks == no) {
      EXPECT_LE(atBase, c.width);
    } else {
      EXPECT_GT(atBase, c.width);
      EXPECT_LT(want, base.points);
    }
    if (want > 8) {
      EXPECT_LE(drawn, c.width) << "drawn " << drawn << ", at its own size " << atBase;
    }
  }
}

TEST_F(Painters, NavigationBar) {
  Painted p = paintWith([](Canvas& c, const PaintCtx& ctx) { navPaint(c, ctx, 2); }, 1000, 44, 1,
                        Point{650, 10});
  // The underline covers x 472..527 and y 40..42; the bottom line is y 43.
  expectProbes(p,
               {{500, 41, colAccent},
                {474, 41, colAccent},
                {525, 41, colAccent},
                {471, 41, colBg},
                {528, 41, colBg},
                {500, 39, colBg},
                {500, 43, colBorder},
                {0, 43, colBorder},
                {999, 43, colBorder},
                {100, 20, colBg}},
               "nav 1000, page 2");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 5u);
  const ColorRef want[] = {colMuted, colMuted, colAccent, colText, colMuted};
  for (int i = 0; i < 5; ++i) {
    expectText(t[static_cast<std::size_t>(i)], tabLabels[static_cast<std::size_t>(i)], kFontTab,
               want[i], {i * 200, 0, 200, 44}, kCentred);
  }
  Painted narrow = paintWith([](Canvas& c, const PaintCtx& ctx) { navPaint(c, ctx, 2); }, 300, 44);
  expectProbes(narrow, {{150, 41, colBg}, {150, 43, colBorder}}, "nav 300: no underline");
  EXPECT_EQ(narrow.texts().size(), 5u);
  Painted scaled =
      paintWith([](Canvas& c, const PaintCtx& ctx) { navPaint(c, ctx, 2); }, 1000, 44, 1.5);
  // 472..528 × 1.5 = 708..792; rows 60..64 (40×1.5 .. 43×1.5).
  expectProbes(scaled,
               {{750, 62, colAccent}, {706, 62, colBg}, {794, 62, colBg}, {750, 64 + 1, colBorder}},
               "nav at 1.5");
}

TEST_F(Painters, NavigationClicks) {
  struct Case {
    int x, w, page, want;
  };
  for (auto [x, w, page, want] :
       {Case{999, 1000, 0, 4}, Case{1001, 1003, 0, 4}, Case{0, 1000, 2, 0}, Case{199, 1000, 0, -1},
        Case{200, 1000, 0, 1}, Case{5, 3, 1, 0}}) {
    int got = -1;
    navClick(x, w, page, [&](int k) { got = k; });
    EXPECT_EQ(got, want) << x << " in " << w;
  }
}

TEST_F(Painters, ServerList) {
  setCfg(R"({"servers":[{"name":"Public","ip":"10.0.0.1:27015"},
                        {"name":"Main","ip":"10.0.0.2:27015","main":true},
                        {"name":"New","ip":"10.0.0.3:27015"}]})");
  {
    std::lock_guard lock(mu);
    statuses["10.0.0.1:27015"] = ServerStatus{true, 12, 32, 48};
    statuses["10.0.0.2:27015"] = ServerStatus{false, {}, {}, {}};
  }
  Painted p = paintWith(serversPaint, 600, 300, 1, Point{300, 100});
  expectProbes(p,
               {{15, 63, colAccent},
                {14, 53, colAccent},
                {16, 72, colAccent},  // bar x 14..16
                {13, 63, colSurface},
                {17, 63, colSurface},
                {15, 49, colSurface},
                {15, 76, colSurface},
                {36, 21, colOnline},
                {36, 63, colOffline},
                {36, 105, colMuted},  // dots
                {33, 63, colOffline},
                {39, 63, colOffline},
                {29, 63, colSurface},
                {42, 63, colSurface},
                {300, 20, colSurfaceHi},
                {300, 1, colSurface},
                {7, 20, colSurface},     // selection band
                {300, 100, colHover},    // hover on row 2
                {596, 10, colSurface}},  // no indicator
               "three servers");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 9u);
  expectText(t[0], "Public", kFontName, colText, {54, 7, 430, 18}, kDtLeft | kDtNoClip);
  expectText(t[1], "10.0.0.1:27015 · 12/32 игроков", kFontSmall, colMuted, {56, 22, 430, 14},
             kDtLeft | kDtNoClip);
  expectText(t[2], "48 мс", kFontSmall, colMuted, {508, 12, 80, 14}, kDtRight);
  expectText(t[4], "10.0.0.2:27015 · не отвечает", kFontSmall, colMuted, {56, 64, 430, 14},
             kDtLeft | kDtNoClip);
  EXPECT_EQ(t[5].str, "");
  EXPECT_EQ(t[7].str, "10.0.0.3:27015");
  EXPECT_EQ(t[8].str, "");
}

TEST_F(Painters, ServerListScrollsWhenItOverflows) {
  std::string servers;
  for (int i = 0; i < 15; ++i) {
    servers += std::string(i ? "," : "") + R"({"name":"S)" + std::to_string(i) + R"(","ip":"h:)" +
               std::to_string(27000 + i) + R"("})";
  }
  setCfg(R"({"servers":[)" + servers + "]}");
  Painted top = paintWith(serversPaint, 600, 520);
  // 15 rows of 42 = 630 > 520: the indicator shows, a muted thumb at the top of a border track.
  expectProbes(top, {{595, 10, colMuted}, {595, 510, colBorder}, {36, 21, colMuted}}, "at the top");
  Painted end = paintWith(serversPaint, 600, 520, 1, std::nullopt, 10000);  // clamped to 110
  expectProbes(end, {{595, 10, colBorder}, {595, 510, colMuted}}, "scrolled to the end");
  // The last row (14) now ends at the list's bottom: its dot is at y 588 - 110 + 15 = 493.
  expectProbes(end, {{36, 14 * 42 - 110 + 21, colMuted}}, "last row");
  selServer = 0;
  serverClick(10, 110);
  EXPECT_EQ(selServer, 2);
  serverClick(519, 110);
  EXPECT_EQ(selServer, 14);
}

TEST_F(Painters, ServerClicks) {
  setCfg(R"({"servers":[{"ip":"a"},{"ip":"b"}]})");
  struct Case {
    int y, want;
  };
  for (auto [y, want] :
       {Case{41, 0}, Case{42, 1}, Case{83, 1}, Case{84, 1}, Case{-1, 1}, Case{0, 0}}) {
    serverClick(y);
    EXPECT_EQ(selServer, want) << y;
  }
  EXPECT_EQ(view.changes(part::servers), 4);
}

TEST_F(Painters, ProgressBar) {
  struct Case {
    double progress;
    std::initializer_list<Probe> probes;
  };
  const ColorRef from = colAccent, to = hexColor(0xFF8A00);
  const Case cases[] = {
      {0, {{6, 6, colBorder}, {400, 6, colBorder}, {794, 6, colBorder}}},
      // trunc(8.0) is below the height: a 12-wide circle at the left end.
      {0.01,
       {{6, 6, gradRow(from, to, 6, 12)},
        {5, 1, gradRow(from, to, 1, 12)},
        {12, 6, colBorder},
        {14, 6, colBorder}}},
      {0.5,
       {{200, 0, from},
        {200, 11, to},
        {393, 6, gradRow(from, to, 6, 12)},
        {400, 6, colBorder},
        {401, 6, colBorder}}},
      {1, {{794, 6, gradRow(from, to, 6, 12)}, {6, 6, gradRow(from, to, 6, 12)}}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(mu);
      progress = c.progress;
    }
    Painted p = paintWith(progressPaint, 800, 12);
    expectProbes(p, c.probes, "progress " + std::to_string(c.progress));
    EXPECT_EQ(p.at(0, 0).a, 0) << "the track's corners stay transparent";
    EXPECT_TRUE(p.texts().empty());
  }
  {
    std::lock_guard lock(mu);
    progress = 0.5;
  }
  Painted scaled = paintWith(progressPaint, 800, 12, 1.5);  // 1200 × 18, fill 600
  expectProbes(scaled, {{300, 0, from}, {300, 17, to}, {601, 9, colBorder}}, "progress 0.5 at 1.5");
}

TEST_F(Painters, BottomBar) {
  setStatus("Запускаю CS 1.6 → 127.0.0.1:27015");
  Painted p = paintWith(bottomPaint, 1000, 30);
  expectProbes(p,
               {{500, 0, colBorder}, {500, 1, hexColor(0x0D0E11)}, {999, 29, hexColor(0x0D0E11)}},
               "bottom");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 2u);
  expectText(t[0], "Запускаю CS 1.6 → 127.0.0.1:27015", kFontSmall, colMuted, {16, 0, 740, 30},
             kDtVCenter | kDtSingleLine);
  expectText(t[1], versionText(), kFontSmall, hexColor(0x5A5F68), {756, 0, 228, 30},
             kDtRight | kDtVCenter | kDtSingleLine);
  EXPECT_EQ(versionText().rfind(std::string("ЗЕНТАР v") + kVersion + " · ", 0), 0u) << versionText();
}

// A status too long for the bar ends with "…" a gap before the version text, whatever the bar's
// width; its ink never reaches the version text's.
TEST_F(Painters, LongStatusEndsBeforeTheVersionText) {
  if (!headlessFace(kFontSmall)) GTEST_SKIP() << "no DejaVu font is installed";
  const std::string status =
      "Ошибка пака: не удалось записать файл cstrike/models/player/gign/gign.mdl — нет места на "
      "диске C:, освободите место и попробуйте ещё раз";
  for (int w : {1000, 700, 400}) {
    SCOPED_TRACE(w);
    setStatus(status);
    Painted p = paintWith(bottomPaint, w, 30);
    auto t = p.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].rect, (Rect{16, 0, w - 260, 30}));
    const std::string ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(t[0].str.size(), ellipsis.size());
    EXPECT_EQ(t[0].str.substr(t[0].str.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(status.compare(0, t[0].str.size() - ellipsis.size(), t[0].str, 0,
                             t[0].str.size() - ellipsis.size()),
              0);
    // Drawn for real: the status's ink ends at least 16 units before the version's begins.
    auto paintBar = [&](const std::string& text) {
      setStatus(text);
      auto c = std::make_unique<HeadlessCanvas>(w, 30, 96);
      PaintCtx ctx;
      ctx.w = w;
      ctx.h = 30;
      bottomPaint(*c, ctx);
      return c;
    };
    auto inked = [](const HeadlessCanvas& c, int x, int y) {
      return c.target().get(x, y) != unpack(hexColor(0x0D0E11));
    };
    auto bare = paintBar("");
    int versionStart = w;
    for (int y = 2; y < 30; ++y) {
      for (int x = 0; x < w; ++x) {
        if (inked(*bare, x, y)) versionStart = std::min(versionStart, x);
      }
    }
    ASSERT_LT(versionStart, w - 100);
    auto full = paintBar(status);
    int last = -1;
    for (int y = 2; y < 30; ++y) {
      for (int x = 0; x < versionStart; ++x) {
        if (inked(*full, x, y)) last = std::max(last, x);
      }
    }
    EXPECT_GT(last, 16) << "the status shows";
    EXPECT_LE(last, versionStart - 16);
  }
}

TEST_F(Painters, ModsList) {
  setCfg(R"({"skins":[{"id":"a","name":"Мега пак","desc":"Первый"},{"id":"b","name":"Второй"},
                      {"id":"c","name":"Где установлен прицел"},{"id":"d","name":"Четвёртый"},
                      {"id":"e","name":"Пятый","desc":"Последний"}]})");
  state.Installed = std::vector<std::string>{"a"};
  const std::vector<std::string> lines = packLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Мега пак  [установлен]");
  EXPECT_EQ(lines[2], "Где установлен прицел");
  {
    // Row 1 has a cover: red, so its rounded corner shows colSurface and its middle is red.
    Image pic(100, 50);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) pic.set(x, y, Color{0xE0, 0x10, 0x20, 255});  // RGBA order: red
    }
    std::lock_guard lock(coversMu);
    covers["b"] = swapRB(roundedThumb(pic));
  }
  Painted p = paintWith(skinsPaint, 600, 240, 1, Point{300, 150});
  expectProbes(p,
               {{300, 20, colSurfaceHi},       // row 0 selected
                {300, 2, colSurface},          // above its band
                {50, 28, colSurfaceHi},        // row 0: placeholder (on the band)
                {16, 63, colSurface},          // row 1: the thumbnail's corner
                {54, 84, hexColor(0xE01020)},  // row 1: the cover's middle
                {300, 150, colHover},
                {50, 140, colSurfaceHi},         // row 2 hovered, its placeholder
                {540, 28, hexColor(0x40361C)},  // badge of row 0 (installed)
                {540, 140, colHover},           // row 2: the word in its name is no badge
                {540, 196, colSurface},         // row 3: no badge
                {50, 235, colSurfaceHi}},        // row 4, cut by the bottom edge: its placeholder
               "mods");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 6u);
  expectText(t[0], "Мега пак", kFontName, colText, {104, 8, 370, 20}, kDtVCenter | kDtSingleLine);
  // The badge's caption is drawn a point smaller than the tabs' font, to fit its box.
  expectText(t[1], "УСТАНОВЛЕН", FontSpec{"Arial", 10, true}, colAccent, {486, 19, 94, 18},
             kCentred);
  EXPECT_EQ(t[2].str, "Второй");
  EXPECT_EQ(t[3].str, "Где установлен прицел");
  EXPECT_EQ(t[4].str, "Четвёртый");
  expectText(t[5], "Пятый", kFontName, colText, {104, 232, 370, 20}, kDtVCenter | kDtSingleLine);
  // A press in the strip below the last whole row selects the row drawn there.
  struct Case {
    int y, want;
    const char* desc;
  };
  for (auto [y, want, desc] : {Case{55, 0, "Первый"}, Case{56, 1, ""}, Case{230, 4, "Последний"},
                               Case{280, 4, "Последний"}, Case{-3, 4, "Последний"}}) {
    modClick(y);
    EXPECT_EQ(selMod, want) << y;
    EXPECT_EQ(view.text(Editor::packDesc), desc) << y;
  }
}

// At 1.5 a cover's thumbnail is stretched to the card and kept; a new cover for the same pack
// shows at the next paint.
TEST_F(Painters, ModsCoverAtOneAndAHalf) {
  setCfg(R"({"skins":[{"id":"a","name":"Первый"},{"id":"b","name":"Второй"}]})");
  auto cover = [](Color rgba) {
    Image pic(100, 50);
    fillRect(pic, 0, 0, 100, 50, rgba);
    std::lock_guard lock(coversMu);
    covers["b"] = swapRB(roundedThumb(pic));
  };
  cover(Color{0xE0, 0x10, 0x20, 255});  // RGBA order: red
  // Row 1's thumbnail: x 24..138, y 95..158 (16..92 and 63..105 at 1.5); its corner stays the
  // list's colour, its middle is the cover's.
  Painted red = paintWith(skinsPaint, 600, 240, 1.5);
  expectProbes(red, {{81, 126, hexColor(0xE01020)}, {24, 95, colSurface}}, "red cover");
  cover(Color{0x10, 0xC0, 0x30, 255});
  Painted green = paintWith(skinsPaint, 600, 240, 1.5);
  expectProbes(green, {{81, 126, hexColor(0x10C030)}, {24, 95, colSurface}}, "green cover");
}

TEST_F(Painters, ModsListEmpty) {
  Painted p = paintWith(skinsPaint, 600, 240);
  expectProbes(p, {{300, 20, colSurface}}, "empty");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 1u);
  expectText(t[0], "Список паков пуст (нет связи с сервером?)", kFontName, colMuted,
             {0, 0, 600, 240}, kDtCenter | kDtVCenter);
  EXPECT_EQ(skinDesc(0), "");
}

// A pack's description of any size reaches its editor cut to what the editor lays out without
// stalling the window, ended with "…".
TEST_F(Painters, LongDescriptionsAreCutForTheEditor) {
  const std::string desc(1024 * 1024, 'x');
  setCfg(R"({"skins":[{"id":"a","name":"Пак","desc":")" + desc + R"("}]})");
  skinShowDesc(0);
  const std::string shown = view.text(Editor::packDesc);
  EXPECT_EQ(shown.size(), kEditorTextMax);
  EXPECT_EQ(shown.substr(shown.size() - 3), "…");
}

TEST_F(Painters, FriendsList) {
  state.Friends = std::vector<std::string>{"Вася", "Петя", "Оля", "Ника", "Дима", "Коля"};
  friendPresence = {{"Вася", "Public #1", true, true}, {"Петя", "", false, true},
                    {"Оля", "", false, false}, {"Ника", "", false, false}, {"Дима", "", false, false}, {"Коля", "", false, false}};
  Painted p = paintWith(friendsPaint, 600, 170, 1, Point{100, 80});
  expectProbes(p,
               {{32, 18, colOnline},
                {32, 52, hexColor(0x464B54)},  // dots
                {300, 17, colSurfaceHi},
                {300, 2, colSurface},            // row 0 selected
                {300, 80, colHover},             // row 2 hovered
                {32, 154, hexColor(0x464B54)}},  // row 4, the last whole one
               "friends");
  auto t = p.texts();
  ASSERT_EQ(t.size(), 5u);  // 170 high: five rows
  expectText(t[0], "Вася — Public #1", kFontName, colText, {52, 0, 540, 34},
             kDtVCenter | kDtSingleLine);
  expectText(t[1], "Петя — не в сети", kFontSmall, colMuted, {52, 34, 540, 34},
             kDtVCenter | kDtSingleLine);
  struct Case {
    int y, want;
  };
  for (auto [y, want] : {Case{33, 0}, Case{34, 1}, Case{203, 5}, Case{204, 5}, Case{-1, 5}}) {
    friendClick(y);
    EXPECT_EQ(selFriend, want) << y;
  }
  friendPresence.clear();
  Painted empty = paintWith(friendsPaint, 600, 170);
  ASSERT_EQ(empty.texts().size(), 1u);
  expectText(empty.texts()[0], "Добавьте друзей и нажмите «КТО ОНЛАЙН?»", kFontName, colMuted,
             {0, 0, 600, 170}, kDtCenter | kDtVCenter);
}

TEST_F(Painters, FriendsAndModsScrollByTheirOffset) {
  std::vector<std::string> nicks;
  for (int i = 0; i < 12; ++i) nicks.push_back("Друг " + std::to_string(i));
  state.Friends = nicks;
  buildFriends();
  // Five whole rows fit into 170; moved up by seven rows, rows 7..11 show.
  Painted p = paintWith(friendsPaint, 600, 170, 1, std::nullopt, 7 * 34);
  auto t = p.texts();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].str, "Друг 7");
  EXPECT_EQ(t[0].rect, (Rect{52, 0, 540, 34}));
  EXPECT_EQ(t[4].str, "Друг 11");
  expectProbes(p, {{32, 18, hexColor(0x464B54)}, {300, 17, colSurface}, {595, 160, colMuted}},
               "friends scrolled: no selection band (row 0 is above), the thumb at the bottom");
  friendClick(0, 7 * 34);
  EXPECT_EQ(selFriend, 7);
  // Without overflow the offset is ignored and no indicator is drawn.
  friendPresence.resize(3);
  Painted fits = paintWith(friendsPaint, 600, 170, 1, std::nullopt, 100);
  EXPECT_EQ(fits.texts()[0].str, "Друг 0");
  expectProbes(fits, {{595, 10, colSurface}, {595, 160, colSurface}}, "friends that fit");

  setCfg(R"({"skins":[{"name":"A"},{"name":"B"},{"name":"C"},{"name":"D"},{"name":"E"}]})");
  // Five packs in 240: moved up by a row, the offset is kept to the 40 that end the list there,
  // and the first card shows cut by the top edge.
  Painted mods = paintWith(skinsPaint, 600, 240, 1, std::nullopt, 56);
  auto mt = mods.texts();
  ASSERT_EQ(mt.size(), 5u);
  EXPECT_EQ(mt[0].str, "A");
  EXPECT_EQ(mt[0].rect.y, 8 - 40);
  EXPECT_EQ(mt[4].str, "E");
  EXPECT_EQ(mt[4].rect.y, 4 * 56 - 40 + 8);
  modClick(10, 40);
  EXPECT_EQ(selMod, 0);
  modClick(20, 40);
  EXPECT_EQ(selMod, 1);
}

// Rows × heights × scroll offsets: every row with a part inside the list is drawn, those cut by
// the top or bottom edge clipped there, so no band of the list is left blank; and a press at any
// height selects the row drawn under it.
TEST_F(Painters, RowsCutByAnEdgeAreDrawnAndPressesSelectWhatIsDrawn) {
  struct Case {
    const char* list;
    int rows, h, scroll;
  };
  const Case cases[] = {
      {"mods", 4, 184, 0},          // four packs in the lowest list: the fourth cut at the bottom
      {"mods", 5, 240, 10000},      // scrolled to the end (40): the first cut at the top
      {"mods", 12, 200, 100},       // cut at both edges
      {"mods", 3, 240, 50},         // everything fits: the offset is ignored
      {"friends", 6, 170, 0},       // five whole rows, the sixth just below
      {"friends", 11, 360, 0},      // the eleventh cut at the bottom
      {"friends", 41, 170, 1000},   // in the middle
      {"friends", 41, 357, 99999},  // at the end
  };
  for (const Case& k : cases) {
    const bool mods = std::string(k.list) == "mods";
    const int pitch = mods ? kModPitch : kFriendPitch;
    SCOPED_TRACE(std::string(k.list) + " " + std::to_string(k.rows) + " rows, " +
                 std::to_string(k.h) + " high, scrolled " + std::to_string(k.scroll));
    std::vector<std::string> names;
    for (int i = 0; i < k.rows; ++i) names.push_back("Ряд " + std::to_string(i));
    setPacks(names);
    state.Friends = names;
    buildFriends();
    selMod = selFriend = -1;  // no band: the probes see each row's own shapes
    Painted p = paintWith(mods ? skinsPaint : friendsPaint, 600, k.h, 1, std::nullopt, k.scroll);
    const int s = std::clamp(k.scroll, 0, std::max(0, k.rows * pitch - k.h));
    std::vector<int> drawn;  // rows whose text was asked for, by the text's place
    for (const CanvasCall& t : p.texts()) {
      const int row = (t.rect.y - (mods ? 8 : 0) + s) / pitch;
      ASSERT_GE(row, 0);
      ASSERT_LT(row, k.rows);
      EXPECT_EQ(t.str, names[static_cast<std::size_t>(row)]);
      EXPECT_EQ(t.rect.y, row * pitch - s + (mods ? 8 : 0));
      drawn.push_back(row);
    }
    std::vector<int> want;
    for (int i = 0; i < k.rows; ++i) {
      const int d = i * pitch - s;
      if (d < k.h && d + pitch > 0) want.push_back(i);
    }
    EXPECT_EQ(drawn, want) << "every row with a part inside, and no other";
    // Each of them shows its shape in the part inside: every row of a pack's cover placeholder
    // (straight at x 54), the middle of a friend's dot.
    for (int i : want) {
      const int d = i * pitch - s;
      if (mods) {
        const int y = std::clamp(d + 28, std::max(d + 7, 0), std::min(d + 49, k.h) - 1);
        if (y < d + 7 || y >= d + 49) continue;  // only the card's margin shows
        EXPECT_EQ(p.at(54, y), unpack(colSurfaceHi)) << "row " << i << " at y " << y;
      } else if (d + 18 >= 0 && d + 18 < k.h) {
        EXPECT_EQ(p.at(32, d + 18), unpack(hexColor(0x464B54))) << "row " << i;
      }
    }
    // A press anywhere selects the row drawn there; below the last row, nothing.
    for (int y : {0, 1, k.h / 2, k.h - 1}) {
      const int row = (y + s) / pitch;
      int& sel = mods ? selMod : selFriend;
      sel = -1;
      if (mods) {
        modClick(y, s);
      } else {
        friendClick(y, s);
      }
      if (row >= k.rows) {
        EXPECT_EQ(sel, -1) << "press at " << y;
        continue;
      }
      EXPECT_EQ(sel, row) << "press at " << y;
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), row), drawn.end()) << "press at " << y;
    }
  }
}

// Single-line texts longer than their boxes end with "…" and fit them; texts that fit are drawn
// as they are (the other painter tests hold those).
TEST_F(Painters, LongNamesEndWithAnEllipsis) {
  if (!headlessFace(kFontName)) GTEST_SKIP() << "no DejaVu font is installed";
  const std::string longName =
      "Паблик #1 — классика 24/7, без ботов, карты de_dust2 и de_inferno, лучший пинг по России";
  const std::string ellipsis = "\xE2\x80\xA6";
  auto expectCut = [&](const CanvasCall& t, const std::string& whole, int boxW,
                       const std::string& what) {
    ASSERT_GT(t.str.size(), ellipsis.size()) << what;
    EXPECT_EQ(t.str.substr(t.str.size() - ellipsis.size()), ellipsis) << what;
    const std::string kept = t.str.substr(0, t.str.size() - ellipsis.size());
    EXPECT_EQ(whole.compare(0, kept.size(), kept), 0) << what;
    HeadlessCanvas measure(10, 10, 96);
    auto font = measure.createFont(t.font);
    EXPECT_LE(measure.textWidth(*font, t.str), boxW) << what;
    EXPECT_GT(measure.textWidth(*font, whole), boxW) << what;
  };
  const std::string serverList = R"({"name":")" + longName + R"(","ip":"10.0.0.1:27015"},)" +
                                 R"({"name":"Короткий","ip":"10.0.0.2:27015"})";
  setCfg(R"({"servers":[)" + serverList + R"(],"skins":[{"id":"a","name":")" + longName +
         R"("}]})");
  Painted servers = paintWith(serversPaint, 500, 300);
  expectCut(servers.texts()[0], longName, 330, "server name");
  EXPECT_EQ(servers.texts()[3].str, "Короткий");
  Painted mods = paintWith(skinsPaint, 500, 240);
  expectCut(mods.texts()[0], longName, 270, "pack name");
  const std::string friendName = "Очень_длинный_ник_друга_который_не_влезает";
  friendPresence = {{friendName, longName, true, true}, {friendName, "", false, false}};
  state.Friends = std::vector<std::string>{friendName, friendName};
  Painted friends = paintWith(friendsPaint, 300, 170);
  expectCut(friends.texts()[0], friendName + " — " + longName, 240, "online friend");
  expectCut(friends.texts()[1], friendName, 240, "friend");
}

// A name's and an address line's descenders reach below their boxes, which are shorter than the
// fonts' lines: they are drawn whole, not cut at the box (an underscore would vanish).
TEST_F(Painters, ServerNamesKeepTheirDescendersAndUnderscores) {
  if (!headlessFace(kFontName)) GTEST_SKIP() << "no DejaVu font is installed";
  // Row 0: a long name of underscores and descenders over a short address line; row 1: an
  // address line with a status ("… игроков": its "р" has a descender).
  setCfg(R"({"servers":[{"name":"____________________ gjpqy ____","ip":"1.2.3.4:5"},
                        {"name":"ЗЕНТАР","ip":"10.0.0.2:27015"}]})");
  {
    std::lock_guard lock(mu);
    statuses["10.0.0.2:27015"] = ServerStatus{true, 12, 32, 48};
  }
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    const int dpi = static_cast<int>(std::lround(96 * scale));
    HeadlessCanvas canvas(mulDiv(600, dpi, 96), mulDiv(120, dpi, 96), dpi);
    PaintCtx ctx;
    ctx.w = 600;
    ctx.h = 120;
    ctx.update = {0, 0, 600, 120};
    serversPaint(canvas, ctx);
    // Device pixels in unit rows [y0, y1) and columns [x0, x1) nearer the text's colour than
    // the row's band behind it.
    auto inked = [&](int y0, int y1, int x0, int x1, ColorRef text, ColorRef band) {
      auto d = [](Color a, Color b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      };
      const Color w = unpack(text), bg = unpack(band);
      int n = 0;
      for (int y = canvas.dev(y0); y < canvas.dev(y1); ++y)
        for (int x = canvas.dev(x0); x < canvas.dev(x1); ++x)
          if (d(canvas.target().get(x, y), w) < d(canvas.target().get(x, y), bg)) ++n;
      return n;
    };
    // The name's box ends at 25. Right of the short address line nothing but the name's
    // underscores and descenders lies below it (row 0 is the selected one).
    EXPECT_GT(inked(25, 32, 150, 400, colText, colSurfaceHi), 20) << "the name's descenders";
    // Row 1's address line box ends at 42 + 36; the next row's name begins at 84 + 7.
    EXPECT_GT(inked(78, 84, 56, 400, colMuted, colSurface), 0) << "the address line's descender";
  }
}

TEST_F(Painters, ListsAtOneAndAHalf) {
  setCfg(R"({"servers":[{"name":"A","ip":"a"},{"name":"B","ip":"b","main":true}]})");
  Painted p = paintWith(serversPaint, 600, 300, 1.5);
  ASSERT_EQ(p.canvas.target().width(), 900);
  // Row 1's bar: x 21..25, y 76..112 (51..75 × 1.5); its dot's centre (36, 63) × 1.5.
  expectProbes(
      p, {{23, 90, colAccent}, {19, 90, colSurface}, {54, 94, colMuted}, {450, 30, colSurfaceHi}},
      "servers at 1.5");
  // Texts stay in units: the canvas scales them.
  expectText(p.texts()[3], "B", kFontName, colText, {54, 49, 430, 18}, kDtLeft | kDtNoClip);
}

// Painters keep their images between paints: a paint after one of another size and state shows
// exactly what a first paint (on a new thread, whose kept images are new) shows.
TEST_F(Painters, KeptImagesCarryNothingOver) {
  setCfg(
      R"({"servers":[{"name":"A","ip":"10.0.0.1:27015","main":true},{"name":"B","ip":"10.0.0.2:27015"}],
          "skins":[{"id":"1","name":"Один"},{"id":"2","name":"Два"}]})");
  state.Installed = std::vector<std::string>{"2"};
  state.Friends = std::vector<std::string>{"Вася", "Петя"};
  friendPresence = {{"Вася", "", true, true}, {"Петя", "", false, false}};
  obtn primary, secondary;
  primary.primary = true;
  auto setProgress = [](double f) {
    std::lock_guard lock(mu);
    progress = f;
  };
  struct Case {
    const char* what;
    std::function<void(Canvas&, const PaintCtx&)> paint;
    int w, h;                      // the first paint's size
    std::function<void()> before;  // the second paint's state
    int w2, h2;                    // the second paint's size
  };
  const Case cases[] = {
      {"progress", progressPaint, 800, 12, [&] { setProgress(0.05); }, 300, 14},
      {"button", [&](Canvas& c, const PaintCtx& x) { paintButton(c, primary, x); }, 260, 42,
       [&] { primary = secondary; }, 190, 40},
      {"nav", [](Canvas& c, const PaintCtx& x) { navPaint(c, x, 3); }, 1000, 44, [] {}, 700, 40},
      {"servers", serversPaint, 900, 300, [] { selServer = 1; }, 500, 120},
      {"friends", friendsPaint, 900, 300, [] { friendPresence.clear(); }, 400, 90},
      {"mods", skinsPaint, 900, 300, [] { selMod = 1; }, 600, 130},
  };
  for (const Case& c : cases) {
    setProgress(0.9);
    paintWith(c.paint, c.w, c.h, 2);
    c.before();
    Painted again = paintWith(c.paint, c.w2, c.h2, 1.5);
    std::optional<Painted> first;
    std::thread([&] { first.emplace(paintWith(c.paint, c.w2, c.h2, 1.5)); }).join();
    ASSERT_TRUE(first);
    EXPECT_TRUE(again.canvas.target().pix == first->canvas.target().pix) << c.what;
  }
}

}  // namespace
}  // namespace zentar
