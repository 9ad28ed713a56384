// The Win32 toolkit's owned popup on a real window (a display: the ToolkitWin suites run in
// the window suite): where it shows at 96 and 144 DPI, that it never takes the activation or the
// focus, what it paints, its text, the mouse over it, and that it goes with its owner.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/toolkit_win_test_util.h"
#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

using namespace testwin;

constexpr ColorRef kPopupColour = hexColor(0x2C3038);

HWND popupWindow() { return FindWindowW(kPopupClassName, nullptr); }

// One pixel of a window's client area as the screen has it.
ColorRef pixel(HWND h, int x, int y) {
  HDC dc = GetDC(h);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

struct Popup {
  std::atomic<int> paints{0};
  std::vector<Event> events;
  std::vector<PaintRequest> requests;
  ColorRef colour = kPopupColour;
  PopupSpec spec(const std::string& text) {
    PopupSpec s;
    s.text = text;
    s.paint = [this](Canvas& c, const PaintRequest& r) {
      ++paints;
      requests.push_back(r);
      c.fillRect({0, 0, r.w, r.h}, colour);
      c.fillRect({2, 2, 4, 4}, kOnline);
    };
    s.input = [this](const Event& e) { events.push_back(e); };
    return s;
  }
};

void expectAt(HWND owner, HWND popup, Rect r, int dpi) {
  POINT o{0, 0};
  ClientToScreen(owner, &o);
  RECT wr{};
  GetWindowRect(popup, &wr);
  EXPECT_EQ(wr.left, o.x + MulDiv(r.x, dpi, 96));
  EXPECT_EQ(wr.top, o.y + MulDiv(r.y, dpi, 96));
  EXPECT_EQ(wr.right, o.x + MulDiv(r.x + r.w, dpi, 96));
  EXPECT_EQ(wr.bottom, o.y + MulDiv(r.y + r.h, dpi, 96));
}

TEST(ToolkitWinPopup, ShowsOverTheWindowWithoutTakingTheActivationOrTheFocus) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  t.tk->focus(kButton);
  HWND main = t.main();
  ASSERT_EQ(GetActiveWindow(), main);
  EXPECT_FALSE(t.tk->popupShown());
  EXPECT_EQ(t.tk->text(kPopupId), "");

  Popup popup;
  const Rect r{150, 60, 180, 90};  // reaches past the button and the window's right half
  t.tk->showPopup(r, popup.spec("Сервер «Зента»: 12 из 32"));
  HWND c = popupWindow();
  ASSERT_TRUE(c);
  EXPECT_GT(popup.paints.load(), 0) << "painted before showPopup returned";
  EXPECT_TRUE(t.tk->popupShown());
  EXPECT_TRUE(IsWindowVisible(c));
  EXPECT_EQ(GetWindow(c, GW_OWNER), main);
  EXPECT_EQ(GetParent(c), main) << "a pop-up's parent is its owner";
  const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE), ex = GetWindowLongPtrW(c, GWL_EXSTYLE);
  EXPECT_NE(style & WS_POPUP, 0);
  EXPECT_EQ(style & WS_CHILD, 0);
  EXPECT_EQ(ex & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW), WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  EXPECT_EQ(ex & WS_EX_TOPMOST, 0) << "not over other programs";
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_EQ(t.tk->focused(), kButton);
  EXPECT_EQ(SendMessageW(c, WM_MOUSEACTIVATE, WPARAM(main), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  expectAt(main, c, r, 96);
  // Painted through the painter at the popup's size; its text is its window text.
  ASSERT_FALSE(popup.requests.empty());
  EXPECT_EQ(popup.requests.back().w, 180);
  EXPECT_EQ(popup.requests.back().h, 90);
  EXPECT_EQ(pixel(c, 100, 50), kPopupColour);
  EXPECT_EQ(pixel(c, 3, 3), kOnline);
  EXPECT_EQ(textOf(c), "Сервер «Зента»: 12 из 32");
  EXPECT_EQ(t.tk->text(kPopupId), "Сервер «Зента»: 12 из 32");
  t.tk->setText(kPopupId, "Сервер «Зента»: 13 из 32");
  EXPECT_EQ(textOf(c), "Сервер «Зента»: 13 из 32");

  // The mouse over it: unit coordinates relative to the popup.
  SendMessageW(c, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
  POINT on{30, 40};
  ClientToScreen(c, &on);
  SendMessageW(main, WM_MOUSEWHEEL, WPARAM(static_cast<WORD>(WHEEL_DELTA)) << 16,
               MAKELPARAM(on.x, on.y));
  SendMessageW(c, WM_MOUSELEAVE, 0, 0);
  ASSERT_EQ(popup.events.size(), 3u);
  EXPECT_EQ(popup.events[0].type, Event::Type::move);
  EXPECT_EQ(popup.events[0].x, 10);
  EXPECT_EQ(popup.events[0].y, 20);
  EXPECT_EQ(popup.events[1].type, Event::Type::wheel);
  EXPECT_EQ(popup.events[1].wheel, 120);
  EXPECT_EQ(popup.events[1].x, 30);
  EXPECT_EQ(popup.events[1].y, 40);
  EXPECT_EQ(popup.events[2].type, Event::Type::leave);
  EXPECT_TRUE(t.events.empty()) << "nothing reached the widget under the popup";

  // A repaint asked for from the caller reaches the painter.
  int before = popup.paints;
  t.tk->repaint(kPopupId);
  UpdateWindow(c);
  EXPECT_GT(popup.paints.load(), before);

  // Shown again: moved, resized, with the new spec's painter and text.
  Popup next;
  next.colour = kAccent;
  const Rect r2{40, 150, 100, 50};
  t.tk->showPopup(r2, next.spec("другая"));
  EXPECT_EQ(popupWindow(), c);
  expectAt(main, c, r2, 96);
  EXPECT_GT(next.paints.load(), 0);
  EXPECT_EQ(pixel(c, 50, 25), kAccent);
  EXPECT_EQ(textOf(c), "другая");
  EXPECT_EQ(GetActiveWindow(), main);
  SendMessageW(c, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(next.events.size(), 1u);
  EXPECT_EQ(popup.events.size(), 3u) << "the old spec hears nothing more";

  // It goes with its owner when the owner is minimised, and comes back with it.
  ShowWindow(main, SW_MINIMIZE);
  pump();
  EXPECT_FALSE(IsWindowVisible(c));
  ShowWindow(main, SW_RESTORE);
  pump();
  EXPECT_TRUE(IsWindowVisible(c));

  t.tk->hidePopup();
  EXPECT_FALSE(t.tk->popupShown());
  EXPECT_FALSE(IsWindowVisible(c));
  EXPECT_EQ(t.tk->text(kPopupId), "");
  SendMessageW(c, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(next.events.size(), 1u) << "a hidden popup hears nothing";

  // It goes with the window.
  t.tk->showPopup(r, popup.spec("снова"));
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(t.tk->popupShown());
  EXPECT_TRUE(t.panics.empty());
}

TEST(ToolkitWinPopup, IsPlacedAndPaintedAtTheWindowsDpi) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  HWND main = t.main();
  RECT wr{};
  GetWindowRect(main, &wr);
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&wr));
  ASSERT_EQ(t.tk->dpi(), 144);
  Popup popup;
  const Rect r{31, 47, 120, 60};
  t.tk->showPopup(r, popup.spec("150 %"));
  HWND c = popupWindow();
  ASSERT_TRUE(c);
  expectAt(main, c, r, 144);
  RECT cr{};
  GetClientRect(c, &cr);
  EXPECT_EQ(cr.right, MulDiv(31 + 120, 144, 96) - MulDiv(31, 144, 96));
  // The painter asked in units, drawn at device size: the green square from (2, 2) units, 4 wide,
  // is device 3 to 8.
  ASSERT_FALSE(popup.requests.empty());
  EXPECT_EQ(popup.requests.back().w, 120);
  EXPECT_EQ(pixel(c, 3, 3), kOnline);
  EXPECT_EQ(pixel(c, 8, 8), kOnline);
  EXPECT_EQ(pixel(c, 9, 9), kPopupColour);
  t.tk->hidePopup();
}

}  // namespace
}  // namespace zentar::tk
