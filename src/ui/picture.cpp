/*
 * Turns JPEG and PNG bytes into images, and prepares the embedded icon and banner through the same
 * path. decodePicture first has pictureSize read the dimensions from the header, so the side limit
 * is applied before stb_image allocates any pixels. Failures travel as error results, except for
 * the icon, which falls back to a blank image.
 */
#include "ui/picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace zentar {

namespace {

bool fitsInt(std::string_view b) {
  // stb_image takes the length as an int.
  return !b.empty() && b.size() <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace

// Read from the headers themselves, so that a picture too large for the decoder still tells its
// size: PNG's IHDR chunk, or the first JPEG start-of-frame marker.
Result<PictureSize> pictureSize(std::string_view bytes) {
  auto u8 = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
  };
  auto be16 = [&](std::size_t i) { return u8(i) << 8 | u8(i + 1); };
  auto be32 = [&](std::size_t i) { return be16(i) << 16 | be16(i + 2); };
  static constexpr char kPng[] = "\x89PNG\r\n\x1a\n";
  // The 8-byte signature is followed by a 4-byte chunk length, the type at 12, the width at 16 and
  // the height at 20, so 24 bytes are enough.
  if (bytes.size() >= 24 && bytes.substr(0, 8) == std::string_view(kPng, 8) &&
      bytes.substr(12, 4) == "IHDR") {
    unsigned w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) return Error::of("картинка повреждена");
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
  }
  if (bytes.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
      if (u8(i) != 0xFF) return Error::of("картинка повреждена");
      unsigned m = u8(i + 1);
      if (m == 0xFF) {  // fill byte
        // Moves one byte only, since the second 0xFF may itself begin the marker.
        ++i;
        continue;
      }
      if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
        i += 2;
        continue;
      }
      unsigned len = be16(i + 2);
      if (len < 2) return Error::of("картинка повреждена");
      // C4, C8 and CC lie in the same range but are not frame headers, so they are skipped by
      // length like other segments.
      bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (sof) {
        // The height and width end at i + 8; a header cut short leaves the loop for the error
        // below it.
        if (i + 9 > bytes.size()) break;
        unsigned h = be16(i + 5), w = be16(i + 7);
        if (w == 0 || h == 0) return Error::of("картинка повреждена");
        return PictureSize{static_cast<int>(w), static_cast<int>(h)};
      }
      // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
      // followed by one at 20.
      i += 2 + len;
    }
    return Error::of("картинка повреждена");
  }
  return Error::of("не картинка JPEG или PNG");
}

Result<Image> decodePicture(std::string_view bytes, int maxSide) {
  auto size = pictureSize(bytes);
  if (!size) return size.error();
  if (!fitsInt(bytes)) return Error::of("картинка повреждена");
  if (size->w <= 0 || size->h <= 0 || size->w > maxSide || size->h > maxSide) {
    return Error::of("картинка слишком большая");
  }
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                      static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!px) return Error::of("картинка повреждена");
  // The limit was checked against the header's size, so a decoder that reports another one is
  // refused; the buffer is freed on this path too.
  if (w != size->w || h != size->h) {
    stbi_image_free(px);
    return Error::of("картинка повреждена");
  }
  Image img(w, h);
  std::memcpy(img.pix.data(), px, img.pix.size());
  stbi_image_free(px);
  return img;
}

Image iconImage() {
  auto img = decodePicture(iconPng());
  if (!img) return Image(16, 16);
  return std::move(*img);
}

Result<Image> prepareBanner() {
  auto img = decodePicture(bannerJpeg());
  if (!img) return img.error();
  return scaleCR(*img, 1000, 240);
}

}  // namespace zentar
