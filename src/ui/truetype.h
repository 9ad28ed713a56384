// TrueType fonts read from a file's bytes (stb_truetype), checked before use so that a damaged
// or truncated file is refused instead of read past its end, and their text laid out as outlines
// for our rasteriser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/raster.h"

namespace zentar {

class TrueType {
 public:
  // The first font of a TrueType file (glyf outlines). Null when the bytes are not a font whose
  // tables lie inside them.
  static std::shared_ptr<const TrueType> parse(std::string bytes);
  ~TrueType();
  TrueType(const TrueType&) = delete;
  TrueType& operator=(const TrueType&) = delete;

  struct VMetrics {
    float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent is negative
  };
  // Metrics at an em of ppem pixels.
  VMetrics vmetrics(float ppem) const;
  // Width of the text's advances at an em of ppem pixels.
  float advance(const std::string& utf8, float ppem) const;
  // Adds the outlines of the text to the path, the first glyph's baseline origin at (x, y) of the
  // raster area. Characters the font lacks show its missing-glyph shape. Returns the pen's
  // advance. Glyphs whose data fails the checks draw nothing.
  float addText(Raster& z, const std::string& utf8, float x, float y, float ppem) const;

 private:
  TrueType() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The code points of UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
std::u32string decodeUtf8(const std::string& s);

}  // namespace zentar
