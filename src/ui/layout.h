// The portable two-pass box layout: every node is measured under its own and its children's
// size limits, then placed inside the room its parent gives it. Leaves are the window's widgets.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"

namespace zentar::ui {

// Sizes are in units of 1/96 inch.
inline constexpr int kUnlimited = 1 << 24;

// The layout places widgets in the same rectangles the canvas and the toolkit use.
using zentar::Rect;

struct Edges {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Limits {
  int minW = 0, minH = 0;
  int maxW = kUnlimited, maxH = kUnlimited;
};

// One node of a layout tree. A node with children is a box that lays them out along `vertical`
// (top to bottom) or across (left to right); its own limits narrow what its children allow.
struct Box {
  std::string name;
  bool vertical = true;
  Edges margins;
  int spacing = 0;
  Limits limits;
  bool hidden = false;  // takes no room, and neither do its children
  // A panel keeps its own maximum instead of its children's, so the room it is given stays
  // inside it (pages fill the page area even when their lists have stopped growing); other boxes
  // wrap their children (a frame is exactly its child plus its margins).
  bool panel = false;
  // Height a widget gives up below its minimum when its box has less room than its children's
  // minimums (the lists, so that the rows of buttons and the bars keep theirs); 0: none.
  int give = 0;
  std::vector<Box> children;
};

// The limits a node ends up with once its children are counted: a box is at least as large as
// its children's minimums plus margins and spacing, and grows along its direction only as far
// as they do; across it, no further than its narrowest-limited child (but never below its own
// minimum). A panel's maximum is its own.
Limits measure(const Box& item);

// The smallest size a node accepts once its widgets have given up what they may: the children's
// minimums less their `give`, plus margins and spacing; a box's own minimum does not count here.
struct Floor {
  int w = 0, h = 0;
};
Floor floorOf(const Box& item);

struct Placed {
  std::string name;
  Rect rect;
};

// Places `root` into `area` (at least root's floor, at the area's origin) and every visible
// node below it; returns every visible named node with its rectangle, parents before children.
//
// A box with less room than its children's minimums takes the shortfall from the children that
// can give height, in order, each down to its floor; a child that cannot give keeps its minimum.
//
// Along a box's direction each child gets its minimum; the room left over is shared equally
// among the children that can still grow, a child that reaches its maximum handing its share to
// the others (a remainder of single units goes to the first ones). When every child is at its
// maximum, the rest of the room stays empty at the box's end (bottom or right). Across the box a
// child takes the box's inner size within its own limits; a widget (a node without children)
// that cannot fill it is centred, a box keeps to the start.
std::vector<Placed> layout(const Box& root, Rect area);

// The rectangle of a named node in a layout result; a zero rectangle when it is not there.
Rect find(const std::vector<Placed>& placed, const std::string& name);

}  // namespace zentar::ui
