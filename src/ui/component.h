// One painted widget of the window as one object: the cursor over it, its paint from the
// snapshot, what lies under a point, what a screen reader hears, and its input. The window owns
// the mouse, focus and scroll state and hands them in; a component keeps only what it draws with
// (its kept images, its button record).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/toolkit.h"
#include "ui/paint.h"
#include "ui/shown.h"

namespace zentar {

// A mouse press or release, or a key, on a widget: where (units, relative to the widget), the
// widget's size and its scroll offset as painted, what it shows now, and the window's page
// switch (the tabs) and scroll setter (a list scrolling a row into view).
struct Press {
  int x = 0, y = 0;
  int w = 0, h = 0;
  int scroll = 0;
  int page = 0;
  std::function<void(int)> setPage;
  const Shown* shown = nullptr;
  std::function<void(int units)> setScroll;
};

// What the app does with a list's rows, handed to the list when the window is built; an empty
// action does nothing (and its key is not taken).
struct ListActions {
  std::function<void(int row)> select;    // a press or an arrow key chose the row
  std::function<void(int row)> moved;     // after a keyboard move chose it
  std::function<void(int row)> activate;  // Enter, or a double click on the selected row
  std::function<void(int row)> open;      // Space or Right: the row's details
  std::function<bool()> close;            // Left, or the rows moving: closes them; false: none
  std::function<void(int row)> hover;     // the row under the cursor changed (−1: none)
  // After each paint, with the canvas it drew on and its width (units): what the app measures.
  std::function<void(Canvas&, const Shown&, int w)> painted;
  // A context menu for the row: its lines, then what to do with the one chosen.
  std::function<std::vector<tk::MenuItem>(int row)> menu;
  std::function<void(int row, int chosen)> chosen;
};

class Component {
 public:
  virtual ~Component() = default;
  virtual tk::Cursor cursor() const { return tk::Cursor::arrow; }
  // The parts of the snapshot it reads (part:: bits): it is repainted when one of them changes.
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
  // A key on the focused widget (its place and the window's setters in p); true when taken.
  virtual bool key(const tk::Event& e, const Press& p) {
    (void)e;
    (void)p;
    return false;
  }
  // Whether Tab stops on it.
  virtual bool focusable() const { return false; }
  // A list's actions; null for a widget that is no list.
  virtual const ListActions* listActions() const { return nullptr; }
};

// What components are made with: the banner's picture prepared at start (null: none), the
// version line of the bottom bar, and a list's actions.
struct ComponentEnv {
  const Image* banner = nullptr;
  std::string versionLine;
  ListActions list;
};

// The accessible text of a list: its rows one a line, the selected one marked with "> ".
std::string listLines(const std::vector<std::string>& rows, int selected);

// A list's keys: the arrows, Home, End and the page keys move the selection (scrolling the row
// into view), Enter activates the selected row, Space and Right open its details, Left closes them.
bool listKey(const tk::Event& e, const Press& p, const Component& list, const ListActions& a);

// What makes one list of rows of one pitch: the snapshot's rows and selection it shows, its
// accessible line for a row and its painter.
template <class Row>
struct RowListSpec {
  unsigned needs = 0;
  tk::Cursor cursor = tk::Cursor::arrow;
  int pitch = 1;
  std::vector<Row> Shown::*rows = nullptr;
  int Shown::*selected = nullptr;
  std::string (*line)(const Row&) = nullptr;
  void (*paint)(Canvas&, const PaintCtx&, const Shown&, Image& kept) = nullptr;
};

// A list component: the row under the cursor, the rows and selection, the accessible lines and
// the press (which selects the row under it through the app's action), the same for every list;
// the painter keeps its image between paints.
template <class Row>
class RowList final : public Component {
 public:
  RowList(const RowListSpec<Row>& spec, ListActions actions)
      : spec_(spec), actions_(std::move(actions)) {}
  unsigned needs() const override { return spec_.needs; }
  tk::Cursor cursor() const override { return spec_.cursor; }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    spec_.paint(c, ctx, s, img_);
  }
  int hit(const PaintCtx& ctx, const Shown& s) const override {
    const int row = (ctx.cursor->y + ctx.scroll) / spec_.pitch;
    return row < rows(s) ? row : -1;
  }
  std::string accessible(const Shown& s) const override {
    std::vector<std::string> lines;
    for (const Row& r : s.*spec_.rows) lines.push_back(spec_.line(r));
    return listLines(lines, s.*spec_.selected);
  }
  int pitch() const override { return spec_.pitch; }
  int rows(const Shown& s) const override { return static_cast<int>((s.*spec_.rows).size()); }
  int selected(const Shown& s) const override { return s.*spec_.selected; }
  void press(const Press& p) override {
    if (!p.shown || p.y + p.scroll < 0 || !actions_.select) return;
    const int row = (p.y + p.scroll) / spec_.pitch;
    if (row < rows(*p.shown)) actions_.select(row);
  }
  bool key(const tk::Event& e, const Press& p) override { return listKey(e, p, *this, actions_); }
  bool focusable() const override { return true; }
  const ListActions* listActions() const override { return &actions_; }

 private:
  RowListSpec<Row> spec_;
  ListActions actions_;
  Image img_;
};

}  // namespace zentar
