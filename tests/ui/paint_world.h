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

// A w×h widget painted at `scale` on a fresh headless canvas.
struct Painted {
  HeadlessCanvas canvas;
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
