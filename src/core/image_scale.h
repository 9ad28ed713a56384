// Scaling pictures: our separable Catmull-Rom scaler, for every picture the program shows
// (banner, covers, thumbnails) and the icons the window and the notification area are given.
#pragma once

#include "core/image.h"

namespace zentar {

// The whole of src scaled onto a new w×h image with a Catmull-Rom kernel (edges clamped); the
// aspect ratio is not kept. Colours are weighed by their alpha (the fourth byte), so transparent
// pixels lend no colour to their neighbours; the three colour bytes are scaled alike, in any
// order. An empty source or size gives an empty image.
Image scaleCR(const Image& src, int w, int h);

}  // namespace zentar
