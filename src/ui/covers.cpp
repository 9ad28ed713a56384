/*
 * Decodes cover bytes after checking the size they declare, and turns a decoded picture into a
 * thumbnail whose rounded corners are mixed with a fixed colour.
 */
#include "ui/covers.h"

#include <cstdint>

#include "ui/palette.h"
#include "ui/picture.h"

namespace zentar {

Result<Image> decodeCover(std::string_view bytes) {
  auto size = pictureSize(bytes);
  if (!size) return size.error();
  if (size->w <= 0 || size->h <= 0 || size->w > kCoverMaxSide || size->h > kCoverMaxSide) {
    return Error::of("обложка больше " + std::to_string(kCoverMaxSide) + "×" +
                     std::to_string(kCoverMaxSide));
  }
  return decodePicture(bytes, kCoverMaxSide);
}

Image roundedThumb(const Image& picture) {
  Image t = scaleCR(picture, kThumbW, kThumbH);
  // The loop below writes through fixed thumbnail coordinates, so a scaled result of another size
  // is replaced by a blank image.
  if (t.width() != kThumbW || t.height() != kThumbH) t = Image(kThumbW, kThumbH);
  Mask m = maskRR(kThumbW, kThumbH, 8);
  // RGBA order here: red first.
  const std::uint8_t s[3] = {0x16, 0x18, 0x1C};
  for (int y = 0; y < kThumbH; ++y) {
    for (int x = 0; x < kThumbW; ++x) {
      unsigned a = m.at(x, y);
      if (a == 255) continue;
      std::uint8_t* p = t.at(x, y);
      // Weighted by mask coverage, alpha untouched: a red of 200 at a = 128 becomes (200·128 +
      // 22·127) / 255 = 111.
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<std::uint8_t>((p[k] * a + s[k] * (255 - a)) / 255);
    }
  }
  return t;
}

}  // namespace zentar
