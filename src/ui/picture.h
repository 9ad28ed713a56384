// Pictures: JPEG and PNG decoding (stb_image) and the two pictures compiled into the program,
// the banner and the icon. Scaling (scaleCR) is core's, declared here too through its header.
//
// Decoded pictures are in red-green-blue-alpha order; swapRB turns them into the working order.
#pragma once

#include <string>
#include <string_view>

#include "core/image_scale.h"
#include "core/result.h"
#include "ui/raster.h"

namespace zentar {

struct PictureSize {
  int w = 0, h = 0;
};

// Width and height from a JPEG's or PNG's header, without decoding the picture.
Result<PictureSize> pictureSize(std::string_view bytes);

// Decodes a JPEG or PNG (recognised by content) into an RGBA image with bounds (0, 0)-(w, h).
// Refuses pictures wider or higher than maxSide before anything is decoded.
Result<Image> decodePicture(std::string_view bytes, int maxSide = 16384);

// The embedded pictures' bytes.
std::string_view bannerJpeg();
std::string_view iconPng();

// The icon picture decoded (RGBA, 256×256); a fully transparent 16×16 image when decoding fails.
Image iconImage();

// The banner prepared once at start: the embedded JPEG decoded and scaled to 1000×240 (RGBA).
// An error when the picture cannot be decoded.
Result<Image> prepareBanner();

}  // namespace zentar
