/*
 * Checks how layout shares a rectangle among nested boxes and how measure derives a box's size
 * limits from its children. Trees are built with two small helpers. A table test compares the
 * placed rectangles, in order, with an expected list, and a second test follows boxes inside boxes
 * and looks the results up by name. Unnamed containers are not expected in the results.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

namespace zentar::ui {
namespace {

// Limits in these tests read minW, minH, maxW, maxH; an equal minimum and maximum fix the size.
Box leaf(const std::string& name, Limits lim) {
  Box it;
  it.name = name;
  it.limits = lim;
  return it;
}

Box box(bool vertical, int spacing, std::vector<Box> kids, Edges margins = {}) {
  Box it;
  it.vertical = vertical;
  it.spacing = spacing;
  it.margins = margins;
  it.children = std::move(kids);
  return it;
}

TEST(Layout, SharesLeftoverRoomAlongTheBox) {
  struct Case {
    const char* what;
    Box root;
    Rect area;
    std::vector<Placed> want;
  };
  const Limits any{};
  Box withHidden = box(true, 5, {leaf("a", {0, 10, 50, 10}), leaf("b", any), leaf("c", any)});
  withHidden.children[1].hidden = true;
  // Spacing, margins and minimums come off before room is shared. In the third case 100 - 30 - 10
  // leaves 60, so both children gain 30 and end at 60 and 40. In the second, 110 less the spacing
  // of 10 makes shares of 50; "a" stops at 20 and "b" takes the other 80.
  const Case cases[] = {
      {"equal shares, remainder to the first",
       box(false, 0, {leaf("a", any), leaf("b", any), leaf("c", any)}),
       {0, 0, 100, 20},
       {{"a", {0, 0, 34, 20}}, {"b", {34, 0, 33, 20}}, {"c", {67, 0, 33, 20}}}},
      {"a capped child hands its share on",
       box(false, 10, {leaf("a", {0, 0, 20, kUnlimited}), leaf("b", any)}),
       {0, 0, 110, 20},
       {{"a", {0, 0, 20, 20}}, {"b", {30, 0, 80, 20}}}},
      {"minimums first, then the rest",
       box(true, 0,
           {leaf("a", {0, 30, kUnlimited, 60}), leaf("b", {0, 10, kUnlimited, kUnlimited})}),
       {0, 0, 10, 100},
       {{"a", {0, 0, 10, 60}}, {"b", {0, 60, 10, 40}}}},
      {"every child at its maximum: the rest stays at the end",
       box(true, 4, {leaf("a", {0, 10, 8, 10}), leaf("b", {0, 20, 8, 20})}, {1, 2, 3, 4}),
       {0, 0, 50, 200},
       {{"a", {1 + 19, 2, 8, 10}}, {"b", {1 + 19, 16, 8, 20}}}},
      {"a hidden child takes no room and no spacing",
       withHidden,
       {0, 0, 50, 100},
       {{"a", {0, 0, 50, 10}}, {"c", {0, 15, 50, 85}}}},
      {"a narrow widget is centred across a row",
       box(false, 2, {leaf("edit", {0, 24, kUnlimited, 24}), leaf("btn", {30, 36, 30, 36})}),
       {0, 0, 100, 36},
       {{"edit", {0, 6, 68, 24}}, {"btn", {70, 0, 30, 36}}}},
      {"too little room: minimums hold",
       box(true, 0, {leaf("a", {0, 30, kUnlimited, 30}), leaf("b", {0, 40, kUnlimited, 40})}),
       {0, 0, 10, 50},
       {{"a", {0, 0, 10, 30}}, {"b", {0, 30, 10, 40}}}},
  };
  for (const Case& c : cases) {
    auto got = layout(c.root, c.area);
    // A length mismatch has to end the test here, because the loop indexes c.want by positions in
    // got.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].name) << c.what;
      EXPECT_EQ(got[i].rect, c.want[i].rect)
          << c.what << " " << got[i].name << " at " << got[i].rect.x << "," << got[i].rect.y << " "
          << got[i].rect.w << "x" << got[i].rect.h;
    }
  }
}

TEST(Layout, BoxesWrapTheirChildrenAndPanelsKeepTheirRoom) {
  // A frame: margins 1 around a list of 100..200.
  Box frame = box(true, 0, {leaf("list", {0, 100, kUnlimited, 200})}, {1, 1, 1, 1});
  frame.name = "frame";
  Limits f = measure(frame);
  EXPECT_EQ(f.minH, 102);
  EXPECT_EQ(f.maxH, 202);
  // A row of fixed buttons is as high as they are and as wide as their sum.
  Box row = box(false, 8, {leaf("a", {120, 36, 120, 36}), leaf("b", {110, 36, 110, 36})});
  Limits r = measure(row);
  EXPECT_EQ(r.minW, 238);
  EXPECT_EQ(r.maxW, 238);
  EXPECT_EQ(r.maxH, 36);
  // A panel holding them gets all the room; the frame inside stops at its maximum.
  Box page = box(true, 10, {frame, row});
  page.name = "page";
  // As a plain box the page would stop at 202 + 10 + 36 = 248. As a panel it has no maximum
  // height, so it takes the 500 - 30 = 470 that "bottom" leaves.
  page.panel = true;
  EXPECT_EQ(measure(page).maxH, kUnlimited);
  Box outer = box(true, 0, {page, leaf("bottom", {0, 30, kUnlimited, 30})});
  auto got = layout(outer, {0, 0, 400, 500});
  EXPECT_EQ(find(got, "page"), (Rect{0, 0, 400, 470}));
  EXPECT_EQ(find(got, "frame"), (Rect{0, 0, 400, 202}));
  EXPECT_EQ(find(got, "list"), (Rect{1, 1, 398, 200}));
  // 212 is the frame's 202 plus the page's spacing of 10.
  EXPECT_EQ(find(got, "a"), (Rect{0, 212, 120, 36}));
  EXPECT_EQ(find(got, "bottom"), (Rect{0, 470, 400, 30}));
  EXPECT_EQ(find(got, "missing"), Rect{});
}

}  // namespace
}  // namespace zentar::ui
