/*
 * Draws three small pictures by formula, writes them encoded into a demo site's folder, then
 * points the site's launcher.json at them. Each shader maps one pixel position to a colour; render
 * runs it over the whole picture and encode turns the bytes into PNG or JPEG by file name. The
 * cover's id ties the parts together: it picks the shader in coverBytes and the pack in
 * makeDemoSite, so it must agree in both tables and in the document. makeDemoSite writes the
 * pictures before the document, so a failed picture leaves the document untouched.
 */
#include "demo/demo_site.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "art/rgb.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zentar::tools {

namespace {

namespace fs = std::filesystem;

// The aurora works in fractions of this size, but the other two pictures place shapes at fixed
// pixels, so a new size means moving those by hand.
constexpr int kW = 320, kH = 176;

using art::hex;
using art::mix;
using art::Rgb;
// The sum may pass 1; render clamps it at the end, so several glows can be stacked here first.
Rgb add(Rgb a, Rgb b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// An S-curve from 0 at e0 to 1 at e1, flat at both ends. The two edges must differ, as their
// difference is the divisor.
float smooth(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Coverage of a shape at a pixel from its signed distance in pixels (negative inside).
float cover(float d) { return clamp01(0.5f - d); }

// A fixed pseudo-random value in [0, 1) per integer point: the same picture on every run.
float hash(int x, int y) {
  // Unsigned arithmetic, so the products wrap instead of overflowing.
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // A float holds 24-bit integers exactly, so the largest value, 16777215, still gives a result
  // below 1.
  return static_cast<float>(h & 0xffffff) / 16777216.0f;
}

// Signed distances in pixels.
float boxDist(float x, float y, float cx, float cy, float hw, float hh) {
  // One of the two terms below is zero. With half sizes 10 and 3, an offset of (13, 7) gives dx 3,
  // dy 4 and distance 5; the centre gives -10 and -3, so -3.
  const float dx = std::abs(x - cx) - hw, dy = std::abs(y - cy) - hh;
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f);
}
float circleDist(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}
// Distance to the segment (ax, ay)-(bx, by), minus half its width.
float segmentDist(float x, float y, float ax, float ay, float bx, float by, float halfWidth) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  // The nearest point on the line, held between the ends, which rounds the caps. The two ends must
  // differ, or this divides zero by zero.
  const float t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
  return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

using Shader = std::function<Rgb(float x, float y)>;

// The picture as RGB bytes, each pixel shaded at its centre.
std::vector<unsigned char> render(const Shader& shade) {
  std::vector<unsigned char> out;
  out.reserve(static_cast<std::size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgb c = shade(x + 0.5f, y + 0.5f);
      // Three bytes a pixel, rows from the top, as encode passes them on. Clamping comes first
      // because added light can exceed 1: 1.3 becomes 255.
      for (float v : {c.r, c.g, c.b})
        out.push_back(static_cast<unsigned char>(std::lround(clamp01(v) * 255)));
    }
  }
  return out;
}

// Northern lights over a dark ridge: teal curtains with fine rays, stars, cold night blue.
Rgb aurora(float x, float y) {
  const float u = x / kW, v = y / kH;
  Rgb c = mix(hex(0x050C1A), hex(0x0E2C3C), smooth(0.0f, 0.85f, v));
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  // About 0.6 % of the pixels pass the threshold. The swapped arguments give a separate value for
  // brightness; the first one is above 0.994 here and would make the stars look alike.
  if (v < 0.72f && hash(px, py) > 0.994f) c = add(c, hex(0xDDE8FF), 0.4f + 0.6f * hash(py, px));
  for (int k = 0; k < 2; ++k) {
    const float top = 0.22f + 0.16f * k + 0.07f * std::sin(u * 5.5f + k * 1.7f) +
                      0.03f * std::sin(u * 13.0f + k * 2.3f);
    const float below = v - top;
    // A narrow band around the curtain's line: 0.04 of the height away it has dropped to about
    // 0.37. Below the line a slower tail takes over, which makes the light hang downwards.
    float glow = std::exp(-(below * below) / 0.0016f);
    if (below > 0) glow = std::max(glow, 0.75f * std::exp(-below / 0.2f));
    const float ray = 0.5f + 0.5f * std::sin(u * 95.0f + 3.0f * std::sin(u * 7.0f + k));
    glow *= 0.45f + 0.55f * ray * ray;
    const Rgb tint = mix(hex(0x3CF5C2), hex(0x3A8DF2), 0.35f * k + 0.4f * clamp01(-below * 6));
    c = add(c, tint, glow * (k ? 0.55f : 0.8f));
  }
  // The ridge's height as a fraction from the top. The return scales the difference to pixels,
  // because cover expects pixels and softens the edge over one of them.
  const float ridge = 0.80f - 0.12f * std::abs(std::sin(u * 3.1f + 0.4f)) -
                      0.04f * std::sin(u * 11.0f) - 0.02f * std::sin(u * 29.0f + 1.0f);
  return mix(c, hex(0x03070C), cover((ridge - v) * kH));
}

// Old-school pixels: a sandy brick wall under a pale sky, a wooden crate in front, drawn at a
// quarter of the size and enlarged without smoothing.
Rgb oldSchool(float x, float y) {
  const int X = static_cast<int>(x) / 4, Y = static_cast<int>(y) / 4;  // 80 × 44 pixels
  Rgb c;
  if (Y < 12) {
    c = mix(hex(0x86B7D9), hex(0xE9D9AC), Y / 11.0f);
  } else if (Y >= 40) {
    c = (X + Y) % 2 ? hex(0x6B5535) : hex(0x725B3A);
  } else {
    // Courses are five rows high, the fifth being mortar, and odd ones shift by half a brick. At X
    // 5, Y 17: row 1, shift 6, inBrick 11, so mortar.
    const int row = (Y - 12) / 5, inRow = (Y - 12) % 5;
    const int shift = row % 2 ? 6 : 0;
    const int brick = (X + shift) / 12, inBrick = (X + shift) % 12;
    if (inRow == 4 || inBrick == 11) {
      c = hex(0x8A6A40);
    } else {
      // Hashing the brick's indices, not the pixel's, gives a brick one even shade.
      c = mix(hex(0xC39A5E), hex(0xD8B579), hash(brick, row));
      if (inRow == 0) c = mix(c, hex(0xF0D9A4), 0.35f);  // the lit upper edge
    }
  }
  // The crate: 24 × 24 at (48, 17), planked frame and a cross brace.
  const int cx = X - 48, cy = Y - 17;
  if (cx >= 0 && cx < 24 && cy >= 0 && cy < 24) {
    const bool frame = cx < 3 || cx > 20 || cy < 3 || cy > 20;
    // The two diagonals, three pixels wide; cx + cy is 23 at the top right and bottom left
    // corners.
    const bool brace = std::abs(cx - cy) <= 1 || std::abs(cx + cy - 23) <= 1;
    if (frame || brace) {
      c = (cx + cy) % 5 ? hex(0x7A5121) : hex(0x6A4519);
    } else {
      c = cy % 5 == 4 ? hex(0x8E622C) : hex(0xA8773A);
    }
    if (cx == 0 || cy == 0) c = mix(c, hex(0xE0B070), 0.4f);
  }
  // Its shadow on the floor.
  if (Y >= 40 && Y < 42 && X >= 46 && X < 74) c = mix(c, hex(0x000000), 0.35f);
  return c;
}

// The tournament config: a graphite panel with a faint grid, three setting sliders, and the
// orange crosshair they tune.
Rgb tournament(float x, float y) {
  const float u = x / kW, v = y / kH;
  Rgb c = mix(hex(0x14161A), hex(0x23272E), smooth(0.0f, 1.0f, 1 - v * 0.6f - u * 0.4f));
  const float gx = std::fmod(x, 16.0f), gy = std::fmod(y, 16.0f);
  if (gx < 1 || gy < 1) c = mix(c, hex(0x2C3038), 0.8f);
  const Rgb accent = hex(0xFFB21A), text = hex(0xF2F1ED);
  const float fills[] = {0.72f, 0.38f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    const float ty = 50.0f + 38.0f * i, x0 = 24, x1 = 134;
    // The first slider's knob sits at 24 + 110 × 0.72 = 103.2. Track, filled part and knob are
    // painted in that order, each over the last.
    const float knob = x0 + (x1 - x0) * fills[i];
    c = mix(c, hex(0x3A3F49), cover(boxDist(x, y, (x0 + x1) / 2, ty, (x1 - x0) / 2, 3)));
    c = mix(c, accent, cover(boxDist(x, y, (x0 + knob) / 2, ty, (knob - x0) / 2, 3)));
    c = mix(c, text, cover(circleDist(x, y, knob, ty, 7)));
  }
  const float cx = 236, cy = 88;
  // The absolute value turns the disc's distance into that of its outline, here 2.4 pixels wide.
  const float ring = std::abs(circleDist(x, y, cx, cy, 46)) - 1.2f;
  c = mix(c, accent, 0.45f * cover(ring));
  // The smallest distance joins the four arms and the dot into one shape, so glow and colour are
  // applied once and do not build up where parts meet.
  float arms = 1e9f;
  arms = std::min(arms, segmentDist(x, y, cx - 32, cy, cx - 9, cy, 2.5f));
  arms = std::min(arms, segmentDist(x, y, cx + 9, cy, cx + 32, cy, 2.5f));
  arms = std::min(arms, segmentDist(x, y, cx, cy - 32, cx, cy - 9, 2.5f));
  arms = std::min(arms, segmentDist(x, y, cx, cy + 9, cx, cy + 32, 2.5f));
  arms = std::min(arms, circleDist(x, y, cx, cy, 2.5f));
  // A soft glow under the lines, then the lines.
  c = add(c, accent, 0.35f * std::exp(-std::max(arms, 0.0f) / 4.0f));
  return mix(c, accent, cover(arms));
}

// The writer may call this several times for one picture, so it appends. The context must be the
// std::string that encode passes.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

std::string encode(const std::string& file, const std::vector<unsigned char>& rgb) {
  std::string out;
  const bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
  const int ok = png ? stbi_write_png_to_func(append, &out, kW, kH, 3, rgb.data(), kW * 3)
                     : stbi_write_jpg_to_func(append, &out, kW, kH, 3, rgb.data(), 88);
  return ok ? out : std::string();
}

bool writeBytes(const fs::path& path, const std::string& bytes) {
  // Beside, then renamed: the service may be serving the folder already.
  const fs::path part = path.string() + ".part";
  {
    // A failed open or write leaves the stream in an error state, so the check after flush catches
    // both. The block closes the file before the rename.
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.flush()) return false;
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  return !ec;
}

}  // namespace

// An id added here needs a shader in coverBytes too; without one the bytes are empty and
// makeDemoSite stops with the encoding error.
const std::vector<DemoCover>& demoCovers() {
  static const std::vector<DemoCover> covers = {
      {"severnoe-siyanie", "severnoe-siyanie.jpg"},
      {"staraya-shkola", "staraya-shkola.png"},
      {"konfig-turnir", "konfig-turnir.jpg"},
  };
  return covers;
}

std::string coverBytes(const DemoCover& cover) {
  static const std::vector<std::pair<std::string, Shader>> shaders = {
      {"severnoe-siyanie", aurora},
      {"staraya-shkola", oldSchool},
      {"konfig-turnir", tournament},
  };
  for (const auto& [id, shade] : shaders) {
    if (id == cover.id) return encode(cover.file, render(shade));
  }
  return {};
}

std::string makeDemoSite(const std::string& siteDir, const std::string& base) {
  const fs::path site(siteDir);
  std::error_code ec;
  fs::create_directories(site / "covers", ec);
  if (ec) return "не удалось создать " + (site / "covers").string() + ": " + ec.message();
  for (const DemoCover& c : demoCovers()) {
    const std::string bytes = coverBytes(c);
    if (bytes.empty()) return "не удалось закодировать обложку " + c.file;
    if (!writeBytes(site / "covers" / c.file, bytes))
      return "не удалось записать " + (site / "covers" / c.file).string();
  }

  const fs::path docPath = site / "launcher" / "launcher.json";
  std::ifstream in(docPath, std::ios::binary);
  if (!in) return "нет файла " + docPath.string();
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The ordered type keeps the members in their order when the document is written back. Bad JSON
  // yields a discarded value, caught by the next check, instead of an exception.
  auto doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("skins") || !doc["skins"].is_array())
    return docPath.string() + ": нет списка skins";
  // Trailing slashes go, or the addresses would contain "//covers/".
  std::string origin = base;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  for (auto& pack : doc["skins"]) {
    if (!pack.is_object() || !pack.contains("id") || !pack["id"].is_string()) continue;
    for (const DemoCover& c : demoCovers()) {
      // Replaces an earlier "img", so a second run with another port corrects the addresses. Packs
      // with other ids stay as they are.
      if (pack["id"] == c.id) pack["img"] = origin + "/covers/" + c.file;
    }
  }
  if (!writeBytes(docPath, doc.dump(2) + "\n")) return "не удалось записать " + docPath.string();
  return {};
}

}  // namespace zentar::tools
