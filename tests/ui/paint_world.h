// A fresh world for painter tests: no configuration, no statuses, no rows, no covers, every
// selection 0; and helpers that paint a widget on a headless canvas and probe its pixels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "ui/headless_canvas.h"
#include "ui/paint.h"
#include "ui/raster.h"

namespace zentar::testing {

class PaintTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Publishes a configuration document from its JSON text.
void setCfg(const std::string& json);

// A canvas that draws the shapes exactly, as the headless canvas does, but only records the
// texts: pixels are probed where the painter's own image lands, texts are checked as calls.
class ShapesCanvas : public Canvas {
 public:
  ShapesCanvas(int w, int h, int dpi) : inner_(w, h, dpi) {}
  int dpi() const override { return inner_.dpi(); }
  FontRef createFont(const FontSpec& spec) override { return inner_.createFont(spec); }
  Error text(const Font& font, const std::string& utf8, ColorRef c, Rect r,
             unsigned flags) override;
  int textWidth(const Font& font, const std::string& utf8) override {
    return inner_.textWidth(font, utf8);
  }
  Error fillRect(Rect r, ColorRef c) override { return inner_.fillRect(r, c); }
  Error line(int x0, int y0, int x1, int y1, ColorRef c) override {
    return inner_.line(x0, y0, x1, y1, c);
  }
  Error image(const Image& img, int x, int y) override { return inner_.image(img, x, y); }
  const Image& target() const { return inner_.target(); }
  const std::vector<CanvasCall>& texts() const { return texts_; }

 private:
  HeadlessCanvas inner_;
  std::vector<CanvasCall> texts_;
};

// A w×h widget painted at `scale`.
struct Painted {
  ShapesCanvas canvas;
  Color at(int x, int y) const { return canvas.target().get(x, y); }
  std::vector<CanvasCall> texts() const { return canvas.texts(); }
};
Painted paintWith(const std::function<void(Canvas&, const PaintCtx&)>& painter, int w, int h,
                  double scale = 1, std::optional<Point> cursor = std::nullopt, int scroll = 0);

// A pixel probe: where, and the colour expected there (opaque).
struct Probe {
  int x, y;
  ColorRef want;
};
void expectProbes(const Painted& p, std::initializer_list<Probe> probes, const std::string& what);

std::string show(Color c);

}  // namespace zentar::testing
