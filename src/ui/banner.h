// The banner at the top of the window: the project's picture scaled to the window's width and
// faded into the background, the title, and one line about the main game server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "ui/component.h"
#include "ui/paint.h"
#include "ui/raster.h"

namespace zentar {

inline constexpr const char* kBannerTitle = "ЗЕНТАР · CS 1.6";

// The banner image for w×h device pixels at `scale` device pixels per unit, in the working
// order: `picture` (RGBA, 1000×240, may be null) scaled to the width and cut at the bottom, its
// bottom rows faded into colBg, and the title drawn with the TrueType title font. `titleDrawn`
// tells whether the title font drew it. At scale 1 this is exactly the specified banner.
Image scaleBanner(const Image* picture, int w, int h, double scale, bool& titleDrawn);

// The built banner, kept between paints and rebuilt only when its size changes.
//
// With `release` set, the picture given to the paint is the start-up picture (prepareBanner's)
// and the window holds nothing for the banner but the built image: after the first build
// `release` is called (the picture's owner frees it) and the title font is let go; a later
// build (a new size or DPI) decodes the embedded picture again and reads the font again, which
// gives the same pixels, and keeps both from then on, since a resize builds many times.
struct BannerCache {
  Image img;
  int key = 0;  // device width × 1000 + device height it was built for
  bool titleDrawn = false;
  int rebuilds = 0;
  std::function<void()> release;
  bool released = false;  // release was called: the picture passed in is no longer read
  Image source;           // the picture decoded again after the release
};

// The release the launcher's banner is made with (set before the window is created).
void setBannerRelease(std::function<void()> release);

// The banner over env.banner, the picture prepared at start.
std::unique_ptr<Component> makeBanner(const ComponentEnv& env);

// Paints the banner from `picture` (the start-up picture; null or empty when it failed) and the
// snapshot's line about the main server, building into `cache`.
void bannerPaint(Canvas& c, const PaintCtx& ctx, const Shown& s, const Image* picture,
                 BannerCache& cache);

}  // namespace zentar
