// One painted widget of the window as one object: the cursor over it, its paint from the
// snapshot, what lies under a point, what a screen reader hears, and its input. The window owns
// the mouse, focus and scroll state and hands them in; a component keeps only what it draws with
// (its kept images, its button record).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/toolkit.h"
#include "ui/paint.h"
#include "ui/shown.h"

namespace zentar {

// A mouse press or release on a widget: where (units, relative to the widget), the widget's size
// and its scroll offset as painted, and the window's page switch for the tabs.
struct Press {
  int x = 0, y = 0;
  int w = 0, h = 0;
  int scroll = 0;
  int page = 0;
  std::function<void(int)> setPage;
};

class Component {
 public:
  virtual ~Component() = default;
  virtual tk::Cursor cursor() const { return tk::Cursor::arrow; }
  // The parts of the snapshot it reads (ShownPart bits).
  virtual unsigned needs() const = 0;
  // Paints the widget, ctx.w × ctx.h units, from s. Holds no lock and reads no shared value.
  virtual void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) = 0;
  // What lies under ctx.cursor, which is inside the widget: a row or a tab; -1 for nothing.
  virtual int hit(const PaintCtx& ctx, const Shown& s) const {
    (void)ctx;
    (void)s;
    return -1;
  }
  // The text the widget shows, as its accessible name.
  virtual std::string accessible(const Shown& s) const = 0;
  // Lists: the rows' pitch in units (0: not a list), how many rows s has, the selected one.
  virtual int pitch() const { return 0; }
  virtual int rows(const Shown& s) const {
    (void)s;
    return 0;
  }
  virtual int selected(const Shown& s) const {
    (void)s;
    return -1;
  }
  virtual void press(const Press& p) { (void)p; }
  virtual void release(const Press& p) { (void)p; }
  // Enter or Space on the focused widget; true when it did something.
  virtual bool activate(const Press& p) {
    (void)p;
    return false;
  }
};

// What components are made with: the banner's picture prepared at start (null: none).
struct ComponentEnv {
  const Image* banner = nullptr;
};

// The accessible text of a list: its rows one a line, the selected one marked with "> ".
std::string listLines(const std::vector<std::string>& rows, int selected);

}  // namespace zentar
