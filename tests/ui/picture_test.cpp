#include "ui/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "ui/headless_canvas.h"

namespace zentar {
namespace {

TEST(Picture, EmbeddedIconIsTheRoundedSquare) {
  Image icon = iconImage();
  ASSERT_EQ(icon.width(), 256);
  ASSERT_EQ(icon.height(), 256);
  // Transparent corners, an opaque orange outline, a dark inside, an orange bolt in the middle.
  EXPECT_EQ(icon.get(0, 0).a, 0);
  EXPECT_EQ(icon.get(255, 255).a, 0);
  Color edge = icon.get(128, 12);  // RGBA order: r in byte 0
  EXPECT_EQ(edge.a, 255);
  EXPECT_GT(edge.b, 200);  // byte 0 is red for a decoded picture
  EXPECT_LT(edge.r, 80);   // byte 2 is blue
  Color inside = icon.get(50, 200);
  EXPECT_EQ(inside.a, 255);
  EXPECT_LT(inside.b, 60);
  Color bolt = icon.get(128, 120);
  EXPECT_GT(bolt.b, 200);
  EXPECT_GT(bolt.g, 100);
}

TEST(Picture, BannerIsPreparedAt1000x240) {
  auto size = pictureSize(bannerJpeg());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->w, 1856);
  EXPECT_EQ(size->h, 576);
  // Baseline JPEG: a start-of-frame 0 marker, no progressive one.
  std::string_view b = bannerJpeg();
  EXPECT_NE(b.find("\xFF\xC0"), std::string_view::npos);
  EXPECT_EQ(b.find("\xFF\xC2"), std::string_view::npos);
  auto img = prepareBanner();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 1000);
  EXPECT_EQ(img->height(), 240);
  // A night picture: mostly dark, every pixel opaque, with orange lights somewhere.
  long sum = 0;
  int orange = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 1000; ++x) {
      Color c = img->get(x, y);
      ASSERT_EQ(c.a, 255);
      sum += c.b + c.g + c.r;
      orange += c.b > 180 && c.g > 90 && c.g < 200 && c.r < 90;  // bytes: red, green, blue
    }
  }
  EXPECT_LT(sum / (3 * 240000), 70);
  EXPECT_GT(orange, 200);
}

TEST(Picture, DecodingRefusesDamagedAndOversizedPictures) {
  // A PNG header that declares 30000×30000 is refused from its header alone.
  std::string huge("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 29);
  huge += std::string(4, '\0');
  auto sz = pictureSize(huge);
  ASSERT_TRUE(sz);
  EXPECT_EQ(sz->w, 30000);
  EXPECT_FALSE(decodePicture(huge, 4096));
  // Truncated and foreign bytes.
  std::string_view jpg = bannerJpeg();
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{200}}) {
    EXPECT_FALSE(decodePicture(jpg.substr(0, cut))) << cut;
  }
  EXPECT_FALSE(decodePicture("<html><body>404 Not Found</body></html>"));
  // A round trip through our PNG encoder.
  Image small(3, 2);
  small.set(0, 0, Color{1, 2, 3, 255});
  small.set(2, 1, Color{200, 100, 50, 128});
  auto png = encodePng(small);
  ASSERT_TRUE(png);
  auto back = decodePicture(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(swapRB(*back).pix, small.pix);
}

TEST(Picture, ScaleCRKeepsFlatColoursAndSizes) {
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
TEST(Picture, ScaleCRFollowsARamp) {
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
TEST(Picture, ScaleCRWeighsColoursByAlpha) {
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
