// Renders the painted interface with no window: one widget, or the whole window laid out at its
// size, into an image at device pixels, with the texts drawn over it by the headless canvas.
// The shared values (cfg, statuses, the profile, the status text, progress, the selections) are
// read as the painters read them; callers set them first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/card_query.h"
#include "core/result.h"
#include "ui/headless_canvas.h"
#include "ui/paint.h"
#include "ui/raster.h"

namespace zentar {

struct RenderOptions {
  // "window", "banner", "nav", "servers", "mods", "friends", "progress", "bottom",
  // "button:NAME" (NAME a button record's name) or "card" (the server card alone).
  std::string target = "window";
  int w = 0, h = 0;  // units; 0: the widget's size in the 1000×680 window
  double scale = 1;  // device pixels per unit
  int page = 0;      // the page shown (the window, the navigation bar)
  std::optional<int>
      select;  // selected row of the rendered list (of the page's list for the window)
  std::optional<Point> cursor;             // units, inside the target; absent: outside
  int scroll = 0;                          // units the rendered list (the page's) is scrolled
  bool pressed = false, disabled = false;  // a button's state
  // The server card open on this row of the server list (the window on page 0, and the "card"
  // target), showing `cardAnswer` as its server's answer.
  std::optional<int> card;
  CardAnswer cardAnswer;
};

struct Rendered {
  Image img;                      // working order, device pixels
  std::vector<CanvasCall> calls;  // what the painters asked the canvas for (one widget only)
};

// The widget names the targets stand for ("servers" -> "serverList").
std::optional<std::string> targetWidget(const std::string& target);

// The largest picture renderTarget makes, in device pixels: a side, and all of it (64 Mi pixels,
// 256 MiB in memory, held a few times over while it is drawn and encoded).
inline constexpr int kRenderMaxSide = 16384;
inline constexpr long long kRenderMaxPixels = 64LL * 1024 * 1024;

// Fails with a Russian error for a picture beyond those limits, before drawing anything.
Result<Rendered> renderTarget(const RenderOptions& opt);

}  // namespace zentar
