#include "core/image_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace zentar {
namespace {

// Fills (x0, y0)–(x1, y1), x1 and y1 exclusive, with one colour.
void fillRect(Image& img, int x0, int y0, int x1, int y1, Color c) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) img.set(x, y, c);
  }
}

TEST(ImageScale, ScaleCRKeepsFlatColoursAndSizes) {
  Image src(40, 20);
  fillRect(src, 0, 0, 40, 20, Color{10, 120, 250, 255});
  Image out = scaleCR(src, 77, 9);
  ASSERT_EQ(out.width(), 77);
  ASSERT_EQ(out.height(), 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 77; ++x)
      ASSERT_EQ(out.get(x, y), (Color{10, 120, 250, 255})) << x << "," << y;
  }
  EXPECT_TRUE(scaleCR(Image(), 5, 5).pix.size() == 100u);
  EXPECT_TRUE(scaleCR(src, 0, 5).empty());
}

// The kernel is Catmull-Rom's, centred on the pixels: it carries a straight ramp through exactly
// away from the clamped edges, when enlarging in either direction.
TEST(ImageScale, ScaleCRFollowsARamp) {
  Image across(10, 1), down(1, 10);
  for (int i = 0; i < 10; ++i) {
    const auto v = static_cast<std::uint8_t>(20 * i);
    across.set(i, 0, Color{v, v, v, 255});
    down.set(0, i, Color{v, v, v, 255});
  }
  const Image wide = scaleCR(across, 25, 1), tall = scaleCR(down, 1, 25);
  for (int o = 5; o < 20; ++o) {
    // Output pixel o's centre lies at (o + 0.5) / 2.5 − 0.5 in source pixels.
    const double want = 20 * ((o + 0.5) / 2.5 - 0.5);
    EXPECT_NEAR(wide.get(o, 0).b, want, 0.51) << o;
    EXPECT_NEAR(tall.get(0, o).g, want, 0.51) << o;
  }
}

// A cover with transparent edges: its colour must not bleed towards the black of its
// transparent pixels (scaling with straight alpha gives a dark fringe along the edge).
TEST(ImageScale, ScaleCRWeighsColoursByAlpha) {
  const Color orange{255, 140, 0, 255};  // red, green, blue, alpha as decoded
  Image src(8, 8);
  fillRect(src, 2, 2, 6, 6, orange);  // the rest stays transparent black
  for (auto [w, h] : {std::pair{16, 16}, std::pair{20, 13}, std::pair{5, 5}}) {
    Image out = scaleCR(src, w, h);
    int edge = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Color c = out.get(x, y);
        if (c.a < 16) continue;  // too faint for its colour to matter
        edge += c.a < 240;
        EXPECT_GE(c.b, 245) << w << "x" << h << " at " << x << "," << y << " a" << int(c.a);
        EXPECT_NEAR(c.g, 140, 12) << w << "x" << h << " at " << x << "," << y;
        EXPECT_LE(c.r, 10) << w << "x" << h << " at " << x << "," << y;
      }
    }
    EXPECT_GT(edge, 0) << w << "x" << h << ": the edge has partly transparent pixels";
  }
  // At the same size the picture comes back as it is.
  EXPECT_EQ(scaleCR(src, 8, 8).pix, src.pix);
}

}  // namespace
}  // namespace zentar
