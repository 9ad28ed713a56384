// Cover and banner pictures for the painters: header sizes and decoding of JPEG and PNG
// (stb_image), and Catmull-Rom stretching (stb_image_resize). Both libraries are compiled
// privately into this unit, so no other unit's copy of them can clash with it.
#pragma once

#include <string_view>

#include "core/result.h"
#include "ui/raster.h"

namespace zentar {

struct ImageSize {
  int w = 0, h = 0;
};

// Width and height from a JPEG's or PNG's header; nothing is decoded.
Result<ImageSize> readImageSize(std::string_view bytes);

// A whole JPEG or PNG (recognised by content) decoded into RGBA, bounds (0, 0)-(w, h); refused
// before decoding when wider or higher than maxSide.
Result<Image> readImage(std::string_view bytes, int maxSide);

// The whole of src stretched onto a new w×h image with the Catmull-Rom kernel, edges clamped,
// all four channels alike (any channel order). An empty source or size gives an empty image.
Image stretchCR(const Image& src, int w, int h);

}  // namespace zentar
