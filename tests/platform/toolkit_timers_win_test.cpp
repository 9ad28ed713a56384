// The Win32 toolkit's one-shot timers, double-click counting and context-menu events: the pure
// click count as a table, then each through real window messages on a real window (the
// ToolkitWin suites run in the window suite, under a display).
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/toolkit_win_test_util.h"

namespace zentar::tk {
namespace {

using namespace testwin;

TEST(Win32Clicks, CountsDoubleClicksAsWindowsDoes) {
  HWND a = reinterpret_cast<HWND>(0x10), b = reinterpret_cast<HWND>(0x20);
  constexpr UINT kTime = 500;
  constexpr int kCx = 4, kCy = 4;  // the rectangle reaches 2 pixels each way
  const ButtonPress first{a, 1, {100, 100}, 1000, 1};
  struct Case {
    const char* what;
    ButtonPress prev, now;
    int want;
  };
  const std::array<Case, 12> cases{{
      {"no press before", ButtonPress{}, {a, 1, {100, 100}, 1000, 0}, 1},
      {"same place, fast", first, {a, 1, {100, 100}, 1200, 0}, 2},
      {"at the time limit", first, {a, 1, {100, 100}, 1500, 0}, 2},
      {"just too late", first, {a, 1, {100, 100}, 1501, 0}, 1},
      {"inside the rectangle", first, {a, 1, {102, 98}, 1100, 0}, 2},
      {"outside it sideways", first, {a, 1, {103, 100}, 1100, 0}, 1},
      {"outside it downwards", first, {a, 1, {100, 97}, 1100, 0}, 1},
      {"another button", first, {a, 2, {100, 100}, 1100, 0}, 1},
      {"another widget", first, {b, 1, {100, 100}, 1100, 0}, 1},
      {"a third fast press", {a, 1, {100, 100}, 1000, 2}, {a, 1, {100, 100}, 1100, 0}, 1},
      {"across the tick count's wrap", {a, 1, {5, 5}, 0xFFFFFF00u, 1}, {a, 1, {5, 5}, 0x40, 0}, 2},
      {"a clock that went back", {a, 1, {5, 5}, 2000, 1}, {a, 1, {5, 5}, 1000, 0}, 1},
  }};
  for (const auto& [what, prev, now, want] : cases) {
    EXPECT_EQ(clickCount(prev, now, kTime, kCx, kCy), want) << what;
  }
}

// Posted presses (their times are when they were posted, so a whole burst is one fast sequence)
// count 1, 2, 1 at one place; farther than the double-click rectangle, or another button, is 1.
TEST(ToolkitWinInput, PressesCountDoubleClicksThroughTheWindowsMessages) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  HWND p = t.button();
  const int away = GetSystemMetrics(SM_CXDOUBLECLK) + 2;
  struct Step {
    UINT down, up;
    int x, y;
  };
  const std::array<Step, 6> steps{{
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 10, 10},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 10, 10},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 10, 10},
      {WM_LBUTTONDOWN, WM_LBUTTONUP, 10 + away, 10},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, 10 + away, 10},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, 10 + away, 10},
  }};
  for (const Step& s : steps) {
    PostMessageW(p, s.down, 0, MAKELPARAM(s.x, s.y));
    PostMessageW(p, s.up, 0, MAKELPARAM(s.x, s.y));
  }
  PostMessageW(t.main(), WM_CLOSE, 0, 0);
  t.tk->run();
  std::vector<int> clicks;
  for (const Event& e : t.events) {
    if (e.type == Event::Type::press) clicks.push_back(e.clicks);
  }
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1, 1, 1, 2}));
}

// The right button's release gives the release, then the menu event where it was released; the
// keyboard's Shift+F10 and menu key give one keyboard menu event each, past the window's key hook.
TEST(ToolkitWinInput, ContextMenuEventsComeFromTheRightButtonAndTheKeyboard) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  t.tk->focus(kButton);
  HWND p = t.button();
  SendMessageW(p, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(t.dev(30), t.dev(40)));
  SendMessageW(p, WM_RBUTTONUP, 0, MAKELPARAM(t.dev(31), t.dev(42)));
  ASSERT_EQ(t.events.size(), 3u);
  EXPECT_EQ(t.events[1].type, Event::Type::release);
  EXPECT_EQ(t.events[2].type, Event::Type::menu);
  EXPECT_EQ(t.events[2].x, 31);
  EXPECT_EQ(t.events[2].y, 42);
  EXPECT_FALSE(t.events[2].keyboard);
  t.events.clear();

  BYTE saved[256];
  GetKeyboardState(saved);
  // Shift held from here on, as this thread's keyboard state says.
  t.tk->post([] {
    BYTE ks[256];
    GetKeyboardState(ks);
    ks[VK_SHIFT] = 0x80;
    SetKeyboardState(ks);
  });
  // F10 with Shift arrives as a system key; the menu key as a plain one; each is released.
  PostMessageW(p, WM_SYSKEYDOWN, VK_F10, 1);
  PostMessageW(p, WM_SYSKEYUP, VK_F10, 1 | (1u << 30) | (1u << 31));
  PostMessageW(p, WM_KEYDOWN, VK_APPS, 1);
  PostMessageW(p, WM_KEYDOWN, VK_APPS, 1 | (1u << 30));  // held: a repeat, no second menu
  PostMessageW(p, WM_KEYUP, VK_APPS, 1 | (1u << 30) | (1u << 31));
  PostMessageW(t.main(), WM_CLOSE, 0, 0);
  t.tk->run();
  SetKeyboardState(saved);
  std::vector<Event> menus;
  for (const Event& e : t.events) {
    if (e.type == Event::Type::menu) menus.push_back(e);
  }
  ASSERT_EQ(menus.size(), 2u);
  for (const Event& e : menus) {
    EXPECT_TRUE(e.keyboard);
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(e.y, -1);
  }
  for (const Event& e : t.hooked) EXPECT_NE(e.key, Key::apps) << "the hook never sees the menu key";
  EXPECT_TRUE(t.panics.empty());
}

// Timers: run once each, in the order of their times, never when cancelled (even from a function
// due at the same moment, even with its WM_TIMER already queued); handles are never 0 and not
// given again soon.
TEST(ToolkitWinTimers, RunOnceInOrderAndStayCancelled) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  std::string order;
  const DWORD ui = GetCurrentThreadId();
  bool offThread = false;
  auto mark = [&](char c) {
    return [&, c] {
      if (GetCurrentThreadId() != ui) offThread = true;
      order += c;
    };
  };
  std::set<int> handles;
  auto after = [&](int ms, std::function<void()> fn) {
    int h = t.tk->after(ms, std::move(fn));
    EXPECT_NE(h, 0);
    EXPECT_TRUE(handles.insert(h).second) << "handle " << h << " given twice";
    return h;
  };
  after(150, mark('c'));
  after(0, mark('a'));
  after(60, mark('b'));
  // Both due by the time the loop runs: the first cancels the second.
  int victim = 0;
  after(0, [&] {
    order += 'x';
    t.tk->cancel(victim);
  });
  victim = after(0, mark('!'));
  // Cancelled before it was due; and one whose WM_TIMER is in the queue already.
  t.tk->cancel(after(20, mark('?')));
  int stale = after(100000, mark('#'));
  t.tk->cancel(stale);
  PostMessageW(t.main(), WM_TIMER, static_cast<WPARAM>(stale), 0);
  t.tk->cancel(424242);  // unknown: nothing
  // Many more come and go: never 0, never one given before.
  for (int i = 0; i < 500; ++i) t.tk->cancel(after(100000, mark('#')));
  // Re-armed from inside a timer; the last one closes the window.
  after(200, [&] {
    order += 'd';
    after(10, [&] {
      order += 'e';
      DestroyWindow(t.main());
    });
  });
  Sleep(30);  // the zero-delay ones are all due together now
  t.tk->run();
  EXPECT_FALSE(IsWindow(t.main()));
  EXPECT_EQ(order, "axbcde");
  EXPECT_FALSE(offThread);
  EXPECT_TRUE(t.panics.empty());
}

}  // namespace
}  // namespace zentar::tk

namespace zentar::tk {
namespace {

// The system gives no order among timers that are all due when one WM_TIMER comes: the one that
// arrives brings every due function along, in the order of their times, with the clock the
// caller passes.
TEST(ToolkitWinTimers, AllThatAreDueRunInTheOrderOfTheirTimes) {
  testwin::SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  HWND h = t.main();
  Timers timers;
  std::string ran;
  const int late = timers.add(
      h, 100, [&] { ran += 'c'; }, 1000);
  const int early = timers.add(
      h, 10, [&] { ran += 'a'; }, 1000);
  const int mid = timers.add(
      h, 50, [&] { ran += 'b'; }, 1000);
  const int notYet = timers.add(
      h, 5000, [&] { ran += '#'; }, 1000);
  // The latest one's WM_TIMER came first, once all three were due.
  std::vector<int> due = timers.due(h, static_cast<UINT_PTR>(late), 1100);
  EXPECT_EQ(due, (std::vector<int>{early, mid, late}));
  for (int handle : due) {
    if (auto fn = timers.take(h, handle)) fn();
  }
  EXPECT_EQ(ran, "abc");
  EXPECT_EQ(timers.pending(), 1u);
  EXPECT_FALSE(timers.take(h, late)) << "taken once";
  timers.cancel(h, notYet);
  EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace zentar::tk
