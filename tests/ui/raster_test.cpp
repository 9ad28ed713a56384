/*
 * Checks shape filling, gradients, masks, path coverage and image blending by drawing into small
 * in-memory images and comparing pixels. Many cases paint a plain background, draw one shape, then
 * use two shared helpers: one scans for changed pixels outside a box, the other tests chosen
 * pixels for full colour, background or an anti-aliased mix. The rest drive the path rasterizer
 * directly, calling reset, adding points and then reading coverage or drawing, or they rebuild the
 * expected image with plain integer arithmetic and demand identical bytes. Boxes are half-open
 * throughout, so x1 and y1 name the first column and row left untouched.
 */
#include "ui/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace zentar {
namespace {

// The hex literals read red, green, blue, while Color lists its fields blue first. 0xFFB21A
// therefore equals Color{0x1A, 0xB2, 0xFF, 255}, the form the gradient tests spell out.
constexpr Color kBg = unpack(hexColor(0x101114));
constexpr Color kAccent = unpack(hexColor(0xFFB21A));
constexpr Color kBorder = unpack(hexColor(0x2C3038));

Image filled(int w, int h, Color c) {
  Image img(w, h);
  fillRect(img, 0, 0, w, h, c);
  return img;
}

// Prints channels in the order Color stores them, so a failure message can be compared directly
// with the Color{...} literals in the tests.
std::string str(Color c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "b%d g%d r%d a%d", c.b, c.g, c.r, c.a);
  return buf;
}

// Every pixel outside the box [bx0, bx1) × [by0, by1) still has the background colour.
void expectUntouchedOutside(const Image& img, int bx0, int by0, int bx1, int by1, Color bg) {
  int stray = 0;
  for (int y = img.y0; y < img.y1; ++y) {
    for (int x = img.x0; x < img.x1; ++x) {
      bool inside = x >= bx0 && x < bx1 && y >= by0 && y < by1;
      if (!inside && img.get(x, y) != bg) {
        // Only the first four stray pixels are listed, which keeps a badly wrong fill from
        // flooding the log; the total is still checked after the loops.
        if (++stray < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << str(img.get(x, y));
      }
    }
  }
  EXPECT_EQ(stray, 0);
}

enum class Want { exact, bg, rim };  // the colour, untouched, or strictly between the two
struct Probe {
  int x, y;
  Want want;
};

// Each probe is traced with its position and the colour found, so a failure inside the switch
// names the probe and not just this shared helper.
void checkProbes(const Image& img, Color c, Color bg, std::initializer_list<Probe> probes) {
  for (auto [x, y, want] : probes) {
    Color got = img.get(x, y);
    SCOPED_TRACE("probe " + std::to_string(x) + "," + std::to_string(y) + " = " + str(got));
    switch (want) {
      case Want::exact:
        EXPECT_EQ(got, c);
        break;
      case Want::bg:
        EXPECT_EQ(got, bg);
        break;
      case Want::rim:
        // A rim pixel only has to differ from both end colours. No coverage value is pinned, so
        // small changes in anti-aliasing do not break these probes.
        EXPECT_NE(got, c);
        EXPECT_NE(got, bg);
        break;
    }
  }
}

// The box is 12 × 12 with radius 6, so the straight sides shrink to nothing and the shape is a
// full circle centred on (36, 21).
TEST(Raster, CircleTwelveAcrossTouchesOnlyItsBox) {
  Image img = filled(60, 40, kBg);
  fillRR(img, 30, 15, 42, 27, 6, kAccent);
  expectUntouchedOutside(img, 30, 15, 42, 27, kBg);
  checkProbes(img, kAccent, kBg,
              {{35, 20, Want::exact},
               {36, 21, Want::exact},
               {31, 20, Want::exact},
               {30, 15, Want::bg},
               {41, 15, Want::bg},
               {30, 26, Want::bg},
               {41, 26, Want::bg},
               {30, 20, Want::rim},
               {41, 21, Want::rim},
               {35, 15, Want::rim},
               {36, 26, Want::rim},
               {31, 16, Want::rim}});
  // Symmetric both ways: the outline is the same curve in every corner.
  for (int y = 15; y < 27; ++y) {
    // Mirror partners add up to the first plus the last covered index: 30 + 41 = 71 across and 15
    // + 26 = 41 down.
    for (int x = 30; x < 42; ++x) {
      EXPECT_EQ(img.get(x, y), img.get(71 - x, y)) << x << "," << y;
      EXPECT_EQ(img.get(x, y), img.get(x, 41 - y)) << x << "," << y;
    }
  }
}

TEST(Raster, RadiusIsReducedToHalfTheSmallerSide) {
  struct Case {
    // Both radii are at least half the smaller side, for example 2 and 100 against 1.5 for the 56
    // × 3 box. Once reduced they must be the same radius and give identical bytes.
    int w, h, r, rBig;
  };
  for (auto [w, h, r, rBig] :
       std::array<Case, 3>{{{56, 3, 2, 100}, {3, 24, 2, 50}, {12, 12, 6, 40}}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // The extra 4 leaves a two-pixel margin around the shape, so paint spilling over an edge would
    // show up in the comparison.
    Image a = filled(w + 4, h + 4, kBg), b = a;
    fillRR(a, 2, 2, 2 + w, 2 + h, r, kAccent);
    fillRR(b, 2, 2, 2 + w, 2 + h, rBig, kAccent);
    EXPECT_EQ(a.pix, b.pix);
  }
  // The 56×3 pill: the middle column is solid, the ends are anti-aliased, nothing outside.
  Image img = filled(60, 7, kBg);
  fillRR(img, 2, 2, 58, 5, 2, kAccent);
  expectUntouchedOutside(img, 2, 2, 58, 5, kBg);
  checkProbes(img, kAccent, kBg,
              {{30, 2, Want::exact},
               {30, 3, Want::exact},
               {30, 4, Want::exact},
               {2, 2, Want::rim},
               {57, 4, Want::rim},
               {4, 3, Want::exact}});
}

TEST(Raster, SquareCornersForRadiusZeroOrLess) {
  for (int r : {0, -3}) {
    Image img = filled(20, 20, kBg);
    fillRR(img, 3, 4, 13, 9, r, kAccent);
    expectUntouchedOutside(img, 3, 4, 13, 9, kBg);
    checkProbes(img, kAccent, kBg,
                {{3, 4, Want::exact}, {12, 8, Want::exact}, {12, 4, Want::exact}});
  }
}

TEST(Raster, ShapesAreClippedToTheImage) {
  // Past the top-left corner: only the inside part, square corners there.
  Image img = filled(20, 20, kBg);
  // The box starts at −5, but pixel (0, 0) must be fully covered: clipping cuts the shape and does
  // not move its corner to the image edge.
  fillRR(img, -5, -5, 10, 10, 0, kAccent);
  expectUntouchedOutside(img, 0, 0, 10, 10, kBg);
  checkProbes(img, kAccent, kBg, {{0, 0, Want::exact}, {9, 9, Want::exact}});

  // A rounded fill over the right and bottom edges is the same as the part of a larger one.
  Image big = filled(40, 40, kBg), cut(0, 0, 20, 20);
  fillRect(cut, 0, 0, 20, 20, kBg);
  fillRR(big, 8, 6, 30, 28, 8, kAccent);
  fillRR(cut, 8, 6, 30, 28, 8, kAccent);
  // Comparing with an unclipped drawing shows that clipping leaves the curve alone. The box ends
  // at 30 and 28, so only its top-left rounding falls inside the 20 × 20 cut.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(cut.get(x, y), big.get(x, y)) << x << "," << y;
  }

  // Entirely below, entirely right, empty and inverted rectangles draw nothing.
  Image none = filled(20, 20, kBg);
  const Image before = none;
  fillRR(none, 2, 25, 12, 30, 4, kAccent);
  // x = 20 is the first column past a 20-wide image, so this box touches the edge without sharing
  // a pixel with it.
  fillRR(none, 20, 2, 30, 12, 4, kAccent);
  fillRR(none, 5, 5, 5, 9, 2, kAccent);
  fillRR(none, 9, 9, 5, 5, 2, kAccent);
  gradRR(none, 2, 25, 12, 30, 4, kAccent, kBg);
  gradRR(none, 9, 9, 5, 5, 2, kAccent, kBg);
  EXPECT_EQ(none.pix, before.pix);
}

TEST(Raster, ImagesWithOffsetBoundsAreAddressedInTheirOwnCoordinates) {
  // The four-argument form takes bounds, not a size: columns 100 to 119 and rows 50 to 69. Pixel
  // access uses those same coordinates.
  Image img(100, 50, 120, 70);
  fillRect(img, 100, 50, 120, 70, kBg);
  fillRR(img, 95, 45, 105, 55, 0, kAccent);
  expectUntouchedOutside(img, 100, 50, 105, 55, kBg);
  EXPECT_EQ(img.get(104, 54), kAccent);
  // The gradient has to run from the image's own first row, 50, to its last, 69. Counting rows
  // from zero would miss both end colours.
  gradV(img, kAccent, kBorder);
  EXPECT_EQ(img.get(110, 50), kAccent);
  EXPECT_EQ(img.get(110, 69), kBorder);
}

TEST(Raster, FillIsSourceOverWithAlpha) {
  Image img = filled(10, 10, Color{0, 0, 0, 0});
  fillRR(img, 0, 0, 10, 10, 0, Color{200, 100, 50, 128});
  EXPECT_EQ(img.get(5, 5), (Color{200, 100, 50, 128}));
  // Half-covered pixels: colour × coverage + old × (1 − coverage), alpha included.
  Raster z;
  // The path is left open on purpose of the expected result: pixel 1 can only be fully covered if
  // drawing joins the last point (0, 1) back to (0, 0).
  z.reset(4, 1);
  z.moveTo(0, 0);
  z.lineTo(2.5f, 0);
  z.lineTo(2.5f, 1);
  z.lineTo(0, 1);
  Image px = filled(4, 1, Color{0, 0, 0, 255});
  z.draw(px, 0, 0, Color{255, 255, 255, 255});
  EXPECT_EQ(px.get(1, 0), (Color{255, 255, 255, 255}));
  // Pixel 2 spans x from 2 to 3 and the shape stops at 2.5, so coverage is one half: 255 × 0.5 =
  // 127.5, expected as 128.
  EXPECT_EQ(px.get(2, 0), (Color{128, 128, 128, 255}));
  EXPECT_EQ(px.get(3, 0), (Color{0, 0, 0, 255}));
}

TEST(Raster, GradVEndRowsAreExact) {
  Image img(30, 12);
  // The 7 and 9 handed to unpack must not show in the result; every expected row has alpha 255.
  gradV(img, unpack(hexColor(0xFFB21A), 7), unpack(hexColor(0xFF8A00), 9));
  struct Row {
    int y;
    Color c;
  };
  // Row y mixes at y / (height − 1) and drops the fraction. For row 6 of 12 that is 6/11: blue 26
  // × 5/11 = 11.8 gives 11, and green 178 − 40 × 6/11 = 156.2 gives 156.
  for (auto [y, c] : std::array<Row, 3>{{{0, {0x1A, 0xB2, 0xFF, 255}},
                                         {6, {11, 156, 255, 255}},
                                         {11, {0x00, 0x8A, 0xFF, 255}}}}) {
    EXPECT_EQ(img.get(0, y), c) << y;
    EXPECT_EQ(img.get(29, y), c) << y;
  }
  // With a single row, height − 1 is zero and there is no span to divide by; the top colour is
  // expected.
  Image one(5, 1);
  gradV(one, kAccent, kBorder);
  EXPECT_EQ(one.get(2, 0), kAccent);
}

TEST(Raster, GradRRKeepsAlphaAndLeavesTheOutsideAlone) {
  Image img = filled(40, 30, Color{10, 20, 30, 77});
  gradRR(img, 5, 5, 35, 25, 10, unpack(hexColor(0xFFB21A)), unpack(hexColor(0xFF8A00)));
  expectUntouchedOutside(img, 5, 5, 35, 25, Color{10, 20, 30, 77});
  for (int y = 0; y < 30; ++y) {
    // The odd alpha of 77 makes any write to the alpha byte visible, inside the shape as well as
    // outside.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(img.get(x, y).a, 77) << x << "," << y;
  }
  // Inside, the gradient's rows; corners outside the rounded shape keep the old colour.
  EXPECT_EQ(img.get(20, 5), (Color{0x1A, 0xB2, 0xFF, 77}));
  EXPECT_EQ(img.get(20, 24), (Color{0x00, 0x8A, 0xFF, 77}));
  EXPECT_EQ(img.get(5, 5), (Color{10, 20, 30, 77}));
  EXPECT_EQ(img.get(34, 24), (Color{10, 20, 30, 77}));

  // The same as the two-image formulation: a gradient image, a mask, and the integer blend.
  Image ref = filled(40, 30, Color{10, 20, 30, 77});
  // The gradient and mask have the size of the box and start at zero, so their pixel (x, y)
  // belongs at (5 + x, 5 + y) in the reference.
  Image g(30, 20);
  gradV(g, unpack(hexColor(0xFFB21A)), unpack(hexColor(0xFF8A00)));
  Mask m = maskRR(30, 20, 10);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      unsigned a = m.at(x, y);
      if (!a) continue;
      std::uint8_t* d = ref.at(5 + x, 5 + y);
      const std::uint8_t* s = g.at(x, y);
      // Stopping at three channels is what preserves alpha. The division truncates: red 255 over
      // 30 at mask 128 is (32640 + 3810) / 255 = 142.9, stored as 142. gradRR has to round the
      // same way to match byte for byte.
      for (int i = 0; i < 3; ++i)
        d[i] = static_cast<std::uint8_t>((s[i] * a + d[i] * (255 - a)) / 255);
    }
  }
  EXPECT_EQ(img.pix, ref.pix);
}

TEST(Raster, MaskRR) {
  Mask sq = maskRR(10, 10, 0);
  for (auto v : sq.a) ASSERT_EQ(v, 255);
  Mask round = maskRR(10, 10, 50);
  EXPECT_EQ(round.at(0, 0), 0);
  EXPECT_EQ(round.at(9, 0), 0);
  EXPECT_EQ(round.at(0, 9), 0);
  EXPECT_EQ(round.at(9, 9), 0);
  EXPECT_EQ(round.at(4, 4), 255);
  EXPECT_EQ(round.at(5, 5), 255);
  Mask thumb = maskRR(76, 42, 8);
  EXPECT_EQ(thumb.at(0, 0), 0);
  EXPECT_EQ(thumb.at(38, 0), 255);
  EXPECT_EQ(thumb.at(0, 21), 255);
  // With radius 8 the arc is centred on (8, 8). Pixel (2, 2) reaches from 8.49 to 7.07 away from
  // it, so the arc crosses the pixel. Pixel (1, 1) comes no nearer than 8.49 and stays empty.
  EXPECT_GT(thumb.at(2, 2), 0);
  EXPECT_LT(thumb.at(2, 2), 255);
  EXPECT_EQ(thumb.at(1, 1), 0);
  EXPECT_EQ(maskRR(0, 5, 2).a.size(), 0u);
}

TEST(Raster, SwapRBTwiceRestoresAndLeavesTheInput) {
  Image img(3, 2);
  // The 24 bytes run 1, 8, 15 up to 162, all different, so any byte that ends up in the wrong
  // place is noticed.
  for (std::size_t i = 0; i < img.pix.size(); ++i)
    img.pix[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const Image orig = img;
  Image once = swapRB(img);
  EXPECT_EQ(img.pix, orig.pix);
  // Color takes blue first, so passing r in that position spells out the exchange; green and alpha
  // keep their places.
  EXPECT_EQ(once.get(1, 1),
            (Color{orig.get(1, 1).r, orig.get(1, 1).g, orig.get(1, 1).b, orig.get(1, 1).a}));
  Image twice = swapRB(once);
  EXPECT_EQ(twice.pix, orig.pix);
  EXPECT_EQ(twice.x1, 3);
  EXPECT_EQ(twice.y1, 2);
}

TEST(Raster, WidgetShapesLandWhereTheyShould) {
  struct Case {
    const char* what;
    int w, h;
    int x0, y0, x1, y1, r;
    std::initializer_list<Probe> probes;
  };
  // Probes sit on both sides of each half-open edge: the underline covers x from 472 to 527, so
  // 471 and 528 must stay background. The last case is the server dot scaled by 1.5 with fractions
  // dropped, for example 57 × 1.5 = 85.5 becoming 85.
  const Case cases[] = {
      {"nav underline",
       1000,
       44,
       472,
       40,
       528,
       43,
       2,
       {{500, 41, Want::exact},
        {471, 41, Want::bg},
        {528, 41, Want::bg},
        {500, 39, Want::bg},
        {500, 43, Want::bg},
        {472, 41, Want::rim},
        {527, 41, Want::rim}}},
      {"main-server bar",
       200,
       100,
       14,
       51,
       17,
       75,
       2,
       {{15, 63, Want::exact},
        {13, 63, Want::bg},
        {17, 63, Want::bg},
        {15, 50, Want::bg},
        {15, 75, Want::bg},
        {14, 63, Want::exact},
        {16, 63, Want::exact}}},
      {"server dot",
       200,
       100,
       30,
       57,
       42,
       69,
       6,
       {{36, 63, Want::exact}, {29, 63, Want::bg}, {42, 63, Want::bg}, {30, 57, Want::bg}}},
      {"scale 1.5 dot",
       200,
       100,
       45,
       85,
       63,
       103,
       9,
       {{54, 94, Want::exact},
        {44, 94, Want::bg},
        {63, 94, Want::bg},
        {45, 85, Want::bg},
        {45, 94, Want::rim}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = filled(c.w, c.h, kBg);
    fillRR(img, c.x0, c.y0, c.x1, c.y1, c.r, kAccent);
    expectUntouchedOutside(img, c.x0, c.y0, c.x1, c.y1, kBg);
    checkProbes(img, kAccent, kBg, c.probes);
  }
}

TEST(Raster, ProgressFillAtOnePercentAndHalf) {
  const Color top = unpack(hexColor(0xFFB21A)), bottom = unpack(hexColor(0xFF8A00));
  struct Case {
    int f;
  };
  // A fill of 12 is as wide as the bar is high, which makes it a full circle; 400 is half of the
  // 800-wide track.
  for (auto [f] : std::array<Case, 2>{{{12}, {400}}}) {
    Image img(800, 12);
    fillRR(img, 0, 0, 800, 12, 6, kBorder);
    // Taken before the gradient goes on, so everything right of the fill and the shared rounded
    // corner can be compared with the bare track.
    const Image track = img;
    gradRR(img, 0, 0, f, 12, 6, top, bottom);
    for (int y = 0; y < 12; ++y) {
      for (int x = f; x < 800; ++x) ASSERT_EQ(img.get(x, y), track.get(x, y)) << x << "," << y;
    }
    // Only the wide fill has a fully covered pixel in its top row. At 12 the circle merely grazes
    // that row, so the pixel is compared with itself.
    EXPECT_EQ(img.get(f / 2, 0).g, f > 12 ? 0xB2 : img.get(f / 2, 0).g);
    EXPECT_EQ(img.get(f / 2, 6), (Color{11, 156, 255, 255}));
    EXPECT_EQ(img.get(0, 0), track.get(0, 0));
  }
}

TEST(Raster, NonZeroCoverage) {
  // Two overlapping squares wound the same way cover once; a hole wound the other way is empty.
  Raster z;
  z.reset(20, 20);
  // With y growing downwards, the first branch runs clockwise on screen and the second
  // anticlockwise. Opposite directions add winding of opposite sign.
  auto square = [&](float x0, float y0, float x1, float y1, bool cw) {
    z.moveTo(x0, y0);
    if (cw) {
      z.lineTo(x1, y0), z.lineTo(x1, y1), z.lineTo(x0, y1);
    } else {
      z.lineTo(x0, y1), z.lineTo(x1, y1), z.lineTo(x1, y0);
    }
    z.close();
  };
  square(2, 2, 12, 12, true);
  square(6, 6, 16, 16, true);
  Mask m = z.coverage();
  // Pixel (8, 8) lies in both squares and has winding 2, yet its coverage must stop at 255 like
  // that of a pixel inside one square.
  EXPECT_EQ(m.at(8, 8), 255);
  EXPECT_EQ(m.at(3, 3), 255);
  EXPECT_EQ(m.at(14, 14), 255);
  EXPECT_EQ(m.at(14, 3), 0);
  z.reset(20, 20);
  square(2, 2, 18, 18, true);
  square(6, 6, 14, 14, false);
  m = z.coverage();
  EXPECT_EQ(m.at(3, 3), 255);
  // The outer square adds one turn and the inner one takes it away, so the winding here is zero
  // and the pixel counts as outside.
  EXPECT_EQ(m.at(10, 10), 0);
}

TEST(Raster, CubicCircleHasTheRightArea) {
  Raster z;
  z.reset(64, 64);
  // rrPath takes the radius before the box. Radius 20 on a 40 × 40 box is a circle of area 400π,
  // about 1257 pixels, and the 0.5% tolerance allows roughly 6.
  rrPath(z, 20, 12, 12, 52, 52);
  Mask m = z.coverage();
  double sum = 0;
  for (auto v : m.a) sum += v / 255.0;
  EXPECT_NEAR(sum, 3.14159265 * 400, 3.14159265 * 400 * 0.005);
  // The buffers are left clean: the next path starts from nothing.
  z.reset(64, 64);
  rrPath(z, 0, 0, 0, 4, 4);
  m = z.coverage();
  double sum2 = 0;
  for (auto v : m.a) sum2 += v / 255.0;
  EXPECT_DOUBLE_EQ(sum2, 16.0);
}

TEST(Raster, AnUndrawnPathDoesNotLeakIntoTheNext) {
  Raster z;
  z.reset(30, 30);
  rrPath(z, 5, 1, 1, 29, 29);
  // 30 × 30 and 10 × 90 both hold 900 cells, so a buffer sized by cell count would fit unchanged.
  // The old path must go because of the reset, not because of a resize.
  z.reset(10, 90);  // another shape of area: the old path is dropped
  z.moveTo(0, 0);
  z.lineTo(10, 0);
  z.lineTo(10, 1);
  z.lineTo(0, 1);
  Mask m = z.coverage();
  int covered = 0;
  for (auto v : m.a) covered += v != 0;
  EXPECT_EQ(covered, 10);
}

TEST(Raster, PathsOutsideTheAreaAreClippedSafely) {
  Raster z;
  z.reset(10, 10);
  z.moveTo(-50, -50);
  z.lineTo(60, -20);
  z.cubicTo(90, 40, 20, 90, 5, 200);
  z.lineTo(-30, 30);
  Mask m = z.coverage();
  // For this wild path only the mask's size is checked: the point is that far-off lines and curves
  // can be processed at all.
  EXPECT_EQ(m.w, 10);
  // A shape covering the whole area from far outside covers every pixel.
  z.reset(10, 10);
  rrPath(z, 0, -100, -100, 100, 100);
  m = z.coverage();
  for (auto v : m.a) ASSERT_EQ(v, 255);
  // Non-finite points are ignored.
  z.reset(10, 10);
  z.moveTo(0, 0);
  z.lineTo(NAN, 5);
  z.lineTo(INFINITY, 5);
  // Dropping both bad points leaves a lone starting point, which encloses nothing, so the whole
  // mask must be zero.
  m = z.coverage();
  for (auto v : m.a) ASSERT_EQ(v, 0);
}

TEST(Raster, BlendOverStraightAlpha) {
  Image dst = filled(4, 4, Color{0, 0, 0, 255});
  Image src(2, 2);
  src.set(0, 0, Color{255, 255, 255, 255});
  src.set(1, 0, Color{255, 255, 255, 128});
  src.set(0, 1, Color{255, 255, 255, 0});
  blendOver(dst, src, 3, 3);  // only (0, 0) of src lands, at (3, 3)
  EXPECT_EQ(dst.get(3, 3), (Color{255, 255, 255, 255}));
  EXPECT_EQ(dst.get(2, 2), (Color{0, 0, 0, 255}));
  blendOver(dst, src, 0, 0);
  // White at alpha 128 over opaque black gives 255 × 128 / 255 = 128 in each colour channel, while
  // alpha stays at 255.
  EXPECT_EQ(dst.get(1, 0), (Color{128, 128, 128, 255}));
  EXPECT_EQ(dst.get(0, 1), (Color{0, 0, 0, 255}));
  Image clear(1, 1);
  blendOver(clear, src, -1, 0);  // src (1, 0) over transparent: its own colour and alpha
  EXPECT_EQ(clear.get(0, 0), (Color{255, 255, 255, 128}));
}

// Against the rule pixel by pixel: images with offset bounds, placed partly outside on every
// side, with opaque runs, transparent and partly transparent pixels mixed along the rows.
TEST(Raster, BlendOverMatchesThePixelRuleWhereverItLands) {
  // A fixed seed repeats the same pixels on every run. Taking the remainder by hand also keeps
  // them equal across standard libraries, which may implement their distributions differently.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Image src(3, -2, 12, 5);  // 9×7 with its first pixel at (3, −2)
  for (int y = src.y0; y < src.y1; ++y) {
    for (int x = src.x0; x < src.x1; ++x) {
      // Kind 0 is fully transparent, kind 1 has an alpha from 1 to 254, and kinds 2 and 3 are
      // opaque. Opaque pixels are thus common enough to form runs.
      const int kind = pick(4);
      const std::uint8_t a = kind == 0   ? 0
                             : kind == 1 ? static_cast<std::uint8_t>(1 + pick(254))
                                         : 255;
      src.set(x, y,
              Color{static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)),
                    static_cast<std::uint8_t>(pick(256)), a});
    }
  }
  // The target spans x from −2 to 13 and y from −1 to 12. The 9 × 7 source lies wholly inside it
  // at (2, 3), crosses a corner at (−5, −4), (8, −3), (9, 8) and (−3, 10), and misses it entirely
  // at (−20, 0) and (14, 14).
  for (auto [x, y] : {std::pair{-5, -4}, std::pair{-20, 0}, std::pair{2, 3}, std::pair{8, -3},
                      std::pair{9, 8}, std::pair{14, 14}, std::pair{-3, 10}}) {
    Image dst(-2, -1, 14, 13);
    for (int yy = dst.y0; yy < dst.y1; ++yy) {
      for (int xx = dst.x0; xx < dst.x1; ++xx) {
        dst.set(xx, yy,
                Color{static_cast<std::uint8_t>(pick(256)), 40, 200,
                      static_cast<std::uint8_t>(pick(256))});
      }
    }
    Image want = dst;
    for (int sy = src.y0; sy < src.y1; ++sy) {
      for (int sx = src.x0; sx < src.x1; ++sx) {
        // The source's first pixel lands on (x, y) whatever its own bounds are, so its origin (3,
        // −2) is subtracted first.
        const int dx = x + (sx - src.x0), dy = y + (sy - src.y0);
        if (!want.contains(dx, dy)) continue;
        const Color s = src.get(sx, sy);
        Color d = want.get(dx, dy);
        // Alpha 0 has to be skipped, not mixed: over a fully transparent target the combined alpha
        // would be zero and the division below would fail.
        if (s.a == 255) {
          d = s;
        } else if (s.a != 0) {
          // dw is the target's remaining weight and oa the combined alpha, at most 255. Source
          // alpha 128 over 100 gives dw = 50 and oa = 178; channel 200 over 40 then becomes (25600
          // + 2000 + 89) / 178 = 155. Adding half the divisor rounds to nearest.
          const unsigned dw = (d.a * (255u - s.a) + 127) / 255, oa = s.a + dw;
          auto mix = [&](unsigned sc, unsigned dc) {
            return static_cast<std::uint8_t>((sc * s.a + dc * dw + oa / 2) / oa);
          };
          d = Color{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r), static_cast<std::uint8_t>(oa)};
        }
        want.set(dx, dy, d);
      }
    }
    blendOver(dst, src, x, y);
    EXPECT_EQ(dst.pix, want.pix) << "at " << x << ", " << y;
  }
}

}  // namespace
}  // namespace zentar
