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

}  // namespace
}  // namespace zentar
