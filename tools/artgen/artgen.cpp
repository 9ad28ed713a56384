// Makes the launcher's artwork from code: the banner (a smoky night city, a soldier on a rooftop,
// an orange head-up display in the sky), the icon, and the icon file with five sizes.
//
// Usage: zentar-artgen OUT_DIR [--preview]   (writes banner.jpg, icon.png and icon.ico; with
// --preview also banner-preview.png, the same picture losslessly, for viewers without JPEG)
// The results are committed under assets/; the build does not run this program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "art/rgb.h"
#include "platform/file.h"
#include "ui/fonts.h"
#include "ui/headless_canvas.h"
#include "ui/raster.h"
#include "ui/truetype.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zentar {
namespace {

constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------------------------
// A floating-point RGB canvas, composed in linear-ish light and written out once.

using art::hex;
using art::mix;
using art::Rgb;

// A picture stored row by row, starting black. Channels are plain floats and may pass 1 while
// lights add up; toBytes brings them into range at the end.
struct Pic {
  int w, h;
  std::vector<Rgb> px;
  Pic(int W, int H) : w(W), h(H), px(static_cast<std::size_t>(W) * H) {}
  // Has no bounds check, unlike over and add, so callers must keep x and y inside the picture.
  Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  // Blends c over the pixel and ignores points outside the picture, so shapes may run off the
  // edges. Opacity is capped at 1, since mix would overshoot the colour beyond that.
  void over(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    Rgb& d = at(x, y);
    d = mix(d, c, std::min(a, 1.0f));
  }
  // Adds light instead of covering: overlapping glows grow brighter, and their sum is not capped
  // here.
  void add(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    Rgb& d = at(x, y);
    d.r += c.r * a, d.g += c.g * a, d.b += c.b * a;
  }
};

// Fills the path the builder adds with colour c at opacity a, through our rasteriser.
void fillPath(Pic& p, const std::function<void(Raster&)>& build, Rgb c, float a = 1.0f) {
  // Rasterises the whole canvas on each call, so shapes of one colour are best put into one
  // builder. A pixel is blended once per call however many of those shapes meet there. Half
  // coverage, 128, at opacity 0.8 gives about 0.8 * 128 / 255 = 0.40.
  Raster z;
  z.reset(p.w, p.h);
  build(z);
  Mask m = z.coverage();
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      std::uint8_t v = m.a[static_cast<std::size_t>(y) * p.w + x];
      if (v) p.over(x, y, c, a * v / 255.0f);
    }
  }
}

// Outline helpers: thin strokes as quads and rings, so everything goes through one fill.
void quadLine(Raster& z, float x0, float y0, float x1, float y1, float wdt) {
  float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
  // A line of no length has no direction, and the division by len below would fail.
  if (len <= 0) return;
  // Half the width along the normal, to each side. From (0, 0) to (10, 0) with width 2 the normal
  // is (0, 1) and the corners are (0, 1), (10, 1), (10, -1) and (0, -1).
  float nx = -dy / len * wdt / 2, ny = dx / len * wdt / 2;
  z.moveTo(x0 + nx, y0 + ny);
  z.lineTo(x1 + nx, y1 + ny);
  z.lineTo(x1 - nx, y1 - ny);
  z.lineTo(x0 - nx, y0 - ny);
  z.close();
}
// Four cubic curves, one for each quarter; 0.5523 is the usual handle length for a quarter circle
// of radius 1. With y growing downwards, cw goes from the top to the right. The other direction
// exists for ring.
void circle(Raster& z, float cx, float cy, float r, bool cw = true) {
  const float k = 0.5523f * r;
  if (cw) {
    z.moveTo(cx, cy - r);
    z.cubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    z.cubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    z.cubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    z.cubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  } else {
    z.moveTo(cx, cy - r);
    z.cubicTo(cx - k, cy - r, cx - r, cy - k, cx - r, cy);
    z.cubicTo(cx - r, cy + k, cx - k, cy + r, cx, cy + r);
    z.cubicTo(cx + k, cy + r, cx + r, cy + k, cx + r, cy);
    z.cubicTo(cx + r, cy - k, cx + k, cy - r, cx, cy - r);
  }
  z.close();
}
// The inner circle is wound against the outer one, so it cuts a hole instead of filling the disc.
// The width lies evenly about r: radius 8 and width 2 give circles of 9 and 7.
void ring(Raster& z, float cx, float cy, float r, float wdt) {
  circle(z, cx, cy, r + wdt / 2, true);
  circle(z, cx, cy, r - wdt / 2, false);
}
void arc(Raster& z, float cx, float cy, float r, float a0, float a1, float wdt) {
  // Splits the arc into chords about 4 pixels long, at least four of them. Radius 52 from -1.2 to
  // 1.0 radians is 114.4 pixels long and makes 28 chords. Angles grow clockwise on the screen, as
  // y points down.
  int n = std::max(4, static_cast<int>(std::fabs(a1 - a0) * r / 4));
  for (int i = 0; i < n; ++i) {
    float t0 = a0 + (a1 - a0) * i / n, t1 = a0 + (a1 - a0) * (i + 1) / n;
    quadLine(z, cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1),
             cy + r * std::sin(t1), wdt);
  }
}
// Goes round clockwise when x0 < x1 and y0 < y1, the same way as circle by default; swapped
// corners would reverse the winding.
void rect(Raster& z, float x0, float y0, float x1, float y1) {
  z.moveTo(x0, y0);
  z.lineTo(x1, y0);
  z.lineTo(x1, y1);
  z.lineTo(x0, y1);
  z.close();
}
void poly(Raster& z, std::initializer_list<std::pair<float, float>> pts) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) {
      z.moveTo(x, y);
    } else {
      z.lineTo(x, y);
    }
    first = false;
  }
  z.close();
}

// ---------------------------------------------------------------------------------------------
// Noise

float hash2(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so large or negative lattice coordinates are fine;
  // the same products in int could overflow.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeps 24 bits, as many as a float holds exactly, and maps them to 0 to 1, both ends included.
  return (h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}
float vnoise(float x, float y, int seed) {
  // Floor and not a plain cast, so that cells left of zero work: -0.25 falls in cell -1 with
  // fraction 0.75, where a cast would give cell 0 and fraction -0.25.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // Eases the fractions so that the slope is zero at cell borders; plain linear blending would
  // show the grid as creases.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed), c = hash2(xi, yi + 1, seed),
        d = hash2(xi + 1, yi + 1, seed);
  // Bilinear blend of the four corners, multiplied out. With both fractions at 1 the terms cancel
  // down to d.
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
// Sums layers of noise, each about twice as fine and half as strong as the one before. With five
// layers the sum stays below 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 = 0.96875, or reaches it at
// most. The factor 2.03 and the separate seeds keep the layers' grids from lining up.
float fbm(float x, float y, int seed, int oct = 5) {
  float s = 0, amp = 0.5f, f = 1;
  for (int i = 0; i < oct; ++i) {
    s += amp * vnoise(x * f, y * f, seed + i * 17);
    f *= 2.03f;
    amp *= 0.5f;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// Banner

constexpr int kW = 1856, kH = 576;
constexpr float kHorizon = 300;  // where the city meets the sky
constexpr float kRoof = 330;     // the rooftop's edge, right side
const Rgb kOrange = hex(0xFF9A1F);
const Rgb kHud = hex(0xFFA62B);

// Assigns the pixels instead of blending, so it must be the first layer; anything painted earlier
// would be lost.
void sky(Pic& p) {
  Rgb top = hex(0x07080B), mid = hex(0x15151A), low = hex(0x3A2616);
  for (int y = 0; y < p.h; ++y) {
    float t = y / kHorizon;
    // Two gradients joined at t = 0.6: the middle colour is reached at row 180 and the low one at
    // row 300. Rows below the horizon keep the low colour.
    Rgb base =
        t < 0.6f ? mix(top, mid, t / 0.6f) : mix(mid, low, std::min(1.0f, (t - 0.6f) / 0.4f));
    for (int x = 0; x < p.w; ++x) {
      // City glow: warm, strongest over the centre-left of the skyline.
      float gx = (x - 760.0f) / 900.0f, gy = (y - kHorizon) / 170.0f;
      // A wide oval of light centred on (760, 300), where it peaks at 0.55 and so adds 0.42 * 0.55
      // = 0.23 of red.
      float glow = std::exp(-(gx * gx + gy * gy)) * 0.55f;
      Rgb c = base;
      c.r += 0.42f * glow, c.g += 0.2f * glow, c.b += 0.05f * glow;
      p.at(x, y) = c;
    }
  }
}

void smoke(Pic& p, float y0, float y1, float alpha, int seed, float scale) {
  for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
    // Fades the layer in and out over its height, so that it has no hard upper or lower edge: a
    // layer from 0 to 320 is densest at row 160.
    float band = std::sin(kPi * (y - y0) / (y1 - y0));
    for (int x = 0; x < p.w; ++x) {
      // The noise runs faster down than across, which draws the smoke out sideways, and the y term
      // in x slants it.
      float n = fbm(x * scale + y * scale * 0.35f, y * scale * 2.2f, seed);
      // Noise of 0.38 or less leaves clear air; full density comes at about 0.83.
      float d = std::clamp((n - 0.38f) * 2.2f, 0.0f, 1.0f) * band;
      if (d <= 0) continue;
      // Lit from below by the city: warmer near the horizon.
      float warm = std::clamp((y - 120.0f) / 220.0f, 0.0f, 1.0f);
      // The square holds the warm tint back until near the horizon: at row 230 warm is 0.5 but
      // only a quarter of the warm colour is mixed in.
      Rgb c = mix(hex(0x2F3034), hex(0x6A4528), warm * warm);
      p.over(x, y, c, d * alpha);
    }
  }
}

struct Building {
  float x0, x1, top;
  bool antenna;
};

// Plans the buildings first, then fills them, then lights their windows, so the windows lie on top
// of the bodies. A smaller top is a taller building, since y points down. The generator is shared
// with later layers: one more or one fewer draw here changes everything drawn from it afterwards.
void skyline(Pic& p, std::mt19937& rng, float base, float minTop, float maxTop, float minW,
             float maxW, Rgb body, float winDensity, Rgb win, float winAlpha, float x0, float x1) {
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<Building> bs;
  for (float x = x0; x < x1;) {
    float w = minW + (maxW - minW) * u(rng);
    // The power pulls the tops towards minTop, the tall end. For 150 to 300 a draw of 0.5 becomes
    // about 0.41 and gives 211 instead of 225.
    float top = minTop + (maxTop - minTop) * std::pow(u(rng), 1.3f);
    bs.push_back({x, x + w, top, u(rng) < 0.18f});
    // The step is 0.75 to 1.1 times the width, so neighbours mostly overlap and sometimes leave a
    // gap. The loop header has no step of its own; this line ends the loop.
    x += w * (0.75f + 0.35f * u(rng));
  }
  fillPath(
      p,
      [&](Raster& z) {
        for (auto& b : bs) {
          // Bodies reach far below the base line, so no gap opens under the skyline; later layers
          // cover their feet.
          rect(z, b.x0, b.top, b.x1, base + 400);
          if (b.antenna) {
            float cx = (b.x0 + b.x1) / 2;
            rect(z, cx - 1.2f, b.top - 26, cx + 1.2f, b.top);
            rect(z, cx - 5, b.top - 6, cx + 5, b.top);
          }
        }
      },
      body);
  // Lit windows: small warm cells on a grid, a few brighter.
  for (auto& b : bs) {
    // A grid of 6 by 7 pixels with lit cells of 2 by 3, which leaves dark walls between them. Rows
    // may pass the bottom of the picture; over drops those pixels.
    for (float y = b.top + 6; y < base + 260; y += 7) {
      for (float x = b.x0 + 4; x < b.x1 - 4; x += 6) {
        float r = u(rng);
        if (r > winDensity) continue;
        // Reuses r, which is already below winDensity here, so about 15 in 100 lit windows get the
        // 1.6 boost. With winAlpha 0.55 the brightest reaches 0.88.
        float a = winAlpha * (0.35f + 0.65f * u(rng)) * (r < winDensity * 0.15f ? 1.6f : 1.0f);
        for (int dy = 0; dy < 3; ++dy) {
          for (int dx = 0; dx < 2; ++dx)
            p.over(static_cast<int>(x) + dx, static_cast<int>(y) + dy, win, a);
        }
      }
    }
    if (b.antenna) {
      float cx = (b.x0 + b.x1) / 2;
      // A small red lamp on the mast's tip, 26 pixels above the roof: 0.5 of the colour at its
      // centre, fading with distance. It is added as light, so it glows over whatever lies behind.
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
          p.add(static_cast<int>(cx) + dx, static_cast<int>(b.top - 26) + dy, hex(0xFF3A20),
                0.5f * std::exp(-d));
        }
      }
    }
  }
}

void glowDot(Pic& p, float cx, float cy, float r, Rgb c, float a) {
  // Three radii and a margin: at that distance the wide halo is down to exp(-8.1), so the square's
  // edge does not show. The radius must be above zero, since distances are divided by it.
  int R = static_cast<int>(r * 3) + 2;
  for (int y = -R; y <= R; ++y) {
    for (int x = -R; x <= R; ++x) {
      float d = std::sqrt(static_cast<float>(x * x + y * y)) / r;
      // A wide faint halo plus a narrow bright core. The centre gets 1.45 times a, which may pass
      // 1; add allows that.
      float v = a * (std::exp(-d * d * 0.9f) * 0.55f + std::exp(-d * d * 9.0f) * 0.9f);
      p.add(static_cast<int>(cx) + x, static_cast<int>(cy) + y, c, v);
    }
  }
}

// Street lights along roads that run into the distance.
void streets(Pic& p, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0, 1);
  struct Road {
    float x0, y0, x1, y1;
  };
  const Road roads[] = {{-40, 372, 1180, 318},
                        {60, 420, 1150, 338},
                        {420, 520, 1120, 352},
                        {-20, 330, 900, 306},
                        {980, 318, 1300, 300}};
  // Roads are listed from their near end to their far end, with 29 lamps on each.
  for (auto& r : roads) {
    for (int i = 0; i <= 28; ++i) {
      float t = i / 28.0f;
      float x = r.x0 + (r.x1 - r.x0) * t, y = r.y0 + (r.y1 - r.y0) * t;
      // Shrinks and dims the lamps with distance. The radius goes from 5.7 to 7.2 at the near end
      // down to 3.25 to 3.7 at the far end, and the strength from 0.85 to 0.64.
      float near = 1.0f - t * 0.7f;
      glowDot(p, x, y, 2.2f + 5.0f * near * (0.7f + 0.3f * u(rng)), hex(0xFF8A1A),
              0.55f + 0.3f * near);
    }
  }
  // Scattered lights between the blocks.
  for (int i = 0; i < 140; ++i) {
    float x = u(rng) * 1250, y = 300 + u(rng) * 200;
    glowDot(p, x, y, 1.2f + 2.5f * u(rng), u(rng) < 0.8f ? hex(0xFF9A30) : hex(0xFFE0A0),
            0.35f + 0.4f * u(rng));
  }
}

// The rooftop on the right: parapet, pipes, air-conditioning boxes, a railing, a vent stack.
void rooftop(Pic& p) {
  const Rgb dark = hex(0x0A0A0B), dark2 = hex(0x121214), rim = hex(0x5A3A1C);
  // The roof slab, its edge lit faintly by the city.
  fillPath(
      p,
      [](Raster& z) {
        // The roof's upper edge slopes from 336 on the left to 326 on the right. The rim line
        // below repeats its two end points, so both must move together.
        poly(z, {{1130, kRoof + 6}, {1856, kRoof - 4}, {1856, 576}, {1110, 576}});
      },
      dark);
  fillPath(
      p, [](Raster& z) { quadLine(z, 1130, kRoof + 6, 1856, kRoof - 4, 1.6f); }, rim, 0.8f);
  // Air-conditioning boxes with fan grilles.
  struct Box {
    float x0, y0, x1, y1;
  };
  // The lower edges differ because they follow the sloping roof to within about two pixels; at x =
  // 1200 the roof is at 335, where the first box ends.
  for (Box b : {Box{1200, 262, 1330, kRoof + 5}, Box{1690, 270, 1830, kRoof - 3},
                Box{1330, 290, 1400, kRoof + 4}}) {
    fillPath(
        p, [&](Raster& z) { rect(z, b.x0, b.y0, b.x1, b.y1); }, dark2);
    fillPath(
        p, [&](Raster& z) { quadLine(z, b.x0, b.y0 + 0.8f, b.x1, b.y0 + 0.8f, 1.4f); }, rim, 0.7f);
    fillPath(
        p,
        [&](Raster& z) {
          for (float y = b.y0 + 10; y < b.y1 - 6; y += 6)
            quadLine(z, b.x0 + 8, y, b.x1 - 8, y, 1.0f);
        },
        hex(0x1C1C1F));
    // The fan takes its radius from the shorter side: the first box is 130 by 73, so the radius is
    // about 23.
    float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2 + 2,
          r = std::min(b.x1 - b.x0, b.y1 - b.y0) * 0.32f;
    fillPath(
        p, [&](Raster& z) { ring(z, cx, cy, r, 2.0f); }, hex(0x26262A));
  }
  // Pipes: a long run along the parapet with an elbow rising into a vent stack.
  fillPath(
      p,
      [](Raster& z) {
        // rrPath takes the corner radius first, then left, top, right and bottom. The upright
        // pieces run down into the level pipes, so that the joints show no gap.
        rrPath(z, 6, 1140, 312, 1500, 324);
        rrPath(z, 6, 1460, 236, 1474, 324);
        rrPath(z, 3, 1452, 228, 1482, 240);
        rrPath(z, 5, 1600, 300, 1856, 310);
        rrPath(z, 4, 1640, 250, 1650, 306);
        rrPath(z, 2, 1632, 244, 1658, 252);
      },
      hex(0x141416));
  fillPath(
      p,
      [](Raster& z) {
        // Highlights one or two pixels inside the tops of the level pipes and the left side of the
        // stack, which face the city. They repeat the pipes' coordinates and must move with them.
        quadLine(z, 1140, 313, 1500, 313, 1.2f);
        quadLine(z, 1461, 238, 1461, 312, 1.2f);
        quadLine(z, 1600, 301, 1856, 301, 1.0f);
      },
      rim, 0.55f);
  // Railing at the left end of the roof.
  fillPath(
      p,
      [](Raster& z) {
        quadLine(z, 1134, 282, 1196, 280, 2.2f);
        // Posts at 1136, 1156, 1176 and 1196, each reaching down to the roof's left height.
        for (float x = 1136; x <= 1196; x += 20) quadLine(z, x, 281, x, kRoof + 6, 2.0f);
      },
      hex(0x101012));
}

// Builds the soldier's silhouette, standing at (fx, fy) (between the feet) facing left, with the
// rifle held low across the body.
void soldierShape(Raster& z, float fx, float fy) {
  // All points are offsets from the feet: negative y is up, and negative x is forward, since the
  // figure faces left. The helmet's top is about 280 above the ground.
  auto X = [fx](float v) { return fx + v; };
  auto Y = [fy](float v) { return fy + v; };
  // Legs and boots.
  poly(z, {{X(-30), Y(-128)},
           {X(-6), Y(-128)},
           {X(-12), Y(-62)},
           {X(-20), Y(-8)},
           {X(-10), Y(-6)},
           {X(-8), Y(0)},
           {X(-44), Y(0)},
           {X(-40), Y(-10)},
           {X(-36), Y(-64)}});
  poly(z, {{X(-4), Y(-128)},
           {X(24), Y(-128)},
           {X(26), Y(-66)},
           {X(30), Y(-10)},
           {X(36), Y(-6)},
           {X(38), Y(0)},
           {X(6), Y(0)},
           {X(8), Y(-10)},
           {X(6), Y(-64)}});
  rrPath(z, 4, X(-40), Y(-74), X(-22), Y(-56));  // knee pad
  rrPath(z, 4, X(6), Y(-76), X(26), Y(-58));
  // Torso with plate carrier and pouches.
  z.moveTo(X(-36), Y(-214));
  z.cubicTo(X(-20), Y(-222), X(18), Y(-222), X(32), Y(-212));
  z.lineTo(X(30), Y(-130));
  z.lineTo(X(-32), Y(-124));
  z.close();
  rrPath(z, 5, X(-40), Y(-200), X(28), Y(-150));
  rrPath(z, 3, X(-42), Y(-166), X(-24), Y(-142));
  rrPath(z, 3, X(-22), Y(-168), X(-6), Y(-144));
  rrPath(z, 3, X(-4), Y(-168), X(12), Y(-144));
  // Backpack.
  rrPath(z, 8, X(22), Y(-214), X(48), Y(-140));
  rrPath(z, 3, X(42), Y(-226), X(48), Y(-212));  // antenna base
  quadLine(z, X(45), Y(-226), X(60), Y(-300), 1.6f);
  // Neck, head, helmet, headset and microphone.
  rrPath(z, 4, X(-12), Y(-232), X(8), Y(-212));
  rrPath(z, 9, X(-20), Y(-262), X(8), Y(-228));
  z.moveTo(X(-28), Y(-254));
  z.cubicTo(X(-28), Y(-284), X(16), Y(-290), X(20), Y(-258));
  z.lineTo(X(22), Y(-250));
  z.lineTo(X(-30), Y(-250));
  z.close();
  rrPath(z, 3, X(-34), Y(-256), X(-20), Y(-250));   // helmet brim, forward
  rrPath(z, 2, X(-16), Y(-276), X(-2), Y(-266));    // night-vision mount
  rrPath(z, 6, X(-2), Y(-256), X(14), Y(-236));     // ear cup
  quadLine(z, X(6), Y(-272), X(4), Y(-252), 3.0f);  // headband
  // The microphone's arm is a closed sliver: one curve out to the mouth and a second one back,
  // about 3 pixels lower, because a path can only be filled here and not stroked.
  z.moveTo(X(-2), Y(-240));
  z.cubicTo(X(-10), Y(-232), X(-20), Y(-232), X(-26), Y(-236));
  z.lineTo(X(-26), Y(-233.5f));
  z.cubicTo(X(-20), Y(-229), X(-10), Y(-229), X(-2), Y(-237));
  z.close();
  // Arms: the rear one bent to the grip, the forward one along the handguard.
  poly(z, {{X(14), Y(-212)},
           {X(30), Y(-206)},
           {X(30), Y(-170)},
           {X(8), Y(-150)},
           {X(-4), Y(-160)},
           {X(14), Y(-176)}});
  poly(z, {{X(-26), Y(-210)},
           {X(-40), Y(-204)},
           {X(-58), Y(-170)},
           {X(-78), Y(-158)},
           {X(-72), Y(-148)},
           {X(-48), Y(-160)},
           {X(-26), Y(-186)}});
  // Rifle, low ready: stock at the hip, muzzle forward and down.
  float sx = X(26), sy = Y(-176), mx = X(-150), my = Y(-132);
  // The two ends set the rifle's place and slant. They are about 181 apart, which the parts below
  // count on: the muzzle device ends at 182.
  float dx = mx - sx, dy = my - sy, len = std::sqrt(dx * dx + dy * dy);
  float ux = dx / len, uy = dy / len, vx = -uy, vy = ux;  // along the barrel, and "up" from it
  auto P = [&](float a, float b) {
    return std::pair<float, float>{sx + ux * a - vx * b, sy + uy * a - vy * b};
  };
  // Adds one closed part, its first number being the distance from the stock's end along the
  // barrel. Moving the rifle's ends turns all parts together but does not stretch them.
  auto part = [&](std::initializer_list<std::pair<float, float>> pts) {
    bool first = true;
    for (auto [a, b] : pts) {
      auto [x, y] = P(a, b);
      if (first) {
        z.moveTo(x, y);
      } else {
        z.lineTo(x, y);
      }
      first = false;
    }
    z.close();
  };
  part({{-14, 6}, {16, 4}, {16, -7}, {-14, -12}});               // stock
  part({{14, 6}, {84, 6}, {84, -5}, {14, -5}});                  // receiver
  part({{40, -5}, {52, -5}, {60, -30}, {48, -32}});              // magazine
  part({{24, -5}, {32, -5}, {30, -20}, {22, -20}});              // grip
  part({{84, 4.5f}, {140, 4.5f}, {140, -4.5f}, {84, -4.5f}});    // handguard
  part({{140, 1.5f}, {178, 1.5f}, {178, -1.5f}, {140, -1.5f}});  // barrel
  part({{170, 3}, {182, 3}, {182, -3}, {170, -3}});              // muzzle device
  part({{40, 7}, {76, 7}, {76, 14}, {40, 14}});                  // optic
  part({{44, 5}, {48, 5}, {48, 8}, {44, 8}});
}

void soldier(Pic& p) {
  // At x = 1560 the sloping roof edge is at about 330, so feet at 329 stand on it.
  const float fx = 1560, fy = kRoof - 1;
  // Rim light from the city on the left: the shape in orange, shifted, under the black one.
  fillPath(
      p, [&](Raster& z) { soldierShape(z, fx - 2.2f, fy - 0.6f); }, hex(0xE07A1E), 0.85f);
  // The three copies go from back to front, with the black one unshifted and last, so only thin
  // slivers of the orange and brown ones remain along the left and upper edges.
  fillPath(
      p, [&](Raster& z) { soldierShape(z, fx - 1.0f, fy - 1.2f); }, hex(0x3A2412), 1.0f);
  fillPath(
      p, [&](Raster& z) { soldierShape(z, fx, fy); }, hex(0x060607));
}

// Thin orange display graphics floating in the sky.
void hud(Pic& p, const TrueType* font) {
  const float lw = 1.3f;
  // Each call is one layer with its own opacity in the shared display colour; graphics of
  // different strength need separate calls.
  auto stroke = [&](const std::function<void(Raster&)>& b, float a = 0.85f) {
    fillPath(p, b, kHud, a);
  };
  // A reticle over the city, with its broken rings and ticks.
  const float rx = 1180, ry = 132;
  stroke([&](Raster& z) {
    // Two arcs that leave the ring open between 1.0 and 2.0 radians and again between 4.3 and
    // about 5.08, where the first arc begins.
    arc(z, rx, ry, 52, -1.2f, 1.0f, lw);
    arc(z, rx, ry, 52, 2.0f, 4.3f, lw);
    ring(z, rx, ry, 8, lw);
    for (int i = 0; i < 4; ++i) {
      float a = i * kPi / 2;
      quadLine(z, rx + 16 * std::cos(a), ry + 16 * std::sin(a), rx + 40 * std::cos(a),
               ry + 40 * std::sin(a), lw);
    }
    for (int i = 0; i < 36; ++i) {
      // A tick each 10 degrees. Every third one starts at 60 instead of 63, so the 30-degree marks
      // are 7 long and the others 4.
      float a = i * kPi / 18, r0 = i % 3 == 0 ? 60 : 63;
      quadLine(z, rx + r0 * std::cos(a), ry + r0 * std::sin(a), rx + 67 * std::cos(a),
               ry + 67 * std::sin(a), 1.0f);
    }
  });
  stroke([&](Raster& z) { arc(z, rx, ry, 80, -0.5f, 0.35f, 2.4f); }, 0.6f);
  // A bracket on the soldier's head, joined to the reticle.
  stroke(
      [&](Raster& z) {
        // The bracket's corners are fixed numbers that happen to fit the head of a figure standing
        // at x = 1560; if the soldier moves, these and the label above the bracket must move too.
        float bx0 = 1512, by0 = 44, bx1 = 1594, by1 = 122, k = 12;
        quadLine(z, bx0, by0, bx0 + k, by0, lw), quadLine(z, bx0, by0, bx0, by0 + k, lw);
        quadLine(z, bx1, by0, bx1 - k, by0, lw), quadLine(z, bx1, by0, bx1, by0 + k, lw);
        quadLine(z, bx0, by1, bx0 + k, by1, lw), quadLine(z, bx0, by1, bx0, by1 - k, lw);
        quadLine(z, bx1, by1, bx1 - k, by1, lw), quadLine(z, bx1, by1, bx1, by1 - k, lw);
        // The joining line starts on the ticks' outer radius, 67, bends at the small ring and runs
        // level into the bracket's left side.
        quadLine(z, rx + 67, ry - 20, 1440, 60, 1.0f);
        quadLine(z, 1440, 60, bx0, 60, 1.0f);
        ring(z, 1440, 60, 2.5f, 1.0f);
      },
      0.75f);
  // A compass strip along the top of the sky.
  stroke(
      [&](Raster& z) {
        quadLine(z, 700, 30, 1380, 30, 1.0f);
        for (int i = 0; i <= 68; ++i) {
          // Ticks from 700 to 1380, ten pixels apart, with every fifth one twice as long. The
          // pointer below stands at 1040, the strip's middle.
          float x = 700 + i * 10.0f;
          quadLine(z, x, 30, x, i % 5 == 0 ? 40 : 35, 1.0f);
        }
        poly(z, {{1040, 44}, {1046, 52}, {1034, 52}});
      },
      0.7f);
  // A dotted panel with a trace, left of the reticle.
  const float gx0 = 760, gy0 = 70, gx1 = 1000, gy1 = 168;
  stroke([&](Raster& z) {
    quadLine(z, gx0, gy0, gx0 + 20, gy0, lw), quadLine(z, gx0, gy0, gx0, gy0 + 20, lw);
    quadLine(z, gx1, gy1, gx1 - 20, gy1, lw), quadLine(z, gx1, gy1, gx1, gy1 - 20, lw);
    float px = gx0 + 8, py = gy1 - 30;
    // A generator of its own, so changes to the trace do not disturb the city, and changes to the
    // city do not alter the trace.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (float x = gx0 + 14; x <= gx1 - 8; x += 6) {
      // A random walk that drifts upwards, faster past x = 900, as subtracting raises the line on
      // the screen. The clamp holds it between 84 and 158, inside the panel.
      float y = std::clamp(py + u(rng) * 9 - (x > 900 ? 1.6f : 0.3f), gy0 + 14, gy1 - 10);
      quadLine(z, px, py, x, y, 1.1f);
      px = x, py = y;
    }
  });
  for (float y = gy0 + 8; y < gy1; y += 12) {
    for (float x = gx0 + 8; x < gx1; x += 12)
      p.over(static_cast<int>(x), static_cast<int>(y), kHud, 0.55f);
  }
  // Bars on the right of the sky.
  stroke(
      [&](Raster& z) {
        for (int i = 0; i < 9; ++i) {
          // A sine in place of random numbers gives uneven bars that are the same on every run.
          // Heights go from 6 to 36 before the 0.8 factor, and all bars stand on row 232.
          float h = 6 + 30 * std::fabs(std::sin(i * 1.7f + 0.4f));
          rect(z, 1254 + i * 9.0f, 232 - h * 0.8f, 1259 + i * 9.0f, 232);
        }
        quadLine(z, 1250, 236, 1338, 236, 1.0f);
      },
      0.6f);
  // Without a font the graphics above stay and only the labels are left out.
  if (!font) return;
  // Small labels.
  struct Label {
    const char* text;
    float x, y, size, a;
  };
  for (Label l :
       {Label{"СЕКТОР 07", 764, 62, 13, 0.9f}, Label{"ЦЕЛЬ ЗАХВАЧЕНА", 1252, 92, 12, 0.85f},
        Label{"ОБЪЕКТ 04", 1512, 38, 12, 0.85f}, Label{"ДИСТ 212 М", 1252, 176, 12, 0.75f},
        Label{"СВЯЗЬ", 1346, 236, 11, 0.7f}, Label{"N", 1036, 24, 12, 0.8f},
        Label{"270", 722, 24, 10, 0.6f}, Label{"030", 1330, 24, 10, 0.6f}}) {
    // One fill for each label, because each has its own opacity.
    fillPath(
        p, [&](Raster& z) { font->addText(z, l.text, l.x, l.y, l.size * 1.25f); }, kHud, l.a);
  }
}

void plumes(Pic& p) {
  struct Plume {
    float x, base, spread;
  };
  for (Plume pl : {Plume{260, 300, 60}, Plume{610, 290, 80}, Plume{980, 296, 70}}) {
    for (int y = 0; y < static_cast<int>(pl.base); ++y) {
      float rise = (pl.base - y) / pl.base;  // 0 at the roofs, 1 at the top
      // The column leans to the right as it rises, by the square of the height: 40 pixels halfway
      // up and 160 at the top, plus a slight sway.
      float cx = pl.x + 160 * rise * rise + 30 * std::sin(y * 0.02f);
      // Widens from 0.4 to 2.6 times the spread: a spread of 60 gives 24 at the roofs and 156 at
      // the top.
      float wdt = pl.spread * (0.4f + 2.2f * rise);
      // Three widths to each side take in nearly the whole bell curve. Columns outside the picture
      // are dropped by over.
      for (int x = static_cast<int>(cx - 3 * wdt); x < static_cast<int>(cx + 3 * wdt); ++x) {
        float g = std::exp(-((x - cx) * (x - cx)) / (2 * wdt * wdt));
        // The plume's own x shifts the noise, so the three do not show the same pattern.
        float n = fbm(x * 0.012f, y * 0.02f + pl.x, 71, 4);
        // Thins out on the way up, to a fifth of its density at the top row.
        float d = g * std::clamp((n - 0.3f) * 1.8f, 0.0f, 1.0f) * (1.0f - rise * 0.8f);
        Rgb c = mix(hex(0x4A4644), hex(0x8A5A34), std::clamp(1.0f - rise * 1.4f, 0.0f, 1.0f));
        p.over(x, y, c, d * 0.8f);
      }
    }
  }
}

// A darker field at the left, where the launcher writes its title over the picture.
void titleShade(Pic& p) {
  // These limits must stay inside the banner, since at does not check them.
  for (int y = 120; y < 380; ++y) {
    for (int x = 0; x < 900; ++x) {
      float dx = x / 760.0f, dy = (y - 250) / 95.0f;
      // Darkens by 45 percent at the left edge on row 250. The fourth power keeps the shade nearly
      // flat across the title before it falls off; at x = 760 it is down to about 17 percent.
      float k = 0.45f * std::exp(-(dx * dx * dx * dx + dy * dy));
      Rgb& c = p.at(x, y);
      c.r *= 1 - k, c.g *= 1 - k, c.b *= 1 - k;
    }
  }
}

void finish(Pic& p) {
  // A fixed seed of its own, so the grain does not depend on how many numbers the scene has drawn.
  std::mt19937 rng(99);
  std::normal_distribution<float> grain(0, 0.012f);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      float vx = (x - p.w * 0.55f) / (p.w * 0.7f), vy = (y - p.h * 0.4f) / (p.h * 0.9f);
      // Darkens away from a point right of the middle and above it. The factor is 1 there and
      // about 0.42 in the lower left corner, so it stays positive.
      float v = 1.0f - 0.55f * (vx * vx + vy * vy);
      Rgb& c = p.at(x, y);
      float g = grain(rng);
      // One grain value for all three channels, so the noise is grey and not coloured. It may push
      // a dark channel below zero; toBytes lifts that to zero.
      c.r = c.r * v + g, c.g = c.g * v + g, c.b = c.b * v + g;
    }
  }
}

std::vector<std::uint8_t> toBytes(const Pic& p) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(p.w) * p.h * 3);
  for (std::size_t i = 0; i < p.px.size(); ++i) {
    const Rgb& c = p.px[i];
    auto tone = [](float v) {  // a soft shoulder so that the lights do not clip hard
      v = std::max(v, 0.0f);
      // Bends the curve and scales it back so that 1 still maps to 255: 0.5 becomes 0.444, times
      // 1.25 is 0.556, which is written as 142. Values above 1 end at 255.
      v = v / (1.0f + 0.25f * v);
      return static_cast<std::uint8_t>(
          std::clamp(std::pow(v * 1.25f, 1.0f) * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    out[i * 3] = tone(c.r), out[i * 3 + 1] = tone(c.g), out[i * 3 + 2] = tone(c.b);
  }
  return out;
}

std::vector<std::uint8_t> banner(const TrueType* font) {
  Pic p(kW, kH);
  // This one generator runs through both skylines and the streets in turn, so swapping those calls
  // or changing their draws gives a different city.
  std::mt19937 rng(1616);
  // Layers go from back to front. The title's shade comes before the display graphics so as not to
  // dim them, the roof and soldier cover the graphics, and a last thin smoke lies over both. The
  // vignette and grain come after everything, so that they apply to the whole picture.
  sky(p);
  smoke(p, 0, 320, 0.62f, 11, 0.0045f);
  skyline(p, rng, kHorizon + 10, 210, 292, 24, 70, hex(0x1B1917), 0.10f, hex(0xB07A3A), 0.35f, -30,
          1250);
  smoke(p, 180, 340, 0.35f, 23, 0.006f);
  // The nearer row of buildings: taller, wider and darker than the first, with more and brighter
  // windows.
  skyline(p, rng, kHorizon + 40, 150, 300, 36, 96, hex(0x0E0D0C), 0.16f, hex(0xFFA94A), 0.55f, -50,
          1180);
  streets(p, rng);
  plumes(p);
  smoke(p, 260, 576, 0.6f, 31, 0.005f);
  titleShade(p);
  hud(p, font);
  rooftop(p);
  soldier(p);
  smoke(p, 200, 576, 0.22f, 47, 0.003f);
  finish(p);
  return toBytes(p);
}

// ---------------------------------------------------------------------------------------------
// Icon: a dark rounded square with a thick orange outline and one lightning bolt.

// Paints coverage m with a vertical gradient, source-over with alpha, into a straight-alpha RGBA
// picture.
void paintMask(std::vector<float>& rgba, int s, const Mask& m, Rgb top, Rgb bottom, float y0,
               float y1) {
  for (int y = 0; y < s; ++y) {
    // Outside y0 to y1 the clamp holds the end colours.
    Rgb c = mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f));
    for (int x = 0; x < s; ++x) {
      float a = m.at(x, y) / 255.0f;
      // Skips uncovered pixels, which also keeps oa above zero for the divisions below.
      if (a <= 0) continue;
      float* d = &rgba[(static_cast<std::size_t>(y) * s + x) * 4];
      float da = d[3], oa = a + da * (1 - a);
      // Colours are stored without their alpha multiplied in, so the sum is divided by the new
      // alpha. Half coverage over an empty pixel gives alpha 0.5 and the full colour, not a
      // darkened one.
      d[0] = (c.r * a + d[0] * da * (1 - a)) / oa;
      d[1] = (c.g * a + d[1] * da * (1 - a)) / oa;
      d[2] = (c.b * a + d[2] * da * (1 - a)) / oa;
      d[3] = oa;
    }
  }
}

// Draws the icon anew at each size from measures on a 256 grid, with lower limits that keep thin
// parts visible. At 16 pixels k is 0.0625: the margin is 0.5, the outline 1.5 instead of 0.94, and
// the radius 4.
std::vector<std::uint8_t> icon(int s) {
  float k = s / 256.0f;
  std::vector<float> rgba(static_cast<std::size_t>(s) * s * 4, 0.0f);
  auto maskOf = [&](const std::function<void(Raster&)>& b) {
    Raster z;
    z.reset(s, s);
    b(z);
    return z.coverage();
  };
  float m0 = 8 * k, m1 = s - 8 * k;
  float outline = std::max(1.5f, 15 * k);
  int rOuter = std::max(2, static_cast<int>(std::lround(60 * k)));
  auto rr = [](Raster& z, float r, float x0, float y0, float x1, float y1) {
    // rrPath with a fractional radius.
    float k2 = 0.5523f * r;
    z.moveTo(x0 + r, y0);
    z.lineTo(x1 - r, y0);
    z.cubicTo(x1 - r + k2, y0, x1, y0 + r - k2, x1, y0 + r);
    z.lineTo(x1, y1 - r);
    z.cubicTo(x1, y1 - r + k2, x1 - r + k2, y1, x1 - r, y1);
    z.lineTo(x0 + r, y1);
    z.cubicTo(x0 + r - k2, y1, x0, y1 - r + k2, x0, y1 - r);
    z.lineTo(x0, y0 + r);
    z.cubicTo(x0, y0 + r - k2, x0 + r - k2, y0, x0 + r, y0);
    z.close();
  };
  // The outline is not stroked: a full orange square is painted first, and the dark one over it
  // leaves only the border showing.
  paintMask(rgba, s, maskOf([&](Raster& z) { rr(z, static_cast<float>(rOuter), m0, m0, m1, m1); }),
            hex(0xFFB21A), hex(0xFF7A00), m0, m1);
  // The inner square loses the outline's width on each side and in its radius too, which keeps the
  // border even round the corners: 60 - 15 = 45 at full size.
  float i0 = m0 + outline, i1 = m1 - outline;
  paintMask(rgba, s,
            maskOf([&](Raster& z) { rr(z, std::max(1.0f, rOuter - outline), i0, i0, i1, i1); }),
            hex(0x23262D), hex(0x0C0D10), i0, i1);
  // The bolt, drawn on a 256 grid and scaled.
  auto bolt = [&](Raster& z, float dx, float dy) {
    auto P = [&](float x, float y) { return std::pair<float, float>{(x + dx) * k, (y + dy) * k}; };
    std::pair<float, float> pts[] = {P(148, 44),  P(78, 142),  P(122, 142), P(100, 214),
                                     P(178, 108), P(132, 108), P(160, 44)};
    z.moveTo(pts[0].first, pts[0].second);
    for (int i = 1; i < 7; ++i) z.lineTo(pts[i].first, pts[i].second);
    z.close();
  };
  if (s >= 48) {  // a soft glow behind the bolt where there are pixels enough to show it
    Mask glow = maskOf([&](Raster& z) { bolt(z, 0, 0); });
    // A second mask, so that the blur reads the untouched bolt and not values it has already
    // averaged.
    Mask blurred(s, s);
    int R = static_cast<int>(8 * k);
    for (int y = 0; y < s; ++y) {
      for (int x = 0; x < s; ++x) {
        int sum = 0, n = 0;
        // Samples every second pixel: 9 by 9 points at size 256, where R is 8, and just 2 by 2 at
        // size 48, where R is 1.
        for (int dy = -R; dy <= R; dy += 2) {
          for (int dx = -R; dx <= R; dx += 2) sum += glow.at(x + dx, y + dy), ++n;
        }
        // Keeps the glow within the inner square's bounds, so it does not tint the straight sides
        // of the orange outline.
        float inside = (x >= i0 && x < i1 && y >= i0 && y < i1) ? 1.0f : 0.0f;
        blurred.a[static_cast<std::size_t>(y) * s + x] =
            static_cast<std::uint8_t>(sum / n * 0.45f * inside);
      }
    }
    paintMask(rgba, s, blurred, hex(0xFF8A00), hex(0xFF6A00), 0, static_cast<float>(s));
  }
  // The gradient runs from the bolt's own top, 44, to its tip, 214, so that both end colours are
  // used.
  paintMask(rgba, s, maskOf([&](Raster& z) { bolt(z, 0, 0); }), hex(0xFFD04A), hex(0xFF8A00),
            44 * k, 214 * k);
  std::vector<std::uint8_t> out(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(std::clamp(rgba[i] * 255.0f + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

std::string pngOf(const std::vector<std::uint8_t>& rgba, int s) {
  std::string out;
  // The encoder takes a plain function pointer, so the lambda captures nothing and gets the string
  // through ctx. It appends, as the data may come in several pieces.
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                           static_cast<std::size_t>(size));
  };
  stbi_write_png_to_func(sink, &out, s, s, 4, rgba.data(), s * 4);
  return out;
}

// Low byte first, as icon files want it: 256 is written as 0, 1.
void le16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 255), s += static_cast<char>(v >> 8 & 255);
}
void le32(std::string& s, std::uint32_t v) { le16(s, v & 0xFFFF), le16(s, v >> 16); }

// An icon file: 32-bit bitmaps for the small sizes (every Windows reads them), PNG for 256.
std::string ico() {
  // The directory below reads sizes[i] beside images[i], so the loop must add exactly one image
  // for each size, in this order.
  const int sizes[] = {16, 32, 48, 64, 256};
  std::vector<std::string> images;
  for (int s : sizes) {
    auto px = icon(s);
    if (s == 256) {
      images.push_back(pngOf(px, s));
      continue;
    }
    std::string b;
    // The bitmap header, 40 bytes with the next line's fields. Its height is doubled because it
    // counts the colour rows and the mask rows: a 32-pixel icon says 64.
    le32(b, 40), le32(b, static_cast<std::uint32_t>(s)), le32(b, static_cast<std::uint32_t>(2 * s));
    le16(b, 1), le16(b, 32), le32(b, 0), le32(b, 0), le32(b, 0), le32(b, 0), le32(b, 0), le32(b, 0);
    // Bitmap rows are stored from the bottom up, and each pixel as blue, green, red, alpha.
    for (int y = s - 1; y >= 0; --y) {
      for (int x = 0; x < s; ++x) {
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * s + x) * 4];
        b += static_cast<char>(p[2]), b += static_cast<char>(p[1]), b += static_cast<char>(p[0]),
            b += static_cast<char>(p[3]);
      }
    }
    // The mask has one bit per pixel, with rows padded to 4 bytes: 16 pixels take 4 bytes and 48
    // take 8.
    int maskRow = ((s + 31) / 32) * 4;
    b += std::string(static_cast<std::size_t>(maskRow) * s,
                     '\0');  // alpha decides; the AND mask is empty
    images.push_back(b);
  }
  std::string out;
  le16(out, 0), le16(out, 1), le16(out, static_cast<unsigned>(images.size()));
  // Image data starts after the 6-byte header and a 16-byte entry for each image, so at 86 for
  // five of them.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    int s = sizes[i];
    // Width and height have one byte each, so 256 cannot be written; the format uses 0 for it.
    out += static_cast<char>(s >= 256 ? 0 : s), out += static_cast<char>(s >= 256 ? 0 : s);
    out += '\0', out += '\0';
    le16(out, 1), le16(out, 32);
    le32(out, static_cast<std::uint32_t>(images[i].size())), le32(out, offset);
    // Offsets assume that the images follow one another without gaps in this same order, as the
    // loop below writes them.
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (auto& im : images) out += im;
  return out;
}

}  // namespace
}  // namespace zentar

// Returns 2 for a wrong number of arguments and 1 when the JPEG cannot be encoded or one of the
// three main files cannot be written. The preview's result is ignored, so its failure does not
// stop the run.
int main(int argc, char** argv) {
  using namespace zentar;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zentar-artgen OUT_DIR [--preview]\n");
    return 2;
  }
  std::string dir = argv[1];
  auto font = loadFirstFont({"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"});
  // A null font is passed on as it is; hud then leaves out the labels, so the banner is still
  // made.
  auto px = banner(font.get());
  std::string jpg;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                           static_cast<std::size_t>(size));
  };
  if (!stbi_write_jpg_to_func(sink, &jpg, kW, kH, 3, px.data(), 90)) return 1;
  if (argc == 3) {
    std::string prev;
    stbi_write_png_to_func(sink, &prev, kW, kH, 3, px.data(), kW * 3);
    (void)writeFileAtomic(joinPath(dir, "banner-preview.png"), prev);
  }
  std::string png = pngOf(icon(256), 256);
  for (auto [name, data] :
       {std::pair<const char*, std::string*>{"banner.jpg", &jpg}, {"icon.png", &png}}) {
    // Stops at the first failure; a file written before it stays in the folder.
    if (auto e = writeFileAtomic(joinPath(dir, name), *data); e.failed()) {
      std::fprintf(stderr, "%s: %s\n", name, e.text().c_str());
      return 1;
    }
  }
  std::string icoFile = ico();
  if (auto e = writeFileAtomic(joinPath(dir, "icon.ico"), icoFile); e.failed()) {
    std::fprintf(stderr, "icon.ico: %s\n", e.text().c_str());
    return 1;
  }
  std::printf("banner.jpg %zu bytes, icon.png %zu bytes, icon.ico %zu bytes\n", jpg.size(),
              png.size(), icoFile.size());
  return 0;
}
