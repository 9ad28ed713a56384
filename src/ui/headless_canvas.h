// A canvas with no window: it records every call (for tests to assert what a painter drew) and
// renders each call into its own image (for previews written as PNG).
//
// Shapes and images land exactly as the GDI canvas draws them; text is approximate: DejaVu Sans
// (Condensed for Arial) through our TrueType reader, laid out by the DrawTextEx rules the painters
// use (alignment, vertical centring of a single line, clipping to the rectangle), every character
// as itself, as the GDI canvas draws with DT_NOPREFIX.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/canvas.h"
#include "ui/raster.h"
#include "ui/truetype.h"

namespace zentar {

struct CanvasCall {
  enum Kind { text, fillRect, line, image };
  Kind kind = text;
  std::string str;     // text: the string
  FontSpec font;       // text: the font's description
  int fontHeight = 0;  // text: the realised character height (negative: em height)
  ColorRef color = 0;  // text, fillRect, line
  Rect rect;           // text, fillRect: units; image: x, y and the image's size in device pixels
  unsigned flags = 0;  // text: as passed (without the always-added kDtEditControl)
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // line: units

  // The record of a text call, as every recording canvas keeps it.
  static CanvasCall textCall(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                             unsigned flags);
};

class HeadlessCanvas : public Canvas {
 public:
  // A canvas of w×h device pixels at the given DPI, background transparent black.
  HeadlessCanvas(int w, int h, int dpi = 96);

  int dpi() const override { return dpi_; }
  FontRef createFont(const FontSpec& spec) override;
  int textWidth(const Font& font, const std::string& utf8) override;

  const std::vector<CanvasCall>& calls() const { return calls_; }
  // The texts drawn, in order.
  std::vector<CanvasCall> texts() const;
  // What the calls drew, working order.
  const Image& target() const { return target_; }
  Image& target() { return target_; }
  // Writes the target as a PNG (red-green-blue-alpha).
  Error savePng(const std::string& path) const;


 protected:
  Error drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                 unsigned flags) override;
  Error drawFill(Rect r, ColorRef c) override;
  Error drawLine(int x0, int y0, int x1, int y1, ColorRef c) override;
  Error drawImage(const Image& img, int x, int y) override;

 private:
  int dpi_;
  Image target_;
  std::vector<CanvasCall> calls_;
};

// The font file the headless canvas draws a font with, bold or regular: DejaVu Sans Condensed for
// "Arial" (as narrow as it), DejaVu Sans for the others and when the condensed files are
// missing, where Debian puts them, seen from Linux and from Wine; then the Windows fonts. Loaded
// once; null when none parses.
std::shared_ptr<const TrueType> headlessFace(const FontSpec& spec);

// Encodes a working-order image as PNG bytes.
Result<std::string> encodePng(const Image& img);

}  // namespace zentar
