#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "core/unicode.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "support/sandbox.h"
#include "ui/headless_canvas.h"
#include "ui/truetype.h"

namespace zentar {
namespace {

using testing::TempDir;
using testing::writeTestFile;

// DejaVu Sans Bold from Debian's fonts-dejavu-core, seen from Linux or from Wine.
std::string dejavuBold() {
  for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                        "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans-Bold.ttf"}) {
    if (auto b = readFile(p)) return *b;
  }
  return {};
}

// Draws a text that needs Latin, Cyrillic, punctuation and a missing character with the font.
// Returns the number of pixels it changed.
int drawAll(const TrueType& f) {
  Image img(400, 60);
  drawTtText(img, f, "ЗЕНТАР · CS 1.6 Ag¿€✓\xF0\x9F\x98\x80 \xFF!", 4, 44, 32,
             Color{0, 0, 255, 255});
  int changed = 0;
  for (std::size_t i = 3; i < img.pix.size(); i += 4) changed += img.pix[i] != 0;
  return changed;
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  };
  for (auto [a, b, c, want] : std::array<Case, 8>{{{12, 96, 72, 16},
                                                   {10, 96, 72, 13},
                                                   {11, 96, 72, 15},
                                                   {20, 96, 72, 27},
                                                   {11, 144, 72, 22},
                                                   {5, 3, 2, 8},
                                                   {-5, 3, 2, -8},
                                                   {1, 1, 0, -1}}}) {
    EXPECT_EQ(mulDiv(a, b, c), want) << a << "*" << b << "/" << c;
  }
}

TEST(Fonts, EnsureFontsRealisesTheFiveForTheCanvasDpi) {
  struct Case {
    int dpi;
    int title, name, small, tab, button;
  };
  for (auto [dpi, title, name, small, tab, button] :
       std::array<Case, 2>{{{96, -27, -16, -13, -15, -16}, {144, -40, -24, -20, -22, -24}}}) {
    SCOPED_TRACE(dpi);
    HeadlessCanvas c(10, 10, dpi);
    const UiFonts& f = ensureFonts(c);
    EXPECT_EQ(f.fontTitle->height(), title);
    EXPECT_EQ(f.fontName->height(), name);
    EXPECT_EQ(f.fontSmall->height(), small);
    EXPECT_EQ(f.fontTab->height(), tab);
    EXPECT_EQ(f.fontButton->height(), button);
    EXPECT_EQ(f.fontTitle->spec(), kFontTitle);
    EXPECT_EQ(f.fontName->spec().family, "Segoe UI");
    EXPECT_EQ(f.fontTab->weight(), 700);
    EXPECT_EQ(f.fontSmall->weight(), 400);
    // Created once: a second call, from another canvas of the same DPI, gives the same fonts.
    HeadlessCanvas other(5, 5, dpi);
    const UiFonts& again = ensureFonts(other);
    EXPECT_EQ(again.fontName.get(), f.fontName.get());
    EXPECT_EQ(again.fontButton.get(), f.fontButton.get());
  }
}

TEST(TrueTypeFile, ReadsAGoodFont) {
  std::string bytes = dejavuBold();
  if (bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto f = TrueType::parse(bytes);
  ASSERT_TRUE(f);
  auto vm = f->vmetrics(2048);
  EXPECT_GT(vm.ascent, 1000);
  EXPECT_LT(vm.descent, 0);
  EXPECT_GT(f->advance("ЗЕНТАР", 32), 100);
  EXPECT_GT(drawAll(*f), 500);
}

TEST(TrueTypeFile, TruncatedFontsAreRefusedOrReadWithinTheirBytes) {
  std::string bytes = dejavuBold();
  if (bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::size_t n = bytes.size();
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{11},
                          std::size_t{12}, std::size_t{13}, std::size_t{100}, std::size_t{400},
                          std::size_t{4096}, n / 10, n / 3, n / 2, n - 4096, n - 100, n - 1}) {
    SCOPED_TRACE(cut);
    // A copy of exactly `cut` bytes, so that AddressSanitizer sees any read past them.
    auto f = TrueType::parse(bytes.substr(0, cut));
    if (cut < n / 2) {
      EXPECT_FALSE(f);
    }
    if (f) drawAll(*f);
  }
}

TEST(TrueTypeFile, GarbageAndDamagedFontsDoNotCrash) {
  std::string good = dejavuBold();
  std::mt19937 rng(20261216);
  std::vector<std::string> cases;
  std::string noise(4096, '\0');
  for (auto& ch : noise) ch = static_cast<char>(rng());
  cases.push_back(noise);
  // A directory that claims more tables than the file holds.
  cases.push_back(std::string("\x00\x01\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\x00", 12));
  // Valid-looking directory entries pointing past the end.
  std::string dir("\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
  dir += std::string("cmap\x00\x00\x00\x00\x7F\xFF\xFF\xF0\x00\x01\x00\x00", 16);
  cases.push_back(dir);
  cases.push_back(std::string("ttcf", 4) + std::string(200, '\x01'));
  for (const auto& c : cases) EXPECT_FALSE(TrueType::parse(c));

  if (good.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Bytes changed at random all over the file, then the same text drawn: any check that lets a
  // bad offset through shows up as a crash or, under AddressSanitizer, a bad read.
  int parsed = 0;
  for (int round = 0; round < 40; ++round) {
    std::string bad = good;
    int flips = 1 + static_cast<int>(rng() % 64);
    for (int i = 0; i < flips; ++i) {
      std::size_t at = round < 10 ? rng() % 4096 : rng() % bad.size();
      bad[at] = static_cast<char>(rng());
    }
    if (auto f = TrueType::parse(bad)) {
      ++parsed;
      drawAll(*f);
    }
  }
  EXPECT_GT(parsed, 0);
}

TEST(TrueTypeFile, LoadFirstFontSkipsMissingDamagedAndTruncatedFiles) {
  std::string good = dejavuBold();
  if (good.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  TempDir dir;
  writeTestFile(dir.file("garbage.ttf"), std::string(5000, '\x42'));
  writeTestFile(dir.file("cut.ttf"), good.substr(0, good.size() / 4));
  writeTestFile(dir.file("good.ttf"), good);
  auto f = loadFirstFont({dir.file("missing.ttf"), dir.file("garbage.ttf"), dir.file("cut.ttf"),
                          dir.file("good.ttf")});
  ASSERT_TRUE(f);
  auto direct = TrueType::parse(good);
  Image a(200, 50), b(200, 50);
  drawTtText(a, *f, "ЗЕНТАР", 2, 40, 30, Color{0, 0, 255, 255});
  drawTtText(b, *direct, "ЗЕНТАР", 2, 40, 30, Color{0, 0, 255, 255});
  EXPECT_EQ(a.pix, b.pix);
  EXPECT_FALSE(
      loadFirstFont({dir.file("missing.ttf"), dir.file("garbage.ttf"), dir.file("cut.ttf")}));
  EXPECT_FALSE(loadFirstFont({}));
}

TEST(TrueTypeFile, TitlePathsAreTheFiveInOrder) {
  const auto& p = titleFontPaths();
  ASSERT_EQ(p.size(), 5u);
  // In the fonts folder Windows reports (C:\Windows\Fonts where it cannot tell).
  const std::string fonts = fontsDir().value_or("C:\\Windows\\Fonts");
  EXPECT_EQ(p[0], fonts + "\\arialbd.ttf");
  EXPECT_EQ(p[1], fonts + "\\segoeuib.ttf");
  EXPECT_EQ(p[2], fonts + "\\calibrib.ttf");
  EXPECT_EQ(p[3], "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");
  EXPECT_EQ(p[4], "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
}

TEST(TrueTypeFile, DrawFTTextDrawsTheTitleInsideTheImage) {
  const Color accent = unpack(hexColor(0xFFB21A));
  Image img(1000, 148);
  fillRect(img, 0, 0, 1000, 148, unpack(hexColor(0x101114)));
  const Image before = img;
  bool drawn = drawFTText(img, "ЗЕНТАР · CS 1.6", 24, 106, 26, accent);
  EXPECT_EQ(drawn, titleFont() != nullptr);
  // Looked for once: a second draw does not search again and answers the same.
  EXPECT_EQ(drawFTText(img, "", 24, 106, 26, accent), drawn);
  if (!drawn) {
    EXPECT_EQ(img.pix, before.pix);
    return;
  }
  int minX = 1000, maxX = -1, minY = 148, maxY = -1, solid = 0;
  for (int y = 0; y < 148; ++y) {
    for (int x = 0; x < 1000; ++x) {
      if (img.get(x, y) == before.get(x, y)) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      solid += img.get(x, y) == accent;
    }
  }
  // 26 pt at 96 DPI is an em of 34.67 pixels: capitals stand about 25 pixels over the baseline.
  EXPECT_GE(minX, 24);
  EXPECT_LE(maxX, 24 + 320);
  EXPECT_GE(minY, 106 - 30);
  EXPECT_LE(maxY, 106 + 2);
  EXPECT_GT(solid, 200);
  // Clipped at the image's edge, not wrapped or read outside.
  Image small(40, 20);
  EXPECT_TRUE(drawFTText(small, "ЗЕНТАР · CS 1.6", 30, 25, 26, accent));
}

// The headless canvas stands in a face as narrow as Arial for it, so the previews clip the
// window's Arial captions no more than Windows does: the longest button captions come within a
// few pixels of their buttons (the letters' side bearings), where DejaVu Sans ran 12 to 24 over.
TEST(HeadlessFaces, ArialIsDrawnAsNarrowAsArial) {
  if (!readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf") &&
      !readFile("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansCondensed-Bold.ttf")) {
    GTEST_SKIP() << "fonts-dejavu-extra is not installed";
  }
  struct Caption {
    const char* text;
    FontSpec font;
    int width;  // the button's width in units; 0: not a button
  };
  const Caption captions[] = {
      {"ОБНОВИТЬ СТАТУСЫ", kFontButton, 180},
      {"ОБНОВИТЬ КЛИЕНТ", kFontButton, 170},
      {"ОБНОВИТЬ ЛАУНЧЕР", kFontButton, 170},
      {"НАЙТИ АВТОМАТИЧЕСКИ", kFontButton, 235},
      {"СОХРАНИТЬ ПРОФИЛЬ", kFontButton, 220},
      {"УСТАНОВЛЕН", kFontTab, 0},
      {"СЕРВЕРЫ", kFontTab, 0},
  };
  for (const Caption& c : captions) {
    auto narrow = headlessFace(c.font);
    auto wide = headlessFace(FontSpec{"Segoe UI", c.font.points, c.font.bold});
    ASSERT_TRUE(narrow && wide);
    for (int dpi : {96, 144}) {
      const float ppem = static_cast<float>(mulDiv(c.font.points, dpi, 72));
      const float w = narrow->advance(c.text, ppem);
      EXPECT_LT(w, 0.92f * wide->advance(c.text, ppem)) << c.text << " at " << dpi << " DPI";
      if (c.width > 0) {
        EXPECT_LE(w, static_cast<float>(mulDiv(c.width + 6, dpi, 96)))
            << c.text << " at " << dpi << " DPI";
      }
    }
  }
}

// The headless canvas measures a line as it draws it: text drawn from a rectangle's left edge
// ends within the measured width, and the width in units hardly changes with the DPI.
TEST(HeadlessFaces, TextWidthMatchesTheDrawnLine) {
  if (!headlessFace(kFontButton)) GTEST_SKIP() << "no DejaVu font is installed";
  int at96 = 0;
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    HeadlessCanvas c(mulDiv(300, dpi, 96), mulDiv(40, dpi, 96), dpi);
    auto font = c.createFont(kFontButton);
    const int w = c.textWidth(*font, "ОБНОВИТЬ ЛАУНЧЕР");
    EXPECT_GT(w, c.textWidth(*font, "ОБНОВИТЬ") + 40);
    EXPECT_LT(c.textWidth(*c.createFont({"Arial", 10, true}), "ОБНОВИТЬ ЛАУНЧЕР"), w);
    EXPECT_EQ(c.textWidth(*font, ""), 0);
    c.text(*font, "ОБНОВИТЬ ЛАУНЧЕР", hexColor(0xF2F1ED), {0, 0, 300, 40},
           kDtVCenter | kDtSingleLine);
    EXPECT_FALSE(c.takeError().failed());
    int maxX = -1;
    for (int y = 0; y < c.target().height(); ++y) {
      for (int x = 0; x < c.target().width(); ++x) {
        if (c.target().get(x, y).a != 0) maxX = std::max(maxX, x);
      }
    }
    EXPECT_LE(maxX, c.dev(w));
    EXPECT_GT(maxX, c.dev(w) * 9 / 10);
    if (dpi == 96) {
      at96 = w;
    } else {
      EXPECT_NEAR(w, at96, 4);
    }
  }
}

// The headless canvas draws an "&" as itself, as the GDI canvas does with DT_NOPREFIX: each text
// lands exactly as its glyph run drawn straight with the same face, size and baseline.
TEST(HeadlessFaces, AmpersandsAreDrawnAsThemselves) {
  auto face = headlessFace(kFontName);
  if (!face) GTEST_SKIP() << "no DejaVu font is installed";
  const Color white{0xED, 0xF1, 0xF2, 255};
  for (const char* text : {"A&B", "Rock&Roll", "&&&&", "Сервер &"}) {
    SCOPED_TRACE(text);
    HeadlessCanvas c(300, 40, 96);
    auto font = c.createFont(kFontName);
    c.text(*font, text, hexColor(0xF2F1ED), {10, 8, 280, 30}, kDtLeft);
    EXPECT_FALSE(c.takeError().failed());
    // The glyph run alone, in an image of the rectangle's size at the rectangle's corner.
    const float ppem = static_cast<float>(mulDiv(kFontName.points, 96, 72));
    Image want(280, 30);
    drawTtText(want, *face, text, 0, std::round(face->vmetrics(ppem).ascent), ppem, white);
    int inked = 0, differ = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 300; ++x) {
        const bool inside = x >= 10 && x < 290 && y >= 8 && y < 38;
        const Color got = c.target().get(x, y);
        const Color ref = inside ? want.get(x - 10, y - 8) : Color{};
        inked += got.a != 0;
        differ += !(got == ref);
      }
    }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(differ, 0);
    ASSERT_EQ(c.texts().size(), 1u);
    EXPECT_EQ(c.texts()[0].str, text);
  }
  HeadlessCanvas c(300, 40, 96);
  auto font = c.createFont(kFontName);
  EXPECT_GT(c.textWidth(*font, "A&B"), c.textWidth(*font, "AB") + 4);
}

// Direction marks, isolates and zero-width characters are instructions, not glyphs: a text
// holding them is drawn pixel for pixel as the text without them and is no wider (the missing
// glyph's box would otherwise show around a server name in the banner line).
TEST(HeadlessFaces, FormatCharactersTakeNoRoomAndDrawNothing) {
  if (!headlessFace(kFontSmall)) GTEST_SKIP() << "no DejaVu font is installed";
  const std::string plain = "Public · 12/32";
  for (const char* mark : {"\u2068", "\u2069", "\u2066", "\u200E", "\u200F", "\u202E",
                           "\u200B", "\u200D", "\u2060", "\uFEFF"}) {
    SCOPED_TRACE(mark);
    const std::string marked = std::string(mark) + "Public" + mark + " · 12/32" + mark;
    HeadlessCanvas a(300, 30, 96), b(300, 30, 96);
    auto fa = a.createFont(kFontSmall), fb = b.createFont(kFontSmall);
    EXPECT_EQ(a.textWidth(*fa, marked), b.textWidth(*fb, plain));
    a.text(*fa, marked, hexColor(0xF2F1ED), {4, 4, 290, 20}, kDtLeft);
    EXPECT_FALSE(a.takeError().failed());
    b.text(*fb, plain, hexColor(0xF2F1ED), {4, 4, 290, 20}, kDtLeft);
    EXPECT_FALSE(b.takeError().failed());
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 300; ++x) differ += !(a.target().get(x, y) == b.target().get(x, y));
    EXPECT_EQ(differ, 0);
  }
}

// A text too wide for its box is cut to its longest beginning that fits with "…"; one that fits
// is left alone. Cut between characters only, at both scales.
TEST(HeadlessFaces, EllipsizeCutsWhatDoesNotFit) {
  if (!headlessFace(kFontName)) GTEST_SKIP() << "no DejaVu font is installed";
  const std::string kEllipsis = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    int maxW;
  };
  const Case cases[] = {
      {"Паблик", 200},
      {"Паблик #1 — классика 24/7 без ботов и с картами de_dust2", 200},
      {"Very long server name with Latin letters only, and more", 120},
      {"Ёжик в тумане", 30},
      {"Нет связи с сервером — оффлайн-режим", 1},
      {"ab  cd", 0},
      {"", 10},
  };
  for (int dpi : {96, 144}) {
    HeadlessCanvas c(100, 20, dpi);
    auto font = c.createFont(kFontName);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.text + " in " + std::to_string(k.maxW) + " at " + std::to_string(dpi));
      const std::string got = ellipsize(c, *font, k.text, k.maxW);
      const bool fits = c.textWidth(*font, k.text) <= k.maxW;
      if (fits || k.maxW <= 0) {
        EXPECT_EQ(got, k.text);
        continue;
      }
      ASSERT_GE(got.size(), kEllipsis.size());
      ASSERT_EQ(got.substr(got.size() - kEllipsis.size()), kEllipsis);
      const std::string kept = got.substr(0, got.size() - kEllipsis.size());
      EXPECT_EQ(k.text.compare(0, kept.size(), kept), 0) << "a beginning of the text";
      for (std::size_t i = 0; i < kept.size(); i += decodeRune(kept, i).len) {
        EXPECT_TRUE(decodeRune(kept, i).valid) << "cut inside a character";
      }
      if (kept.empty()) continue;  // "…" alone: nothing more fits
      EXPECT_NE(kept.back(), ' ');
      EXPECT_LE(c.textWidth(*font, got), k.maxW);
      // One character more would not fit.
      std::size_t next = kept.size();
      while (next < k.text.size() && k.text[next] == ' ') ++next;
      next += decodeRune(k.text, next).len;
      EXPECT_GT(c.textWidth(*font, k.text.substr(0, next) + kEllipsis), k.maxW);
    }
  }
}

}  // namespace
}  // namespace zentar
