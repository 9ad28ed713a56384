// What both toolkits share: the window's size fitted to its monitor's work area.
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
