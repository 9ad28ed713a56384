#include "core/image_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentar {

namespace {

float catmullRom(float x) {
  x = std::fabs(x);
  if (x < 1) return (1.5f * x - 2.5f) * x * x + 1;
  if (x < 2) return ((-0.5f * x + 2.5f) * x - 4) * x + 2;
  return 0;
}

// One axis of the scaling: for each output position the input positions it reads (edges
// clamped) and their weights, which add up to 1. When reducing, the kernel is widened by the
// reduction so that every input pixel counts.
struct Taps {
  std::vector<int> first;  // per output position, where its taps start; one more at the end
  std::vector<int> index;
  std::vector<float> weight;
};

Taps axisTaps(int in, int out) {
  Taps t;
  const float scale = static_cast<float>(out) / static_cast<float>(in);
  const float stretch = scale < 1 ? 1 / scale : 1;
  for (int o = 0; o < out; ++o) {
    t.first.push_back(static_cast<int>(t.index.size()));
    const float centre = (static_cast<float>(o) + 0.5f) / scale;
    const int lo = static_cast<int>(std::floor(centre - 2 * stretch));
    const int hi = static_cast<int>(std::ceil(centre + 2 * stretch));
    float sum = 0;
    const std::size_t at = t.index.size();
    for (int i = lo; i <= hi; ++i) {
      const float k = catmullRom((static_cast<float>(i) + 0.5f - centre) / stretch);
      if (k == 0) continue;
      const int c = std::clamp(i, 0, in - 1);
      if (t.index.size() > at && t.index.back() == c) {
        t.weight.back() += k;
      } else {
        t.index.push_back(c);
        t.weight.push_back(k);
      }
      sum += k;
    }
    for (std::size_t j = at; j < t.weight.size(); ++j) t.weight[j] /= sum;
  }
  t.first.push_back(static_cast<int>(t.index.size()));
  return t;
}

// Colour × alpha / 255, and alpha, as floats: the form the filters work in.
void premultiplyRow(const std::uint8_t* s, int n, float* out) {
  for (int x = 0; x < n; ++x, s += 4, out += 4) {
    const float a = s[3], k = a / 255.0f;
    out[0] = s[0] * k, out[1] = s[1] * k, out[2] = s[2] * k, out[3] = a;
  }
}

// One row filtered across: out[o] = Σ weight × in[index] over o's taps, four floats a pixel.
void filterAcross(const float* in, const Taps& t, int n, float* out) {
  for (int o = 0; o < n; ++o, out += 4) {
    float acc[4] = {0, 0, 0, 0};
    for (int j = t.first[o]; j < t.first[o + 1]; ++j) {
      const float k = t.weight[j];
      const float* p = in + 4 * static_cast<std::size_t>(t.index[j]);
      for (int c = 0; c < 4; ++c) acc[c] += k * p[c];
    }
    for (int c = 0; c < 4; ++c) out[c] = acc[c];
  }
}

// acc = Σ weight × row over output row o's taps; row(i) gives source row i in the filters' form.
template <class Row>
void filterDown(const Taps& t, int o, std::size_t floats, Row&& row, float* acc) {
  std::fill(acc, acc + floats, 0.0f);
  for (int j = t.first[o]; j < t.first[o + 1]; ++j) {
    const float k = t.weight[j];
    const float* r = row(t.index[j]);
    for (std::size_t i = 0; i < floats; ++i) acc[i] += k * r[i];
  }
}

// A filtered row back to bytes: colour divided by the alpha as filtered, before the alpha is held
// to 0..255, so that the kernel's overshoot next to an edge changes no colour; a pixel with no
// alpha has no colour either.
void finishRow(const float* p, int n, std::uint8_t* d) {
  for (int x = 0; x < n; ++x, p += 4, d += 4) {
    d[3] = static_cast<std::uint8_t>(std::clamp(p[3], 0.0f, 255.0f) + 0.5f);
    const float k = p[3] > 0 ? 255.0f / p[3] : 0.0f;
    for (int c = 0; c < 3; ++c) {
      d[c] = static_cast<std::uint8_t>(std::clamp(p[c] * k, 0.0f, 255.0f) + 0.5f);
    }
  }
}

}  // namespace

// Separable, in the order that filters across the fewer rows: a picture that gets higher is
// filtered across first (each source row once) and then down; one that gets lower is filtered
// down first (from a few premultiplied source rows kept at a time) and each output row across.
Image scaleCR(const Image& src, int w, int h) {
  if (src.empty() || w <= 0 || h <= 0) return Image(std::max(w, 0), std::max(h, 0));
  // At the same size every output pixel sits on an input pixel, where the kernel weighs that
  // pixel 1 and its neighbours 0: the picture itself.
  if (w == src.width() && h == src.height()) {
    Image out = src;
    out.x1 -= out.x0, out.y1 -= out.y0, out.x0 = out.y0 = 0;
    return out;
  }
  const int sw = src.width(), sh = src.height();
  const Taps across = axisTaps(sw, w), down = axisTaps(sh, h);
  const std::size_t outFloats = 4 * static_cast<std::size_t>(w);
  const std::size_t srcFloats = 4 * static_cast<std::size_t>(sw);
  Image out(w, h);
  std::vector<float> acc(outFloats);
  if (h >= sh) {
    std::vector<float> wide(outFloats * static_cast<std::size_t>(sh));
    std::vector<float> pre(srcFloats);
    for (int y = 0; y < sh; ++y) {
      premultiplyRow(src.row(src.y0 + y), sw, pre.data());
      filterAcross(pre.data(), across, w, &wide[outFloats * static_cast<std::size_t>(y)]);
    }
    for (int o = 0; o < h; ++o) {
      filterDown(
          down, o, outFloats, [&](int i) { return &wide[outFloats * static_cast<std::size_t>(i)]; },
          acc.data());
      finishRow(acc.data(), w, out.row(o));
    }
    return out;
  }
  // The source rows one output row reads lie within `span` rows, and move down row by row: a
  // ring of that many premultiplied rows holds them.
  int span = 1;
  for (int o = 0; o < h; ++o) {
    const int a = down.first[o], b = down.first[o + 1];
    if (b > a) span = std::max(span, down.index[b - 1] - down.index[a] + 1);
  }
  std::vector<float> ring(srcFloats * static_cast<std::size_t>(span));
  std::vector<int> held(static_cast<std::size_t>(span), -1);
  auto row = [&](int i) {
    const std::size_t slot = static_cast<std::size_t>(i % span);
    float* r = &ring[srcFloats * slot];
    if (held[slot] != i) {
      premultiplyRow(src.row(src.y0 + i), sw, r);
      held[slot] = i;
    }
    return static_cast<const float*>(r);
  };
  std::vector<float> tall(srcFloats);
  for (int o = 0; o < h; ++o) {
    filterDown(down, o, srcFloats, row, tall.data());
    filterAcross(tall.data(), across, w, acc.data());
    finishRow(acc.data(), w, out.row(o));
  }
  return out;
}

}  // namespace zentar
