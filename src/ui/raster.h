// Off-screen images, 8-bit masks and the anti-aliased path rasteriser the painted widgets draw
// with.
//
// Images hold four bytes per pixel in the working order (blue, green, red, alpha), rows top-down,
// with bounds (x0, y0)-(x1, y1) (x1 and y1 exclusive); pixel (x, y) is addressed in the image's
// own coordinates. A new image is all zero (transparent black). Photographs decoded from files are
// in red-green-blue order and go through swapRB before anything is laid over them.
//
// Raster is a small accumulation rasteriser (non-zero coverage): each line segment adds its signed
// area to the cells it crosses and one prefix sum per row gives the coverage; cubic curves are
// flattened into lines first. Its buffers are kept between uses and left zero after every draw,
// so painting allocates nothing per row and, once warm, nothing per shape.
//
// The rounded-shape primitives (rrPath, fillRR, maskRR, gradV, gradRR) give the same pixels on
// every target. Painters work in device pixels: at scale 1 a unit is a pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image.h"

namespace zentar {

// 8 bits per pixel: 0 outside, 255 fully inside.
struct Mask {
  int w = 0, h = 0;
  std::vector<std::uint8_t> a;  // w × h bytes, rows top-down

  Mask() = default;
  Mask(int mw, int mh) : w(mw < 0 ? 0 : mw), h(mh < 0 ? 0 : mh) {
    a.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  }
  // Value at (x, y); 0 outside.
  std::uint8_t at(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : a[static_cast<std::size_t>(y) * w + x];
  }
};

// The anti-aliased path rasteriser. One path at a time: reset, build the outline, draw. Not for
// use by two threads at once; every thread may have its own.
class Raster {
 public:
  Raster() = default;
  // Sets the coverage area to w×h, empties the path. Buffers only grow.
  void reset(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }

  // Starts a new contour; an open contour before it is closed with a straight line.
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  // Closes the current contour back to its first point.
  void close();

  // Draws colour c through the path's coverage onto dst, the path's origin at (ox, oy) of dst,
  // source-over: pixel = c × coverage + old × (1 − coverage), alpha included. Only the part
  // inside dst's bounds is drawn. Empties the path (the area stays).
  void draw(Image& dst, int ox, int oy, Color c);
  // Draws opaque coverage onto a mask the same way (a fresh mask ends up holding the coverage).
  void draw(Mask& dst, int ox, int oy);

  // Coverage of the path, one byte per pixel of the area, for tests and tools. Empties the path.
  Mask coverage();

  // What the sweep hands its painter: runs of constant coverage and rows of varying coverage.
  // Internal to the primitives; public so that they share one sweep.
  struct Sink {
    virtual ~Sink() = default;
    // Pixels (x .. x + n − 1, y) of the area, all with coverage a (1..255).
    virtual void run(int y, int x, int n, std::uint8_t a) = 0;
    // Pixels (x .. x + n − 1, y) with coverages cov[0 .. n − 1] (0..255).
    virtual void span(int y, int x, int n, const std::uint8_t* cov) = 0;
  };
  // Walks the coverage rows [ry0, ry1) and columns [rx0, rx1) of the area (clamped to it),
  // then empties the path and leaves the buffers zero.
  void sweep(Sink& sink, int rx0, int ry0, int rx1, int ry1);

 private:
  void line(float x0, float y0, float x1, float y1);
  void mark(int y, int x);
  void flushContour();

  int w_ = 0, h_ = 0;
  int cw_ = 0;                       // cells per row (w_ + 2)
  int bw_ = 0;                       // 64-bit words of touched-block bits per row
  std::vector<float> acc_;           // signed area per cell, zero between paths
  std::vector<std::uint64_t> used_;  // per row, one bit per block of 16 cells that holds area
  std::vector<std::uint8_t> cov_;    // one row of coverage
  float sx_ = 0, sy_ = 0;            // first point of the current contour
  float px_ = 0, py_ = 0;            // current point
  bool open_ = false;
  int minY_ = 0, maxY_ = -1;  // rows that hold area
};

// Adds the rounded rectangle (x0, y0)-(x1, y1) with corner radius r as one closed, clockwise
// outline. r < 1 gives square corners; a radius over half the width or height is reduced to it.
void rrPath(Raster& z, int r, float x0, float y0, float x1, float y1);

// Solid rounded fill, source-over; an empty or inverted rectangle draws nothing.
void fillRR(Image& dst, int x0, int y0, int x1, int y1, int r, Color c);

// New w×h mask holding the coverage of the rounded rectangle (0, 0)-(w, h) with radius r.
Mask maskRR(int w, int h, int r);

// Overwrites every pixel with the vertical gradient from top (first row) to bottom (last row),
// alpha 255. An image one row high gets the top colour.
void gradV(Image& img, Color top, Color bottom);

// The rounded gradient fill: each colour byte d = (g × a + d × (255 − a)) / 255 where a is the
// shape's coverage and g the gradient's byte; alpha bytes of dst stay as they are.
void gradRR(Image& dst, int x0, int y0, int x1, int y1, int r, Color top, Color bottom);

// New image with the same bounds and bytes 0 and 2 of every pixel exchanged.
Image swapRB(const Image& img);

// Fills the rectangle (x0, y0)-(x1, y1), clipped to the bounds, with c (replacing the pixels).
void fillRect(Image& dst, int x0, int y0, int x1, int y1, Color c);

// Composites src (working order, straight alpha) source-over onto dst with src's first pixel at
// (x, y) of dst; only the part inside dst's bounds is drawn.
void blendOver(Image& dst, const Image& src, int x, int y);

// Makes img a w×h image at (0, 0), keeping its buffer where it is large enough; the pixels it
// holds afterwards are unspecified. A painter keeps its image this way between paints and covers
// every pixel, so a repaint allocates nothing once warm.
void reshape(Image& img, int w, int h);

}  // namespace zentar
