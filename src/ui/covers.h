// Mod pack covers as pictures: a cover's bytes checked and decoded, and the small rounded
// thumbnail the mods list shows.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/result.h"
#include "ui/raster.h"

namespace zentar {

inline constexpr int kThumbW = 76, kThumbH = 42;
// Bodies above this are refused whole.
inline constexpr std::size_t kCoverMaxBytes = 5u * 1024 * 1024;
// Pictures wider or higher than this are refused from their header, before decoding.
inline constexpr int kCoverMaxSide = 4096;

// A cover's bytes decoded (RGBA): refused when the header declares more than 4096 pixels on a
// side (nothing is decoded then) or when the bytes are not a whole JPEG or PNG.
Result<Image> decodeCover(std::string_view bytes);

// The 76×42 thumbnail of a decoded picture (RGBA in, RGBA out): stretched with a Catmull-Rom
// kernel, its corners outside a radius-8 rounded shape blended towards colSurface.
Image roundedThumb(const Image& picture);

}  // namespace zentar
