/*
 * Converts line ends for the editors and works out window and popup rectangles. These are plain
 * functions of their arguments, with no shared state and no call order, so toolkit implementations
 * can share them.
 */
#include "platform/toolkit.h"

#include <algorithm>

namespace zentar::tk {

std::string toEditorText(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Looks back in the input, not the output, so an existing CR LF is not doubled: "a\nb\r\n"
    // becomes "a\r\nb\r\n".
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

std::string fromEditorText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

WindowFit fitToWorkArea(int w, int h, int minW, int minH, int frameW, int frameH, int workW,
                        int workH) {
  // The client area that fits: at least one pixel, whatever the frame takes.
  int roomW = std::max(1, workW - frameW), roomH = std::max(1, workH - frameH);
  WindowFit f;
  // The minimum is cut to the room first, so raising the size to it cannot overflow the room. With
  // a room of 984, a width of 1200 and minimum of 900 give 984 and 900.
  f.minW = std::min(minW, roomW);
  f.minH = std::min(minH, roomH);
  f.w = std::max(f.minW, std::min(w, roomW));
  f.h = std::max(f.minH, std::min(h, roomH));
  return f;
}

Rect placePopup(Rect row, Rect names, Rect room, Rect window, int w, int h, Rect work, int gap) {
  // Cutting the size first keeps the clamp's lower bound from passing its upper one.
  w = std::max(0, std::min(w, work.w));
  h = std::max(0, std::min(h, work.h));
  const int workRight = work.x + work.w, workBottom = work.y + work.h;
  int y = row.y;
  if (y + h > workBottom) y = row.y + row.h - h;
  y = std::clamp(y, work.y, workBottom - h);
  const int lastX = workRight - w;  // the furthest right the popup stays on the screen
  const auto inside = [&](int x) { return x >= work.x && x <= lastX; };
  // Over the list, clear of the names.
  const int x = std::min(room.x + room.w - w, lastX);
  if (x >= names.x + names.w + gap && inside(x)) return {x, y, w, h};
  // Beside the window.
  if (const int r = window.x + window.w + gap; inside(r)) return {r, y, w, h};
  if (const int l = window.x - gap - w; inside(l)) return {l, y, w, h};
  return {std::max(work.x, lastX), y, w, h};
}

}  // namespace zentar::tk
