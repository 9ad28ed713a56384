// Floating-point RGB colours for the tools that draw pictures in code (the program's art, the
// demo site's covers): a colour from #RRGGBB and a straight mix of two.
#pragma once

#include <cstdint>

namespace zentar::art {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb hex(std::uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f};
}

inline Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace zentar::art
