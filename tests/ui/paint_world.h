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

// Publishes a configuration whose packs are `names` (ids "p0", "p1", …).
void setPacks(const std::vector<std::string>& names);

// The widgets as the window paints them: each one's component over the window's snapshot of the
// shared values, with the window's version line. Each thread keeps one component per widget, as
// the window does, so the components' kept images carry over from one paint to the next.
void serversPaint(Canvas& c, const PaintCtx& ctx);
void skinsPaint(Canvas& c, const PaintCtx& ctx);
void friendsPaint(Canvas& c, const PaintCtx& ctx);
void bottomPaint(Canvas& c, const PaintCtx& ctx);
void progressPaint(Canvas& c, const PaintCtx& ctx);
// A press on a list at y (units) with its rows scrolled by `scroll`, as the window hands it, with
// the app's actions for that list.
void serverClick(int y, int scroll = 0);
void modClick(int y, int scroll = 0);
void friendClick(int y, int scroll = 0);

// A canvas that draws the shapes exactly, as the headless canvas does, but only records the
// texts: pixels are probed where the painter's own image lands, texts are checked as calls.
class ShapesCanvas : public Canvas {
 public:
  ShapesCanvas(int w, int h, int dpi) : inner_(w, h, dpi) {}
  int dpi() const override { return inner_.dpi(); }
  FontRef createFont(const FontSpec& spec) override { return inner_.createFont(spec); }
  int textWidth(const Font& font, const std::string& utf8) override {
    return inner_.textWidth(font, utf8);
  }
  const Image& target() const { return inner_.target(); }
  const std::vector<CanvasCall>& texts() const { return texts_; }

 protected:
  Error drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                 unsigned flags) override;
  Error drawFill(Rect r, ColorRef c) override {
    inner_.fillRect(r, c);
    return inner_.takeError();
  }
  Error drawLine(int x0, int y0, int x1, int y1, ColorRef c) override {
    inner_.line(x0, y0, x1, y1, c);
    return inner_.takeError();
  }
  Error drawImage(const Image& img, int x, int y) override {
    inner_.image(img, x, y);
    return inner_.takeError();
  }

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
