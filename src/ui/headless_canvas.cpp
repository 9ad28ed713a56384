/*
 * Draws texts, fills, lines and images into a memory image, keeping a record of each call beside
 * the pixels. A draw method first appends its record, then converts units to device pixels with
 * dev() and paints the target. Text drawing and text measuring look up the same cached face and
 * compute the same pixel size, so a width measured here agrees with what is drawn. The finished
 * target can be encoded as PNG and written to a file.
 */
#include "ui/headless_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/file.h"
#include "platform/sys.h"

#define STBIW_WINDOWS_UTF8
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zentar {

namespace {

// The headless canvas's fonts are descriptions: the face is chosen when text is drawn.
class HeadlessFont final : public Font {
 public:
  using Font::Font;
};

// Lines of the text as DrawTextEx would lay them out for these flags (no word breaking in the
// painters' flags; with kDtWordBreak, greedy breaking at spaces).
std::vector<std::string> layoutLines(const std::string& s, unsigned flags, const TrueType& face,
                                     float ppem, float width) {
  std::vector<std::string> lines;
  // Line breaks are dropped, not replaced by a space: "a\r\nb" becomes "ab".
  if (flags & kDtSingleLine) {
    std::string one;
    for (char ch : s) {
      if (ch != '\r' && ch != '\n') one += ch;
    }
    lines.push_back(one);
    return lines;
  }
  std::string cur;
  auto push = [&](std::string line) {
    if (!(flags & kDtWordBreak) || face.advance(line, ppem) <= width) {
      lines.push_back(std::move(line));
      return;
    }
    std::string acc;
    std::size_t i = 0;
    // Going on while i equals the size lets a trailing space yield one last empty word, so the
    // space is kept when it fits.
    while (i <= line.size()) {
      std::size_t sp = line.find(' ', i);
      if (sp == std::string::npos) sp = line.size();
      std::string word = line.substr(i, sp - i);
      std::string tryLine = acc.empty() ? word : acc + " " + word;
      // A word is put on a line of its own when it does not fit after acc. With acc empty it is
      // taken whole, so a single word wider than the box stays unbroken.
      if (!acc.empty() && face.advance(tryLine, ppem) > width) {
        lines.push_back(acc);
        acc = word;
      } else {
        acc = tryLine;
      }
      i = sp + 1;
    }
    lines.push_back(acc);
  };
  for (char ch : s) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      push(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  // The last line has no line break to push it. Empty text therefore gives one empty line, and so
  // does the end of a text that closes with a line break.
  push(cur);
  return lines;
}

}  // namespace

std::shared_ptr<const TrueType> headlessFace(const FontSpec& spec) {
  static std::mutex mu;
  static bool tried[2][2] = {};
  static std::shared_ptr<const TrueType> faces[2][2];
  // Held while the files are read too: a second thread waits for the result and cannot see tried
  // set with the face still null.
  std::lock_guard lock(mu);
  // Arial is narrower than DejaVu Sans, whose captions would be clipped in Arial's rectangles:
  // DejaVu Sans Condensed stands in for it when installed.
  const bool bold = spec.bold, narrow = spec.family == "Arial";
  auto& face = faces[narrow][bold];
  if (!tried[narrow][bold]) {
    // Set before the search, so a failed search is remembered as well and later calls return null
    // without reading files again.
    tried[narrow][bold] = true;
    std::vector<std::string> names;
    if (narrow) names.push_back(bold ? "DejaVuSansCondensed-Bold.ttf" : "DejaVuSansCondensed.ttf");
    names.push_back(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    std::vector<std::string> paths;
    // Both places are listed for one name before the next name, so a condensed file in either
    // place wins over the regular one.
    for (const auto& name : names) {
      paths.push_back("/usr/share/fonts/truetype/dejavu/" + name);
      paths.push_back("Z:\\usr\\share\\fonts\\truetype\\dejavu\\" + name);
    }
    const std::string fonts = fontsDir().value_or("C:\\Windows\\Fonts");
    paths.push_back(fonts + (bold ? "\\segoeuib.ttf" : "\\segoeui.ttf"));
    paths.push_back(fonts + (bold ? "\\arialbd.ttf" : "\\arial.ttf"));
    for (const auto& p : paths) {
      auto bytes = readFile(p);
      if (!bytes) continue;
      // A file that does not parse leaves face null and the search goes on with the next path.
      if ((face = TrueType::parse(std::move(*bytes)))) break;
    }
  }
  return face;
}

// A DPI of 0 or less becomes 96, which also keeps the division by dpi_ in textWidth valid.
HeadlessCanvas::HeadlessCanvas(int w, int h, int dpi) : dpi_(dpi > 0 ? dpi : 96), target_(w, h) {}

FontRef HeadlessCanvas::createFont(const FontSpec& spec) {
  return std::make_shared<HeadlessFont>(spec, dpi_);
}

CanvasCall CanvasCall::textCall(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                                unsigned flags) {
  CanvasCall call;
  call.kind = text;
  call.str = utf8;
  call.font = font.spec();
  call.fontHeight = font.height();
  call.color = c;
  call.rect = r;
  call.flags = flags;
  return call;
}

Error HeadlessCanvas::drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                           unsigned flags) {
  // Recorded before the returns below, so the call is listed even when no face is found or the
  // clip leaves nothing to draw.
  calls_.push_back(CanvasCall::textCall(font, utf8, c, r, flags));

  auto face = headlessFace(font.spec());
  if (!face) return {};
  // The font's size as this canvas realises it, whatever canvas made it.
  float ppem = static_cast<float>(std::abs(mulDiv(font.spec().points, dpi_, 72)));
  int dx0 = dev(r.x), dy0 = dev(r.y), dx1 = dev(r.x + r.w), dy1 = dev(r.y + r.h);
  TrueType::VMetrics vm = face->vmetrics(ppem);
  // Line height, vertical offset and ascent are each made whole, so every baseline falls on a
  // whole pixel row.
  float lineH = std::round(vm.ascent - vm.descent);
  auto lines = layoutLines(utf8, flags, *face, ppem, static_cast<float>(dx1 - dx0));
  float total = lineH * static_cast<float>(lines.size());
  float y = static_cast<float>(dy0);
  if (flags & kDtSingleLine) {
    if (flags & kDtVCenter) {
      y = static_cast<float>(dy0) + std::floor((static_cast<float>(dy1 - dy0) - total) / 2);
    } else if (flags & kDtBottom) {
      y = static_cast<float>(dy1) - total;
    }
  }
  // Clipped to the rectangle, as DrawTextEx clips without DT_NOCLIP.
  int cx0 = target_.x0, cy0 = target_.y0, cx1 = target_.x1, cy1 = target_.y1;
  if (!(flags & kDtNoClip)) {
    cx0 = std::max(cx0, dx0), cy0 = std::max(cy0, dy0);
    cx1 = std::min(cx1, dx1), cy1 = std::min(cy1, dy1);
  }
  // With an empty clip area there is nothing to draw, and the raster below must not be given a
  // zero or negative size.
  if (cx0 >= cx1 || cy0 >= cy1) return {};
  // Reused from call to call, one per thread, so threads drawing on their own canvases do not
  // share it; reset starts it anew at the size of the clip area.
  thread_local Raster z;
  z.reset(cx1 - cx0, cy1 - cy0);
  for (const auto& line : lines) {
    float w = face->advance(line, ppem);
    float x = static_cast<float>(dx0);
    if (flags & kDtCenter) {
      x = static_cast<float>(dx0) + std::floor((static_cast<float>(dx1 - dx0) - w) / 2);
    } else if (flags & kDtRight) {
      x = static_cast<float>(dx1) - w;
    }
    float baseline = y + std::round(vm.ascent);
    // The raster covers the clip area alone, so positions are taken relative to its corner; draw
    // adds cx0 and cy0 back.
    face->addText(z, line, x - static_cast<float>(cx0), baseline - static_cast<float>(cy0), ppem);
    y += lineH;
  }
  z.draw(target_, cx0, cy0, unpack(c));
  return {};
}

// Returns units, not pixels. With no face every text measures 0, so callers comparing widths find
// that it fits.
int HeadlessCanvas::textWidth(const Font& font, const std::string& utf8) {
  auto face = headlessFace(font.spec());
  if (!face || utf8.empty()) return 0;
  // Measured as text() lays out a single line: the same face, size and line.
  float ppem = static_cast<float>(std::abs(mulDiv(font.spec().points, dpi_, 72)));
  std::string one;
  for (char ch : utf8) {
    if (ch != '\r' && ch != '\n') one += ch;
  }
  double px = std::ceil(static_cast<double>(face->advance(one, ppem)));
  // Rounded up a second time so the units are not too few: 50.2 pixels at 120 DPI become 51, then
  // 40.8, then 41 units, where cutting off would give 40, or only 50 pixels.
  return static_cast<int>(std::ceil(px * 96.0 / dpi_));
}

Error HeadlessCanvas::drawFill(Rect r, ColorRef c) {
  CanvasCall call;
  call.kind = CanvasCall::fillRect;
  call.color = c;
  call.rect = r;
  calls_.push_back(call);
  // The far edges are converted as positions, not as converted sizes, so rectangles that touch in
  // units meet at the same device pixel.
  zentar::fillRect(target_, dev(r.x), dev(r.y), dev(r.x + r.w), dev(r.y + r.h), unpack(c));
  return {};
}

Error HeadlessCanvas::drawLine(int x0, int y0, int x1, int y1, ColorRef c) {
  CanvasCall call;
  call.kind = CanvasCall::line;
  call.color = c;
  call.x0 = x0, call.y0 = y0, call.x1 = x1, call.y1 = y1;
  calls_.push_back(call);
  // Bresenham from the first point towards the last, the last excluded (as LineTo).
  int ax = dev(x0), ay = dev(y0), bx = dev(x1), by = dev(y1);
  int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  int err = dx + dy;
  Color col = unpack(c);
  // From (0, 0) to (4, 2) in device pixels this sets (0, 0), (1, 1), (2, 1) and (3, 2). Equal end
  // points set nothing.
  while (ax != bx || ay != by) {
    target_.set(ax, ay, col);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, ax += sx;
    if (e2 <= dx) err += dx, ay += sy;
  }
  return {};
}

Error HeadlessCanvas::drawImage(const Image& img, int x, int y) {
  CanvasCall call;
  call.kind = CanvasCall::image;
  call.rect = {x, y, img.width(), img.height()};
  calls_.push_back(call);
  // Only the position is scaled; the image's own pixels are taken as device pixels, so painters
  // must make it at the canvas's DPI.
  blendOver(target_, img, dev(x), dev(y));
  return {};
}

std::vector<CanvasCall> HeadlessCanvas::texts() const {
  std::vector<CanvasCall> out;
  for (const auto& c : calls_) {
    if (c.kind == CanvasCall::text) out.push_back(c);
  }
  return out;
}

Result<std::string> encodePng(const Image& img) {
  if (img.empty()) return Error::of("пустая картинка");
  Image rgba = swapRB(img);
  std::string out;
  // Captures nothing, so it converts to the plain function pointer stb takes; the string travels
  // through ctx, and appending works however many pieces arrive.
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                           static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(sink, &out, rgba.width(), rgba.height(), 4, rgba.pix.data(),
                              rgba.stride)) {
    return Error::of("не удалось закодировать PNG");
  }
  return out;
}

Error HeadlessCanvas::savePng(const std::string& path) const {
  auto png = encodePng(target_);
  if (!png) return png.error();
  // Reached only with the whole PNG in memory, so a failed encoding leaves the file at path
  // untouched.
  return writeFileAtomic(path, *png);
}

}  // namespace zentar
