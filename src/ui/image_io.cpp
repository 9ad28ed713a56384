/*
 * Reads picture sizes, decodes pictures and resizes them, all through stb. readImage goes through
 * readImageSize first, so the length check and the side limit both come before any pixels are
 * decoded. Decoded pixels are copied into an Image and stb's buffer is freed; stretchCR works on
 * such images and allocates its own result.
 */
#include "ui/image_io.h"

#include <climits>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zentar {

namespace {
// stb takes the length as an int, so a longer input would be changed by the cast; both stb calls
// rely on this check.
bool fits(std::string_view bytes) { return !bytes.empty() && bytes.size() <= INT_MAX; }
const stbi_uc* data(std::string_view bytes) {
  return reinterpret_cast<const stbi_uc*>(bytes.data());
}
}  // namespace

Result<ImageSize> readImageSize(std::string_view bytes) {
  int w = 0, h = 0, n = 0;
  if (!fits(bytes) ||
      !stbi_info_from_memory(data(bytes), static_cast<int>(bytes.size()), &w, &h, &n)) {
    return Error::of("не JPEG и не PNG");
  }
  return ImageSize{w, h};
}

Result<Image> readImage(std::string_view bytes, int maxSide) {
  auto size = readImageSize(bytes);
  if (!size) return size.error();
  // Judged from the header, so a small file that declares a huge picture is refused before memory
  // is taken for its pixels.
  if (size->w <= 0 || size->h <= 0 || size->w > maxSide || size->h > maxSide) {
    return Error::of("картинка больше " + std::to_string(maxSide) + " точек по стороне");
  }
  int w = 0, h = 0, n = 0;
  // The final 4 asks for four channels whatever the file holds, which the copy below relies on; n
  // receives the file's own count.
  stbi_uc* px = stbi_load_from_memory(data(bytes), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!px) return Error::of(std::string("картинка не читается: ") + stbi_failure_reason());
  Image img(w, h);
  // Copied row by row: stb's rows are packed at w * 4 bytes, while the image's rows are reached
  // through row().
  for (int y = 0; y < h; ++y) {
    std::copy(px + static_cast<std::size_t>(y) * w * 4,
              px + static_cast<std::size_t>(y + 1) * w * 4, img.row(y));
  }
  stbi_image_free(px);
  return img;
}

Image stretchCR(const Image& src, int w, int h) {
  if (src.empty() || w <= 0 || h <= 0) return Image();
  Image out(w, h);
  // The linear setting filters the stored values as they are, with no gamma conversion, and no
  // channel is treated as alpha.
  stbir_resize_uint8_generic(src.pix.data(), src.width(), src.height(), src.stride, out.pix.data(),
                             w, h, out.stride, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                             STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

}  // namespace zentar
