#include "platform/toolkit.h"

#include <algorithm>

namespace zentar::tk {

std::string toEditorText(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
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
  f.minW = std::min(minW, roomW);
  f.minH = std::min(minH, roomH);
  f.w = std::max(f.minW, std::min(w, roomW));
  f.h = std::max(f.minH, std::min(h, roomH));
  return f;
}

}  // namespace zentar::tk
