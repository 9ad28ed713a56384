// What both toolkits share: the window's size fitted to its monitor's work area, a popup's place
// beside its row.
#include "platform/toolkit.h"

#include <gtest/gtest.h>

#include <string>

namespace zentar::tk {
namespace {

int dev(int units, int percent) { return units * percent / 100; }

// The window (1000 × 680 units, no smaller) on screens of several sizes and scales: the client
// area plus the frame never passes the work area; where it fits, nothing changes.
TEST(ToolkitFit, TheWindowNeverExceedsItsMonitorsWorkArea) {
  struct Case {
    const char* screen;
    int workW, workH;  // device pixels, taskbar taken off
    int percent;
    int frameW, frameH;  // what the frame adds at that scale (Windows 10 sizes)
    WindowFit want;      // device pixels
  };
  const Case cases[] = {
      {"1920×1080 at 100 %", 1920, 1040, 100, 16, 39, {1000, 680, 1000, 680}},
      {"1920×1080 at 125 %", 1920, 1040, 125, 20, 48, {1250, 850, 1250, 850}},
      // The fault that was seen: 1020 pixels of client area and a frame in 1040.
      {"1920×1080 at 150 %", 1920, 1040, 150, 22, 58, {1500, 982, 1500, 982}},
      {"1920×1080 at 175 %", 1920, 1040, 175, 26, 67, {1750, 973, 1750, 973}},
      {"1366×768 at 100 %", 1366, 728, 100, 16, 39, {1000, 680, 1000, 680}},
      {"1366×768 at 125 %", 1366, 728, 125, 20, 48, {1250, 680, 1250, 680}},
      {"1280×720 at 150 %", 1280, 680, 150, 22, 58, {1258, 622, 1258, 622}},
      {"2560×1440 at 150 %", 2560, 1392, 150, 22, 58, {1500, 1020, 1500, 1020}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    int w = dev(1000, c.percent), h = dev(680, c.percent);
    WindowFit got = fitToWorkArea(w, h, w, h, c.frameW, c.frameH, c.workW, c.workH);
    EXPECT_EQ(got, c.want) << got.w << "x" << got.h << " min " << got.minW << "x" << got.minH;
    EXPECT_LE(got.w + c.frameW, c.workW);
    EXPECT_LE(got.h + c.frameH, c.workH);
    EXPECT_LE(got.minW + c.frameW, c.workW);
    EXPECT_LE(got.minH + c.frameH, c.workH);
    EXPECT_GE(got.w, got.minW);
    EXPECT_GE(got.h, got.minH);
  }
}

TEST(ToolkitFit, AnInitialSizeAboveTheMinimumIsCutToTheWorkAreaNotBelowTheMinimum) {
  // Initial 1200 × 900, minimum 1000 × 680, in a work area with room for 1100 × 700.
  EXPECT_EQ(fitToWorkArea(1200, 900, 1000, 680, 20, 50, 1120, 750),
            (WindowFit{1100, 700, 1000, 680}));
  // A work area smaller than the frame alone still leaves a client area of one pixel.
  EXPECT_EQ(fitToWorkArea(1000, 680, 1000, 680, 20, 50, 10, 10), (WindowFit{1, 1, 1, 1}));
}

bool overlaps(Rect a, Rect b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A 340 × 200 popup (a server's card) beside row 2 of a server list in a 1000 × 680 window
// (client units; the frame around it), with the window at several places on its monitor: it stays
// inside the work area, beside its row, and clear of the names unless the work area leaves it
// nowhere else.
TEST(ToolkitPopup, StaysBesideItsRowClearOfTheNamesAndInsideTheWorkArea) {
  const Rect window{-8, -31, 1016, 719};
  const Rect row{25, 292, 950, 36};  // the row's band
  const Rect room{17, 205, 866, 376};  // the list less its pings
  struct Case {
    const char* where;
    int namesRight;
    Rect work;
    Rect want;
    bool clear = true;  // clear of the names
  };
  const Case cases[] = {
      {"mid-screen: over the list's right part, top with the row", 317,
       {-460, -180, 1920, 1040}, {543, 292, 340, 200}},
      {"bottom edge under the card: opens upwards, bottom with the row", 317,
       {-460, -180, 1920, 600}, {543, 128, 340, 200}},
      {"window far below the bottom edge: as low as the work area lets it", 317,
       {-460, -500, 1920, 800}, {543, 100, 340, 200}},
      {"top edge over the row: as high as the work area lets it", 317,
       {-460, 300, 1920, 740}, {543, 300, 340, 200}},
      {"right edge across the list: moves left, still clear of the names", 317,
       {-460, -180, 1260, 1040}, {460, 292, 340, 200}},
      {"right edge close to the names: beside the window on the left", 317,
       {-460, -180, 1060, 1040}, {-356, 292, 340, 200}},
      {"long names: beside the window on the right", 700,
       {-460, -180, 1920, 1040}, {1016, 292, 340, 200}},
      {"long names, window at the right edge: beside it on the left", 700,
       {-460, -180, 1470, 1040}, {-356, 292, 340, 200}},
      {"left edge across the list: beside the window on the right", 317,
       {600, -180, 1320, 1040}, {1016, 292, 340, 200}},
      {"long names, no room on either side: as far right as the screen goes", 700,
       {-5, -180, 1015, 1040}, {670, 292, 340, 200}, false},
      {"work area lower than the card: cut to it", 317,
       {0, 0, 800, 150}, {460, 0, 340, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Rect names{17, 289, c.namesRight - 17, 42};
    const Rect got = placePopup(row, names, room, window, 340, 200, c.work, 8);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.w << "x" << got.h;
    EXPECT_GE(got.x, c.work.x);
    EXPECT_GE(got.y, c.work.y);
    EXPECT_LE(got.x + got.w, c.work.x + c.work.w);
    EXPECT_LE(got.y + got.h, c.work.y + c.work.h);
    if (c.clear) {
      EXPECT_FALSE(overlaps(got, names));
    }
  }
}

// Digits and letters are keys in a row: a digit's key and back, a letter's key in either case.
TEST(ToolkitKeys, DigitsAndLettersMapBothWays) {
  for (int n = 0; n <= 9; ++n) {
    EXPECT_NE(keyDigit(n), Key::none) << n;
    EXPECT_EQ(digitOf(keyDigit(n)), n);
  }
  EXPECT_EQ(keyDigit(3), Key::digit3);
  for (int bad : {-1, 10, int{'1'}}) EXPECT_EQ(keyDigit(bad), Key::none) << bad;
  for (Key k : {Key::none, Key::other, Key::tab, Key::f10, Key::a, Key::z}) {
    EXPECT_EQ(digitOf(k), -1) << static_cast<int>(k);
  }
  EXPECT_EQ(keyLetter('a'), Key::a);
  EXPECT_EQ(keyLetter('Q'), Key::q);
  EXPECT_EQ(keyLetter('z'), Key::z);
  for (char bad : {'@', '[', '`', '{', '0'}) EXPECT_EQ(keyLetter(bad), Key::none) << bad;
}

}  // namespace
}  // namespace zentar::tk
