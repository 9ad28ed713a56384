#include "ui/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zentar {

namespace {

constexpr int kBlockShift = 4;  // blocks of 16 cells
constexpr int kBlock = 1 << kBlockShift;

// x / 255 rounded to nearest, exact for 0 ≤ x ≤ 255 × 255.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline std::uint8_t toByte(float acc) {
  float v = std::fabs(acc);
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Writes one pixel n times from p: a few by hand, then copies that double what is written, which
// the C library makes with its widest stores (a plain loop of four-byte stores is not vectorised
// at the build's optimisation level).
inline void fillPixels(std::uint8_t* p, int n, std::uint32_t px) {
  if (n <= 0) return;
  const int first = std::min(n, 8);
  for (int i = 0; i < first; ++i) std::memcpy(p + 4 * i, &px, 4);
  for (int k = first; k < n;) {
    const int m = std::min(k, n - k);
    std::memcpy(p + 4 * k, p, 4 * static_cast<std::size_t>(m));
    k += m;
  }
}

inline std::uint32_t pixelBytes(Color c) {
  std::uint8_t b[4] = {c.b, c.g, c.r, c.a};
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

// The rasteriser every primitive of this file uses: its buffers stay allocated between shapes.
Raster& shared() {
  thread_local Raster z;
  return z;
}

// Source-over of a uniform colour onto an image.
struct ImageSink final : Raster::Sink {
  Image& dst;
  int ox, oy;
  Color c;
  std::uint32_t solid;  // c as the four bytes in memory order
  ImageSink(Image& d, int x, int y, Color col)
      : dst(d), ox(x), oy(y), c(col), solid(pixelBytes(col)) {}
  void blend(std::uint8_t* p, std::uint32_t a) {
    std::uint32_t na = 255 - a;
    p[0] = static_cast<std::uint8_t>(div255(c.b * a + p[0] * na));
    p[1] = static_cast<std::uint8_t>(div255(c.g * a + p[1] * na));
    p[2] = static_cast<std::uint8_t>(div255(c.r * a + p[2] * na));
    p[3] = static_cast<std::uint8_t>(div255(c.a * a + p[3] * na));
  }
  void run(int y, int x, int n, std::uint8_t a) override {
    std::uint8_t* p = dst.at(ox + x, oy + y);
    if (a == 255) {
      fillPixels(p, n, solid);
      return;
    }
    for (int i = 0; i < n; ++i, p += 4) blend(p, a);
  }
  void span(int y, int x, int n, const std::uint8_t* cov) override {
    std::uint8_t* p = dst.at(ox + x, oy + y);
    for (int i = 0; i < n; ++i, p += 4) {
      std::uint8_t a = cov[i];
      if (a == 255) {
        std::memcpy(p, &solid, 4);
      } else if (a != 0) {
        blend(p, a);
      }
    }
  }
};

// Opaque coverage onto a mask, source-over.
struct MaskSink final : Raster::Sink {
  Mask& dst;
  int ox, oy;
  MaskSink(Mask& d, int x, int y) : dst(d), ox(x), oy(y) {}
  std::uint8_t* at(int x, int y) {
    return dst.a.data() + static_cast<std::size_t>(oy + y) * dst.w + (ox + x);
  }
  static std::uint8_t over(std::uint8_t m, std::uint32_t a) {
    return static_cast<std::uint8_t>(a + div255(m * (255 - a)));
  }
  void run(int y, int x, int n, std::uint8_t a) override {
    std::uint8_t* p = at(x, y);
    if (a == 255) {
      std::memset(p, 255, n);
      return;
    }
    for (int i = 0; i < n; ++i) p[i] = over(p[i], a);
  }
  void span(int y, int x, int n, const std::uint8_t* cov) override {
    std::uint8_t* p = at(x, y);
    for (int i = 0; i < n; ++i) {
      if (cov[i]) p[i] = over(p[i], cov[i]);
    }
  }
};

// The rounded gradient: the gradient image and the mask are never made, the sweep's coverage
// is the mask's value and each row's colour is the gradient's row, so the pixels are those of
// the two-image formulation.
struct GradSink final : Raster::Sink {
  Image& dst;
  int ox, oy, h;
  Color top, bottom;
  int rowY = -1;
  std::uint32_t g[3] = {0, 0, 0};
  GradSink(Image& d, int x, int y, int height, Color t, Color b)
      : dst(d), ox(x), oy(y), h(height), top(t), bottom(b) {}
  void rowColor(int y) {
    if (y == rowY) return;
    rowY = y;
    float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint32_t>(static_cast<float>(a) +
                                        static_cast<float>(static_cast<int>(b) - a) * t);
    };
    g[0] = mix(top.b, bottom.b);
    g[1] = mix(top.g, bottom.g);
    g[2] = mix(top.r, bottom.r);
  }
  void blend(std::uint8_t* p, std::uint32_t a) {
    std::uint32_t na = 255 - a;
    p[0] = static_cast<std::uint8_t>((g[0] * a + p[0] * na) / 255);
    p[1] = static_cast<std::uint8_t>((g[1] * a + p[1] * na) / 255);
    p[2] = static_cast<std::uint8_t>((g[2] * a + p[2] * na) / 255);
  }
  void run(int y, int x, int n, std::uint8_t a) override {
    rowColor(y);
    std::uint8_t* p = dst.at(ox + x, oy + y);
    if (a == 255) {
      // Whole pixels are read and written: the row's colour under each pixel's own alpha.
      const std::uint32_t rgb =
          pixelBytes(Color{static_cast<std::uint8_t>(g[0]), static_cast<std::uint8_t>(g[1]),
                           static_cast<std::uint8_t>(g[2]), 0});
      for (int i = 0; i < n; ++i, p += 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        v = (v & pixelBytes(Color{0, 0, 0, 255})) | rgb;
        std::memcpy(p, &v, 4);
      }
      return;
    }
    for (int i = 0; i < n; ++i, p += 4) blend(p, a);
  }
  void span(int y, int x, int n, const std::uint8_t* cov) override {
    rowColor(y);
    std::uint8_t* p = dst.at(ox + x, oy + y);
    for (int i = 0; i < n; ++i, p += 4) {
      if (cov[i]) blend(p, cov[i]);
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Raster

void Raster::reset(int w, int h) {
  // Whatever an undrawn path left behind goes first, while the old geometry still applies.
  if (maxY_ >= minY_) {
    struct Drop final : Sink {
      void run(int, int, int, std::uint8_t) override {}
      void span(int, int, int, const std::uint8_t*) override {}
    } drop;
    sweep(drop, 0, 0, 0, 0);
  }
  w_ = std::max(0, w);
  h_ = std::max(0, h);
  cw_ = w_ + 2;
  int blocks = (cw_ + kBlock - 1) >> kBlockShift;
  bw_ = (blocks + 63) / 64;
  std::size_t cells = static_cast<std::size_t>(cw_) * h_;
  if (acc_.size() < cells) acc_.resize(cells, 0.0f);
  std::size_t words = static_cast<std::size_t>(bw_) * h_;
  if (used_.size() < words) used_.resize(words, 0);
  if (cov_.size() < static_cast<std::size_t>(cw_)) cov_.resize(cw_, 0);
  open_ = false;
  sx_ = sy_ = px_ = py_ = 0;
  minY_ = h_;
  maxY_ = -1;
}

void Raster::moveTo(float x, float y) {
  flushContour();
  sx_ = px_ = x;
  sy_ = py_ = y;
  open_ = true;
}

void Raster::lineTo(float x, float y) {
  if (!open_) {
    sx_ = px_;
    sy_ = py_;
    open_ = true;
  }
  line(px_, py_, x, y);
  px_ = x;
  py_ = y;
}

void Raster::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (!open_) {
    sx_ = px_;
    sy_ = py_;
    open_ = true;
  }
  // Uniform subdivision: with n pieces the chords stay within max|B''| / (8 n²) of the curve,
  // and |B''| ≤ 6 × the larger second difference of the control points. Tolerance 1/20 pixel.
  float ddx = std::max(std::fabs(px_ - 2 * c1x + c2x), std::fabs(c1x - 2 * c2x + x));
  float ddy = std::max(std::fabs(py_ - 2 * c1y + c2y), std::fabs(c1y - 2 * c2y + y));
  float dd = std::sqrt(ddx * ddx + ddy * ddy);
  int n = static_cast<int>(std::ceil(std::sqrt(dd * 0.75f / 0.05f)));
  if (!(n >= 1)) n = 1;  // also NaN
  if (n > 256) n = 256;
  float x0 = px_, y0 = py_;
  float lx = x0, ly = y0;
  for (int i = 1; i < n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    float u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    float nx = a * x0 + b * c1x + c * c2x + d * x;
    float ny = a * y0 + b * c1y + c * c2y + d * y;
    line(lx, ly, nx, ny);
    lx = nx;
    ly = ny;
  }
  line(lx, ly, x, y);
  px_ = x;
  py_ = y;
}

void Raster::close() {
  flushContour();
  px_ = sx_;
  py_ = sy_;
}

void Raster::flushContour() {
  if (open_ && (px_ != sx_ || py_ != sy_)) line(px_, py_, sx_, sy_);
  open_ = false;
}

void Raster::mark(int y, int x) {
  int b = x >> kBlockShift;
  used_[static_cast<std::size_t>(y) * bw_ + (b >> 6)] |= std::uint64_t{1} << (b & 63);
}

// Adds the signed area of one segment to the cells it crosses, row by row (after font-rs). The
// x of each row's piece is held inside [0, w]: area left of the area lands in its first column
// (so everything to the right is covered), area right of it in the invisible column w.
void Raster::line(float ax, float ay, float bx, float by) {
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  if (ay == by || h_ == 0) return;
  float dir = 1.0f;
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
    dir = -1.0f;
  }
  float dxdy = (bx - ax) / (by - ay);
  int yStart = ay <= 0 ? 0 : static_cast<int>(ay);
  int yEnd = std::min(h_, static_cast<int>(std::ceil(std::min(by, static_cast<float>(h_)))));
  if (yStart >= yEnd) return;
  float x = ax + (static_cast<float>(yStart) > ay ? (yStart - ay) * dxdy : 0.0f);
  const float fw = static_cast<float>(w_);
  minY_ = std::min(minY_, yStart);
  maxY_ = std::max(maxY_, yEnd - 1);
  for (int y = yStart; y < yEnd; ++y) {
    float* row = acc_.data() + static_cast<std::size_t>(y) * cw_;
    float dy = std::min(static_cast<float>(y + 1), by) - std::max(static_cast<float>(y), ay);
    float xnext = x + dxdy * dy;
    float d = dy * dir;
    float xa = std::clamp(x, 0.0f, fw), xb = std::clamp(xnext, 0.0f, fw);
    x = xnext;
    float x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    float x0floor = std::floor(x0);
    int x0i = static_cast<int>(x0floor);
    float x1ceil = std::ceil(x1);
    int x1i = static_cast<int>(x1ceil);
    if (x1i <= x0i + 1) {
      float xmf = 0.5f * (xa + xb) - x0floor;
      row[x0i] += d - d * xmf;
      row[x0i + 1] += d * xmf;
      mark(y, x0i);
      mark(y, x0i + 1);
    } else {
      float s = 1.0f / (x1 - x0);
      float x0f = x0 - x0floor;
      float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
      float x1f = x1 - x1ceil + 1;
      float am = 0.5f * s * x1f * x1f;
      row[x0i] += d * a0;
      if (x1i == x0i + 2) {
        row[x0i + 1] += d * (1 - a0 - am);
      } else {
        float a1 = s * (1.5f - x0f);
        row[x0i + 1] += d * (a1 - a0);
        for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
        float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
        row[x1i - 1] += d * (1 - a2 - am);
      }
      row[x1i] += d * am;
      for (int b = x0i >> kBlockShift; b <= x1i >> kBlockShift; ++b) mark(y, b << kBlockShift);
    }
  }
}

void Raster::sweep(Sink& sink, int rx0, int ry0, int rx1, int ry1) {
  flushContour();
  rx0 = std::max(rx0, 0);
  ry0 = std::max(ry0, 0);
  rx1 = std::min(rx1, w_);
  ry1 = std::min(ry1, h_);
  const int blocks = (cw_ + kBlock - 1) >> kBlockShift;
  for (int y = minY_; y <= maxY_; ++y) {
    float* row = acc_.data() + static_cast<std::size_t>(y) * cw_;
    std::uint64_t* bits = used_.data() + static_cast<std::size_t>(y) * bw_;
    const bool visible = y >= ry0 && y < ry1 && rx0 < rx1;
    if (!visible) {
      for (int wd = 0; wd < bw_; ++wd) {
        for (std::uint64_t m = bits[wd]; m; m &= m - 1) {
          int b = wd * 64 + std::countr_zero(m);
          int c0 = b << kBlockShift, c1 = std::min(c0 + kBlock, cw_);
          std::fill(row + c0, row + c1, 0.0f);
        }
        bits[wd] = 0;
      }
      continue;
    }
    float acc = 0.0f;
    int spanStart = -1, spanEnd = -1;  // pending pixels of varying coverage
    auto flush = [&] {
      if (spanStart >= 0 && spanEnd > spanStart) {
        sink.span(y, spanStart, spanEnd - spanStart, cov_.data() + spanStart);
      }
      spanStart = spanEnd = -1;
    };
    int b = 0;
    while (b < blocks) {
      bool used = (bits[b >> 6] >> (b & 63)) & 1;
      if (used) {
        int c0 = b << kBlockShift, c1 = std::min(c0 + kBlock, cw_);
        for (int c = c0; c < c1; ++c) {
          acc += row[c];
          row[c] = 0.0f;
          cov_[c] = toByte(acc);
        }
        int p0 = std::max(c0, rx0), p1 = std::min(c1, rx1);
        if (p0 < p1) {
          if (spanStart < 0) spanStart = p0;
          spanEnd = p1;
        }
        ++b;
        continue;
      }
      // A stretch of untouched blocks: the coverage stays what the sum says at its start.
      int e = b + 1;
      while (e < blocks && !((bits[e >> 6] >> (e & 63)) & 1)) ++e;
      flush();
      std::uint8_t a = toByte(acc);
      int p0 = std::max(b << kBlockShift, rx0), p1 = std::min(e << kBlockShift, rx1);
      if (a != 0 && p0 < p1) sink.run(y, p0, p1 - p0, a);
      b = e;
    }
    flush();
    for (int wd = 0; wd < bw_; ++wd) bits[wd] = 0;
  }
  minY_ = h_;
  maxY_ = -1;
  open_ = false;
}

void Raster::draw(Image& dst, int ox, int oy, Color c) {
  ImageSink sink(dst, ox, oy, c);
  sweep(sink, dst.x0 - ox, dst.y0 - oy, dst.x1 - ox, dst.y1 - oy);
}

void Raster::draw(Mask& dst, int ox, int oy) {
  MaskSink sink(dst, ox, oy);
  sweep(sink, -ox, -oy, dst.w - ox, dst.h - oy);
}

Mask Raster::coverage() {
  Mask m(w_, h_);
  draw(m, 0, 0);
  return m;
}

// ---------------------------------------------------------------------------------------------
// Rounded shapes

void rrPath(Raster& z, int r, float x0, float y0, float x1, float y1) {
  if (r < 1) {
    z.moveTo(x0, y0);
    z.lineTo(x1, y0);
    z.lineTo(x1, y1);
    z.lineTo(x0, y1);
    z.lineTo(x0, y0);
    return;
  }
  float rho = static_cast<float>(r);
  if (rho > (x1 - x0) * 0.5f) rho = (x1 - x0) * 0.5f;
  if (rho > 0.5f * (y1 - y0)) rho = 0.5f * (y1 - y0);
  float k = 0.5523f * rho;
  z.moveTo(x0 + rho, y0);
  z.lineTo(x1 - rho, y0);
  z.cubicTo(x1 - rho + k, y0, x1, y0 + rho - k, x1, y0 + rho);
  z.lineTo(x1, y1 - rho);
  z.cubicTo(x1, y1 - rho + k, x1 - rho + k, y1, x1 - rho, y1);
  z.lineTo(x0 + rho, y1);
  z.cubicTo(x0 + rho - k, y1, x0, y1 - rho + k, x0, y1 - rho);
  z.lineTo(x0, y0 + rho);
  z.cubicTo(x0, y0 + rho - k, x0 + rho - k, y0, x0 + rho, y0);
  z.lineTo(x0 + rho, y0);
}

void fillRR(Image& dst, int x0, int y0, int x1, int y1, int r, Color c) {
  int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  if (x1 <= dst.x0 || y1 <= dst.y0 || x0 >= dst.x1 || y0 >= dst.y1) return;
  if (r < 1) {
    // A square on whole pixels covers each pixel fully or not at all: the same pixels as the
    // rasteriser gives, without the sweep.
    fillRect(dst, x0, y0, x1, y1, c);
    return;
  }
  Raster& z = shared();
  z.reset(w, h);
  rrPath(z, r, 0, 0, static_cast<float>(w), static_cast<float>(h));
  z.draw(dst, x0, y0, c);
}

Mask maskRR(int w, int h, int r) {
  Mask m(w, h);
  if (m.w == 0 || m.h == 0) return m;
  Raster& z = shared();
  z.reset(m.w, m.h);
  rrPath(z, r, 0, 0, static_cast<float>(m.w), static_cast<float>(m.h));
  z.draw(m, 0, 0);
  return m;
}

void gradV(Image& img, Color top, Color bottom) {
  int h = img.height();
  for (int y = img.y0; y < img.y1; ++y) {
    float t = h > 1 ? static_cast<float>(y - img.y0) / static_cast<float>(h - 1) : 0.0f;
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(static_cast<float>(a) +
                                       static_cast<float>(static_cast<int>(b) - a) * t);
    };
    Color px{mix(top.b, bottom.b), mix(top.g, bottom.g), mix(top.r, bottom.r), 255};
    fillPixels(img.row(y), img.width(), pixelBytes(px));
  }
}

void gradRR(Image& dst, int x0, int y0, int x1, int y1, int r, Color top, Color bottom) {
  int w = x1 - x0, h = y1 - y0;
  if (w < 1 || h < 1) return;
  if (x1 <= dst.x0 || y1 <= dst.y0 || x0 >= dst.x1 || y0 >= dst.y1) return;
  Raster& z = shared();
  z.reset(w, h);
  rrPath(z, r, 0, 0, static_cast<float>(w), static_cast<float>(h));
  GradSink sink(dst, x0, y0, h, top, bottom);
  z.sweep(sink, dst.x0 - x0, dst.y0 - y0, dst.x1 - x0, dst.y1 - y0);
}

Image swapRB(const Image& img) {
  Image out = img;
  std::uint8_t* p = out.pix.data();
  for (std::size_t i = 0; i + 4 <= out.pix.size(); i += 4) std::swap(p[i], p[i + 2]);
  return out;
}

void fillRect(Image& dst, int x0, int y0, int x1, int y1, Color c) {
  x0 = std::max(x0, dst.x0);
  y0 = std::max(y0, dst.y0);
  x1 = std::min(x1, dst.x1);
  y1 = std::min(y1, dst.y1);
  if (x0 >= x1 || y0 >= y1) return;
  // The first row is filled, the others are copies of it.
  std::uint8_t* first = dst.at(x0, y0);
  const std::size_t bytes = 4 * static_cast<std::size_t>(x1 - x0);
  fillPixels(first, x1 - x0, pixelBytes(c));
  for (int y = y0 + 1; y < y1; ++y) std::memcpy(dst.at(x0, y), first, bytes);
}

void blendOver(Image& dst, const Image& src, int x, int y) {
  // The part of src that lands inside dst, in src's coordinates.
  const int sx0 = std::max(src.x0, dst.x0 - x + src.x0),
            sx1 = std::min(src.x1, dst.x1 - x + src.x0);
  const int sy0 = std::max(src.y0, dst.y0 - y + src.y0),
            sy1 = std::min(src.y1, dst.y1 - y + src.y0);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  const int n = sx1 - sx0;
  for (int sy = sy0; sy < sy1; ++sy) {
    const std::uint8_t* s = src.at(sx0, sy);
    std::uint8_t* d = dst.at(x + (sx0 - src.x0), y + (sy - src.y0));
    int i = 0;
    while (i < n) {
      // A run of opaque pixels is copied whole.
      int j = i;
      while (j < n && s[4 * j + 3] == 255) ++j;
      if (j > i) {
        std::memcpy(d + 4 * i, s + 4 * i, 4 * static_cast<std::size_t>(j - i));
        i = j;
        continue;
      }
      const std::uint8_t* sp = s + 4 * i;
      std::uint8_t* dp = d + 4 * i;
      std::uint32_t sa = sp[3];
      if (sa != 0) {
        std::uint32_t da = dp[3];
        // Straight alpha: out = s·sa + d·da·(1 − sa), divided by the result's alpha.
        std::uint32_t dw = div255(da * (255 - sa));  // the destination's weight, 0..255
        std::uint32_t oa = sa + dw;
        for (int k = 0; k < 3; ++k)
          dp[k] = static_cast<std::uint8_t>((sp[k] * sa + dp[k] * dw + oa / 2) / oa);
        dp[3] = static_cast<std::uint8_t>(oa);
      }
      ++i;
    }
  }
}

void reshape(Image& img, int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  img.x0 = img.y0 = 0;
  img.x1 = w;
  img.y1 = h;
  img.stride = 4 * w;
  img.pix.resize(static_cast<std::size_t>(img.stride) * static_cast<std::size_t>(h));
}

}  // namespace zentar
