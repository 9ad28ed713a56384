// Plain pixel data shared by every layer: colour values and off-screen images.
//
// Images hold four bytes per pixel in the working order (blue, green, red, alpha), rows top-down,
// with bounds (x0, y0)-(x1, y1) (x1 and y1 exclusive); pixel (x, y) is addressed in the image's
// own coordinates. A new image is all zero (transparent black).
#pragma once

#include <cstdint>
#include <vector>

namespace zentar {

// A toolkit colour value laid out 0x00BBGGRR (red in the low byte), as Windows' COLORREF.
using ColorRef = std::uint32_t;

// The colour value of #RRGGBB as it appears on the screen.
constexpr ColorRef hexColor(std::uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// A colour argument: four bytes in the working order.
struct Color {
  std::uint8_t b = 0, g = 0, r = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// A toolkit colour value unpacked into the working order, with the given alpha.
constexpr Color unpack(ColorRef c, std::uint8_t alpha = 255) {
  return Color{static_cast<std::uint8_t>((c >> 16) & 0xFF),
               static_cast<std::uint8_t>((c >> 8) & 0xFF), static_cast<std::uint8_t>(c & 0xFF),
               alpha};
}

struct Image {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds; x1 and y1 exclusive
  int stride = 0;                      // bytes per row
  std::vector<std::uint8_t> pix;       // stride × height bytes, rows top-down

  Image() = default;
  Image(int w, int h) : Image(0, 0, w, h) {}
  Image(int bx0, int by0, int bx1, int by1) : x0(bx0), y0(by0), x1(bx1), y1(by1) {
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    stride = 4 * (x1 - x0);
    pix.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(y1 - y0), 0);
  }

  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  // The first byte of pixel (x, y); the point must lie inside the bounds.
  std::uint8_t* at(int x, int y) {
    return pix.data() + static_cast<std::size_t>(y - y0) * stride + 4 * (x - x0);
  }
  const std::uint8_t* at(int x, int y) const {
    return pix.data() + static_cast<std::size_t>(y - y0) * stride + 4 * (x - x0);
  }
  std::uint8_t* row(int y) { return at(x0, y); }
  const std::uint8_t* row(int y) const { return at(x0, y); }
  // Pixel (x, y) in working order; transparent black outside the bounds.
  Color get(int x, int y) const {
    if (!contains(x, y)) return {};
    const std::uint8_t* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int x, int y, Color c) {
    if (!contains(x, y)) return;
    std::uint8_t* p = at(x, y);
    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
  }
};

}  // namespace zentar
