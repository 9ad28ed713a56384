/*
 * Turns a tree of boxes into named rectangles. layout raises the area to the root's floor and
 * hands it to place, which measures the visible children, shares the room along the box, takes
 * back any shortfall in height and recurses into each child's rectangle. measure and floorOf work
 * bottom up and differ in purpose: measure gives the limits used for sharing, floorOf the size
 * below which nothing is squeezed. Hidden children are skipped in all three walks.
 */
#include "ui/layout.h"

#include <algorithm>

namespace zentar::ui {

namespace {

// Sums are kept in long long and capped here: 128 unlimited children add up to 2147483648, one
// more than an int holds.
int sat(long long v) { return static_cast<int>(std::min<long long>(v, kUnlimited)); }

// Shares `room` among slots that start at their minimum and may grow up to their maximum.
std::vector<int> share(const std::vector<Limits>& kids, bool vertical, int room) {
  std::vector<int> size(kids.size());
  std::vector<int> cap(kids.size());
  long long left = room;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    size[i] = vertical ? kids[i].minH : kids[i].minW;
    cap[i] = std::max(size[i], vertical ? kids[i].maxH : kids[i].maxW);
    left -= size[i];
  }
  // Each round splits what is left among those still below their cap. Room 100 for minimums of 0
  // and caps of 20, unlimited, unlimited gives 20, 33, 33, then shares the remaining 14 for 20,
  // 40, 40. When the minimums exceed the room, the loop is skipped and they stand.
  while (left > 0) {
    std::vector<std::size_t> growing;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (size[i] < cap[i]) growing.push_back(i);
    }
    if (growing.empty()) break;
    long long each = left / static_cast<long long>(growing.size());
    long long extra = left % static_cast<long long>(growing.size());
    long long given = 0;
    for (std::size_t i : growing) {
      long long want = each + (extra > 0 ? 1 : 0);
      if (extra > 0) --extra;
      long long take = std::min<long long>(want, cap[i] - size[i]);
      size[i] += static_cast<int>(take);
      given += take;
    }
    if (given == 0) break;
    left -= given;
  }
  return size;
}

void place(const Box& item, Rect r, std::vector<Placed>& out) {
  // Added before the recursion below, which is what puts parents ahead of their children in the
  // result.
  if (!item.name.empty()) out.push_back({item.name, r});
  std::vector<const Box*> kids;
  for (const Box& c : item.children) {
    if (!c.hidden) kids.push_back(&c);
  }
  if (kids.empty()) return;
  const Edges& m = item.margins;
  Rect in{r.x + m.left, r.y + m.top, std::max(0, r.w - m.left - m.right),
          std::max(0, r.h - m.top - m.bottom)};
  std::vector<Limits> kl;
  for (const Box* c : kids) kl.push_back(measure(*c));
  int gaps = item.spacing * static_cast<int>(kids.size() - 1);
  int along = (item.vertical ? in.h : in.w) - gaps;
  std::vector<int> sizes = share(kl, item.vertical, along);
  if (item.vertical) {
    // Less room than the minimums: the children that can give height give it, in order.
    long long need = 0;
    for (int s : sizes) need += s;
    // With 110 along and minimums of 100 and 40, the shortfall is 30; if the first child's floor
    // is 40 it gives all 30 and ends at 70, and the second is not touched.
    for (std::size_t i = 0; i < kids.size() && need > along; ++i) {
      int take = static_cast<int>(
          std::min<long long>(need - along, std::max(0, sizes[i] - floorOf(*kids[i]).h)));
      sizes[i] -= take;
      need -= take;
    }
  }
  int pos = item.vertical ? in.y : in.x;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const Limits& k = kl[i];
    // Across the box: a widget narrower than the room is centred in it, a box keeps to the start.
    bool leaf = kids[i]->children.empty();
    Rect cr;
    if (item.vertical) {
      // A box may be narrowed below its measured minimum, down to its floor, which leaves out its
      // own minimum. With a minimum of 200, a floor of 150 and 170 of room it gets 170 and does
      // not run over the edge.
      int fw = std::min(k.minW, floorOf(*kids[i]).w);
      int w = std::clamp(in.w, fw, std::max(fw, k.maxW));
      cr = {in.x + (leaf ? std::max(0, in.w - w) / 2 : 0), pos, w, sizes[i]};
    } else {
      // std::clamp needs its lower bound not above its upper one, hence the max.
      int h = std::clamp(in.h, k.minH, std::max(k.minH, k.maxH));
      cr = {pos, in.y + (leaf ? std::max(0, in.h - h) / 2 : 0), sizes[i], h};
    }
    place(*kids[i], cr, out);
    pos += sizes[i] + item.spacing;
  }
}

}  // namespace

Limits measure(const Box& item) {
  Limits own = item.limits;
  std::vector<Limits> kl;
  for (const Box& c : item.children) {
    if (!c.hidden) kl.push_back(measure(c));
  }
  // A box whose children are all hidden is measured like a widget: by its own limits, without
  // margins.
  if (kl.empty()) {
    own.maxW = std::max(own.maxW, own.minW);
    own.maxH = std::max(own.maxH, own.minH);
    return own;
  }
  const Edges& m = item.margins;
  long long padW = m.left + m.right, padH = m.top + m.bottom;
  long long gaps = static_cast<long long>(item.spacing) * static_cast<long long>(kl.size() - 1);
  long long sumMin = gaps, sumMax = gaps;
  int crossMin = 0, crossMax = kUnlimited;
  for (const Limits& k : kl) {
    sumMin += item.vertical ? k.minH : k.minW;
    sumMax += item.vertical ? k.maxH : k.maxW;
    crossMin = std::max(crossMin, item.vertical ? k.minW : k.minH);
    crossMax = std::min(crossMax, item.vertical ? k.maxW : k.maxH);
  }
  // One child's minimum may exceed another's maximum across the box; the minimum wins, so the
  // range stays valid.
  crossMax = std::max(crossMax, crossMin);
  Limits got;
  if (item.vertical) {
    got = {sat(crossMin + padW), sat(sumMin + padH), sat(crossMax + padW), sat(sumMax + padH)};
  } else {
    got = {sat(sumMin + padW), sat(crossMin + padH), sat(sumMax + padW), sat(crossMax + padH)};
  }
  // The box's own limits narrow the children's, but a minimum always wins over a maximum.
  got.minW = std::max(got.minW, own.minW);
  got.minH = std::max(got.minH, own.minH);
  // With children that stop at 300 and no maximum of its own, an ordinary box stops at 300 plus
  // margins, while a panel stays unlimited.
  got.maxW = std::max(got.minW, item.panel ? own.maxW : std::min(got.maxW, own.maxW));
  got.maxH = std::max(got.minH, item.panel ? own.maxH : std::min(got.maxH, own.maxH));
  return got;
}

Floor floorOf(const Box& item) {
  std::vector<Floor> kf;
  for (const Box& c : item.children) {
    if (!c.hidden) kf.push_back(floorOf(c));
  }
  if (kf.empty()) {
    // Only height is given up, never below 0, and a negative give counts as none.
    return {item.limits.minW, std::max(0, item.limits.minH - std::max(0, item.give))};
  }
  const Edges& m = item.margins;
  long long gaps = static_cast<long long>(item.spacing) * static_cast<long long>(kf.size() - 1);
  long long along = gaps, across = 0;
  for (const Floor& f : kf) {
    along += item.vertical ? f.h : f.w;
    across = std::max<long long>(across, item.vertical ? f.w : f.h);
  }
  long long w = (item.vertical ? across : along) + m.left + m.right;
  long long h = (item.vertical ? along : across) + m.top + m.bottom;
  return {sat(w), sat(h)};
}

std::vector<Placed> layout(const Box& root, Rect area) {
  std::vector<Placed> out;
  Floor least = floorOf(root);
  // An area smaller than the floor is exceeded to the right and below: 100 wide with a floor of
  // 160 lays out 160.
  Rect r{area.x, area.y, std::max(area.w, least.w), std::max(area.h, least.h)};
  place(root, r, out);
  return out;
}

// The first match wins, so if a name occurs twice, a parent is found before its child.
Rect find(const std::vector<Placed>& placed, const std::string& name) {
  for (const Placed& p : placed) {
    if (p.name == name) return p.rect;
  }
  return {};
}

}  // namespace zentar::ui
