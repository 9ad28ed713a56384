/*
 * Holds what lists share: turning a key into a row action or a selection move, and joining rows
 * into accessible text. The key handler changes nothing itself; it reports through the actions and
 * the window's scroll setter.
 */
#include "ui/component.h"

#include <algorithm>

namespace zentar {

bool listKey(const tk::Event& e, const Press& p, const Component& list, const ListActions& a) {
  if (!p.shown) return false;
  const Shown& s = *p.shown;
  const int sel = list.selected(s);
  if (!e.ctrl && e.key == tk::Key::enter && a.activate) {
    a.activate(sel);
    return true;
  }
  if (!e.ctrl && (e.key == tk::Key::space || e.key == tk::Key::right) && a.open) {
    a.open(sel);
    return true;
  }
  if (!e.ctrl && e.key == tk::Key::left && a.close) return a.close();
  const int n = list.rows(s), pitch = list.pitch();
  // Divides by the pitch, so a list must report a nonzero one. A widget lower than one row still
  // moves by one.
  const int page = std::max(1, p.h / pitch);
  int delta = 0;
  if (e.key == tk::Key::up) delta = -1;
  else if (e.key == tk::Key::down) delta = 1;
  else if (!e.ctrl && e.key == tk::Key::home) delta = -n;
  else if (!e.ctrl && e.key == tk::Key::end) delta = n;
  else if (!e.ctrl && e.key == tk::Key::pageUp) delta = -page;
  else if (!e.ctrl && e.key == tk::Key::pageDown) delta = page;
  else return false;
  // The key is taken, but an empty list has no row to clamp to.
  if (n == 0) return true;
  // With nothing selected (-1), Down gives row 0, and Up is clamped to row 0 too.
  const int to = std::clamp(sel + delta, 0, n - 1);
  // Scroll the new row into view before selecting it, as a press on it would.
  const int top = to * pitch;
  int sc = p.scroll;
  if (top < sc) sc = top;
  // With pitch 50 and height 120, row 4 ends at 250, so the scroll becomes at least 130.
  if (top + pitch > sc + p.h) sc = top + pitch - p.h;
  if (p.setScroll) p.setScroll(clampScroll(sc, pitch * n, p.h));
  if (a.select) a.select(to);
  if (a.moved) a.moved(to);
  return true;
}

std::string listLines(const std::vector<std::string>& rows, int selected) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    if (static_cast<int>(i) == selected) out += "> ";
    out += rows[i];
  }
  return out;
}

}  // namespace zentar
