// The stateless canvas the painters draw on after their off-screen image: every call carries its
// own font, colour, rectangle and flags, so no call depends on an earlier one.
//
// Coordinates are in units of 1/96 inch; the canvas maps them to its device pixels by its DPI
// (device = round(unit × dpi / 96)). Images are drawn one image pixel per device pixel, so a
// painter at scale s (= dpi / 96) builds its image at device size. Implementations: the GDI canvas
// (platform/gdi_canvas.h) and the headless one (ui/headless_canvas.h), which records every call
// and renders it into an image for tests and previews.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/image.h"
#include "core/result.h"

namespace zentar {

// DrawTextEx format flags (the values of Windows' DT_ constants). The canvas always adds
// kDtEditControl and kDtNoPrefix and draws with a transparent background: texts are drawn
// literally, so an "&" in a server, pack or friend name shows as itself and underlines nothing.
inline constexpr unsigned kDtLeft = 0x0;
inline constexpr unsigned kDtTop = 0x0;
inline constexpr unsigned kDtCenter = 0x1;
inline constexpr unsigned kDtRight = 0x2;
inline constexpr unsigned kDtVCenter = 0x4;
inline constexpr unsigned kDtBottom = 0x8;
inline constexpr unsigned kDtWordBreak = 0x10;
inline constexpr unsigned kDtSingleLine = 0x20;
inline constexpr unsigned kDtNoClip = 0x100;
inline constexpr unsigned kDtNoPrefix = 0x800;
inline constexpr unsigned kDtEditControl = 0x2000;

// Windows' MulDiv: a × b / c rounded to the nearest integer, halves away from zero; −1 when c is 0.
constexpr int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long n = static_cast<long long>(a) * b;
  bool neg = (n < 0) != (c < 0);
  long long an = n < 0 ? -n : n, ac = c < 0 ? -static_cast<long long>(c) : c;
  long long q = (an + ac / 2) / ac;
  return static_cast<int>(neg ? -q : q);
}

// A font realised for one DPI. Made by a canvas; usable on any canvas of the same kind.
struct FontSpec {
  std::string family;  // "Arial", "Segoe UI"
  int points = 0;
  bool bold = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class Font {
 public:
  Font(FontSpec s, int dpi)
      : spec_(std::move(s)), dpi_(dpi), height_(-mulDiv(spec_.points, dpi, 72)) {}
  virtual ~Font() = default;
  const FontSpec& spec() const { return spec_; }
  int dpi() const { return dpi_; }
  // The character height asked of the system: −(points × DPI / 72), negative as Windows wants it
  // for a character (em) height rather than a cell height.
  int height() const { return height_; }
  int weight() const { return spec_.bold ? 700 : 400; }

 private:
  FontSpec spec_;
  int dpi_;
  int height_;
};
using FontRef = std::shared_ptr<const Font>;

// A rectangle in units: position and size.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Dots per inch of the device; 96 at 100 % display scaling.
  virtual int dpi() const = 0;
  // Device pixels per unit.
  double scale() const { return dpi() / 96.0; }
  // Maps a unit coordinate to device pixels.
  int dev(int units) const { return mulDiv(units, dpi(), 96); }

  // A font realised for this canvas's DPI (weight 700 for bold, 400 otherwise, the default
  // character set, ClearType quality). Never fails.
  virtual FontRef createFont(const FontSpec& spec) = 0;
  // The width of UTF-8 text drawn as a single line in font, in units: its device pixels at this
  // canvas's DPI converted back, rounded up. 0 for empty text.
  virtual int textWidth(const Font& font, const std::string& utf8) = 0;

  // The drawing calls keep going after a failure and keep its first error, which the one who
  // handed out the canvas reads once per paint (takeError): a painter draws without checking
  // each call.
  //
  // Draws UTF-8 text in colour c inside r (units) with DrawTextEx flags; clipped to r unless
  // kDtNoClip. Every character is drawn as itself ("&" included).
  void text(const Font& font, const std::string& utf8, ColorRef c, Rect r, unsigned flags) {
    keep(drawText(font, utf8, c, r, flags));
  }
  // Fills r (units) with a solid colour.
  void fillRect(Rect r, ColorRef c) { keep(drawFill(r, c)); }
  // A solid cosmetic line one device pixel wide from (x0, y0) to (x1, y1) (units), the last
  // point excluded, as Windows' LineTo draws it.
  void line(int x0, int y0, int x1, int y1, ColorRef c) { keep(drawLine(x0, y0, x1, y1, c)); }
  // Draws a working-order image with straight alpha, one pixel per device pixel, its top-left
  // corner at (x, y) (units), blended by its per-pixel alpha.
  void image(const Image& img, int x, int y) { keep(drawImage(img, x, y)); }
  // The first error of the drawing calls since the last take (none: success), and a clean slate.
  Error takeError() { return std::exchange(error_, Error{}); }

 protected:
  // What each canvas does for the drawing calls above; an error is kept by the caller.
  virtual Error drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                         unsigned flags) = 0;
  virtual Error drawFill(Rect r, ColorRef c) = 0;
  virtual Error drawLine(int x0, int y0, int x1, int y1, ColorRef c) = 0;
  virtual Error drawImage(const Image& img, int x, int y) = 0;

 private:
  void keep(Error err) {
    if (err.failed() && !error_.failed()) error_ = std::move(err);
  }
  Error error_;
};

// Hands a painter's image to the canvas: drawn at the canvas origin.
inline void blit(Canvas& c, const Image& img) { c.image(img, 0, 0); }

}  // namespace zentar
