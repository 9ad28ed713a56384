// The headless toolkit's own rules: window creation checks, editors' line ends, skipped moves,
// visibility through panels, the queue across threads, the guard, keys and the tray.
#include "platform/toolkit_headless.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <thread>

#include "ui/headless_canvas.h"

namespace zentar::tk {
namespace {

// Id 0 is the window itself, so a parent of 0 puts the widget directly in it. The name follows
// from the id: 4 gives "w4".
WidgetSpec widget(WidgetId id, WidgetId parent, Kind kind, std::string text = {}) {
  WidgetSpec w;
  w.id = id;
  w.parent = parent;
  w.kind = kind;
  w.name = "w" + std::to_string(id);
  w.text = std::move(text);
  return w;
}

// A panel holding an editor, a label and a painted widget.
struct Small {
  HeadlessToolkit tk;
  std::vector<std::string> panics;
  // Each size the layout was called with, oldest first, including the call made during creation.
  std::vector<std::pair<int, int>> layouts;
  std::vector<Event> events;
  std::vector<Event> keys;
  // What the window's key hook answers: true means it has handled the key.
  bool hookTakes = false;
  int painted = 0;
  PaintRequest lastPaint;

  // The handlers capture this, so a Small must stay where it was built.
  Small() {
    WindowSpec s;
    s.title = "окно";
    s.w = 300;
    s.h = 200;
    // Wider than the 300 asked for above, so creation has to raise the width to 400.
    s.minW = 400;
    s.minH = 100;
    s.widgets = {widget(1, 0, Kind::panel), widget(2, 1, Kind::textEdit, "a\nb"),
                 widget(3, 1, Kind::label, "x\ny"), widget(4, 0, Kind::painted)};
    // Index 3 is the widget with id 4, the painted one.
    s.widgets[3].focusable = true;
    s.widgets[3].input = [this](const Event& e) {
      if (e.type == Event::Type::key) {
        keys.push_back(e);
      } else {
        events.push_back(e);
      }
      // Thrown after the event is recorded, so a test can see both the delivery and the failure.
      if (e.button == 3) throw std::runtime_error("сбой в обработчике");
    };
    s.widgets[3].paint = [this](Canvas& c, const PaintRequest& r) {
      ++painted;
      lastPaint = r;
      // Red sits in the low byte of the colour: the paint test reads this fill back as r = 255.
      c.fillRect({0, 0, r.w, r.h}, 0x0000FF);
    };
    s.layout = [this](int w, int h) {
      layouts.emplace_back(w, h);
      // Only widget 4 is placed, so its rectangle and move count tell whether a layout took
      // effect.
      tk.place(4, {0, 0, w, 20});
    };
    s.key = [this](const Event&) { return hookTakes; };
    s.panic = [this](const std::string& what) { panics.push_back(what); };
    Error err = tk.create(std::move(s));
    EXPECT_FALSE(err.failed()) << err.text();
  }
};

TEST(ToolkitHeadless, CreationRefusesBrokenTrees) {
  struct Case {
    const char* what;
    std::vector<WidgetSpec> widgets;
  };
  // Each tree breaks one rule: ids are unique and not 0, and a parent is a panel listed before its
  // children.
  const std::array cases = {
      Case{"id 0", {widget(0, 0, Kind::panel)}},
      Case{"same id twice", {widget(1, 0, Kind::panel), widget(1, 0, Kind::label)}},
      Case{"parent after child", {widget(2, 1, Kind::label), widget(1, 0, Kind::panel)}},
      Case{"parent not a panel", {widget(1, 0, Kind::label), widget(2, 1, Kind::label)}},
      Case{"unknown parent", {widget(2, 7, Kind::label)}},
  };
  for (const auto& [what, widgets] : cases) {
    HeadlessToolkit tk;
    WindowSpec s;
    s.widgets = widgets;
    EXPECT_TRUE(tk.create(s).failed()) << what;
    EXPECT_FALSE(tk.created()) << what;
  }
  HeadlessToolkit tk;
  // An empty spec is enough for a window; the second call fails only because one already exists.
  EXPECT_FALSE(tk.create({}).failed());
  EXPECT_TRUE(tk.create({}).failed()) << "a second window";
}

TEST(ToolkitHeadless, SizeKeepsTheMinimumAndLayoutFollows) {
  Small s;
  ASSERT_EQ(s.layouts.size(), 1u);
  EXPECT_EQ(s.layouts[0], std::make_pair(400, 200));
  s.tk.resize(350, 50);
  // Both sides are raised to the minimum: 350 to 400 and 50 to 100.
  EXPECT_EQ(s.layouts.back(), std::make_pair(400, 100));
  EXPECT_EQ(s.tk.clientW(), 400);
  s.tk.resize(800, 600);
  EXPECT_EQ(s.tk.rect(4), (Rect{0, 0, 800, 20}));
  EXPECT_EQ(s.tk.rect(0), (Rect{0, 0, 800, 600}));
}

TEST(ToolkitHeadless, MovesToTheSameRectangleAreSkipped) {
  Small s;
  // The one move is the layout run at creation.
  EXPECT_EQ(s.tk.moves(4), 1);
  s.tk.resize(400, 200);  // the same size: the layout places widget 4 where it is
  EXPECT_EQ(s.tk.moves(4), 1);
  s.tk.resize(500, 200);
  EXPECT_EQ(s.tk.moves(4), 2);
}

TEST(ToolkitHeadless, EditorsHoldCrLfAndGiveLineFeeds) {
  Small s;
  EXPECT_EQ(s.tk.rawText(2), "a\r\nb");
  EXPECT_EQ(s.tk.text(2), "a\nb");
  struct Case {
    const char* in;
    const char* raw;
    const char* out;
  };
  // A lone line feed gains a carriage return, an existing pair isn't doubled, and a lone carriage
  // return passes unchanged both ways.
  const std::array cases = {
      Case{"", "", ""},
      Case{"\n", "\r\n", "\n"},
      Case{"один\nдва\n\n", "один\r\nдва\r\n\r\n", "один\nдва\n\n"},
      Case{"уже\r\nтак", "уже\r\nтак", "уже\nтак"},
      Case{"одинокий\rвозврат", "одинокий\rвозврат", "одинокий\rвозврат"},
  };
  for (const auto& [in, raw, out] : cases) {
    s.tk.setText(2, in);
    EXPECT_EQ(s.tk.rawText(2), raw) << in;
    EXPECT_EQ(s.tk.text(2), out) << in;
  }
  // Labels and painted widgets keep their text as given.
  EXPECT_EQ(s.tk.rawText(3), "x\ny");
  s.tk.setText(4, "имя\nвторая");
  EXPECT_EQ(s.tk.rawText(4), "имя\nвторая");
  // Id 0 gives the window's title.
  EXPECT_EQ(s.tk.text(0), "окно");
}

TEST(ToolkitHeadless, VisibilityIsEachWidgetsOwn) {
  Small s;
  EXPECT_TRUE(s.tk.visible(2));
  s.tk.setVisible(1, false);
  EXPECT_FALSE(s.tk.visible(1));
  EXPECT_TRUE(s.tk.visible(2)) << "its own flag, as the window style has it";
  s.tk.setVisible(2, false);
  EXPECT_FALSE(s.tk.visible(2));
  // An unknown id counts as not visible.
  EXPECT_FALSE(s.tk.visible(99));
}

TEST(ToolkitHeadless, PostedFunctionsRunInOrderOnTheDrainingThread) {
  Small s;
  std::vector<int> ran;
  std::thread::id drainer = std::this_thread::get_id();
  bool elsewhere = false;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      // i is captured by value: the functions run after the loop has ended, when a reference to it
      // would dangle.
      s.tk.post([&, i] {
        ran.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != drainer;
      });
    }
  });
  // Joining first means all 50 functions are queued before the drain, and that ran needs no lock,
  // since only this thread touches it.
  poster.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
  // A function queued while draining runs in the same drain, after those before it.
  s.tk.post([&] { s.tk.post([&] { ran.push_back(100); }); });
  // 50 from the thread, the outer function and the one it queues make 52. The outer one adds
  // nothing to ran, which therefore holds 51.
  EXPECT_EQ(s.tk.drain(), 52);
  ASSERT_EQ(ran.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(ran.back(), 100);
  EXPECT_FALSE(elsewhere);
}

TEST(ToolkitHeadless, RunServesTheQueueUntilClosed) {
  Small s;
  int ran = 0;
  // The thread may post before or after run starts waiting; both orders have to work. The second
  // function closes the window from inside the queue, which is what lets run return.
  std::thread other([&] {
    s.tk.post([&] { ++ran; });
    s.tk.post([&] {
      ++ran;
      s.tk.close();
    });
  });
  s.tk.run();
  other.join();
  EXPECT_EQ(ran, 2);
}

TEST(ToolkitHeadless, EscapingExceptionsReachPanicAndTheToolkitGoesOn) {
  Small s;
  s.tk.post([] { throw std::runtime_error("в очереди"); });
  int after = 0;
  // Queued behind the throwing function, so it runs only if the drain survives the exception.
  s.tk.post([&] { ++after; });
  s.tk.drain();
  Event e;
  e.type = Event::Type::press;
  e.button = 3;
  s.tk.inject(4, e);
  ASSERT_EQ(s.panics.size(), 2u);
  EXPECT_EQ(s.panics[0], "в очереди");
  EXPECT_EQ(s.panics[1], "сбой в обработчике");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(s.events.size(), 1u);
}

TEST(ToolkitHeadless, KeysGoToTheHookFirstThenToTheFocusedWidget) {
  Small s;
  Event k;
  k.type = Event::Type::key;
  k.key = Key::down;
  EXPECT_FALSE(s.tk.key(k));
  EXPECT_TRUE(s.keys.empty()) << "nothing is focused";
  s.tk.focus(4);
  EXPECT_EQ(s.tk.focused(), 4);
  // The result tells whether the hook took the key, not whether a widget received it: still false,
  // though widget 4 gets the key.
  EXPECT_FALSE(s.tk.key(k));
  EXPECT_EQ(s.keys.size(), 1u);
  s.hookTakes = true;
  EXPECT_TRUE(s.tk.key(k));
  EXPECT_EQ(s.keys.size(), 1u) << "a key the hook handled stays there";
  s.tk.focus(99);
  EXPECT_EQ(s.tk.focused(), 4) << "no such widget";
  // Focus goes to the window first; otherwise the earlier focus(4) would already satisfy the last
  // check.
  s.tk.focus(0);
  Event press;
  press.type = Event::Type::press;
  s.tk.inject(4, press);
  EXPECT_EQ(s.tk.focused(), 4) << "a press focuses a focusable widget";
}

TEST(ToolkitHeadless, PaintCallsThePainterAtTheWidgetsSize) {
  Small s;
  // 600 by 30 pixels at 144 DPI are 400 by 20 units (600 * 96 / 144 = 400), exactly the size the
  // layout gave widget 4.
  HeadlessCanvas c(600, 30, 144);
  EXPECT_FALSE(s.tk.paint(4, c).failed());
  EXPECT_EQ(s.painted, 1);
  EXPECT_EQ(s.lastPaint.w, 400);
  EXPECT_EQ(s.lastPaint.h, 20);
  EXPECT_EQ(s.lastPaint.update, (Rect{0, 0, 400, 20}));
  EXPECT_EQ(c.target().get(599, 29).r, 255) << "filled to the device size";
  EXPECT_TRUE(s.tk.paint(2, c).failed()) << "an editor has no painter";
  s.tk.setDpi(144);
  EXPECT_EQ(s.tk.dpi(), 144);
  EXPECT_EQ(s.tk.repaints(0), 1) << "a DPI change repaints the window";
  // One layout from creation and one from the DPI change.
  EXPECT_EQ(s.layouts.size(), 2u) << "and lays it out again";
}

TEST(ToolkitHeadless, TrayClickRunsItsHandler) {
  Small s;
  EXPECT_EQ(s.tk.tray(), nullptr);
  // Clicking without a tray icon must do nothing.
  s.tk.clickTray();
  int clicks = 0;
  TraySpec t;
  t.tooltip = "подсказка";
  t.onClick = [&] { ++clicks; };
  EXPECT_FALSE(s.tk.addTray(t).failed());
  ASSERT_NE(s.tk.tray(), nullptr);
  EXPECT_EQ(s.tk.tray()->tooltip, "подсказка");
  s.tk.clickTray();
  EXPECT_EQ(clicks, 1);
  HeadlessToolkit none;
  EXPECT_TRUE(none.addTray(t).failed()) << "no window yet";
}

// The password dialog: nobody answering is a cancel; the answerer sees the title and prompt and
// its text comes back; an answerer that throws reaches panic and counts as a cancel.
TEST(ToolkitHeadless, PasswordDialogsAreAnsweredByTheTest) {
  Small s;
  // No answerer is set yet, so this ask is cancelled, but it is still recorded.
  EXPECT_EQ(s.tk.askPassword("Вход", "Пароль:"), std::nullopt);
  s.tk.answerPasswords([](const HeadlessToolkit::PasswordAsk& a) -> std::optional<std::string> {
    if (a.prompt == "сбой") throw std::runtime_error("сбой в ответе");
    return a.title == "Вход" ? std::optional<std::string>("s3cret") : std::nullopt;
  });
  EXPECT_EQ(s.tk.askPassword("Вход", "Пароль:"), std::optional<std::string>("s3cret"));
  EXPECT_EQ(s.tk.askPassword("Другое", "Пароль:"), std::nullopt);
  EXPECT_EQ(s.tk.askPassword("Вход", "сбой"), std::nullopt);
  EXPECT_EQ(s.panics.size(), 1u);
  // All four asks are kept, the cancelled and the throwing one included, so index 1 is the first
  // that got an answer.
  ASSERT_EQ(s.tk.passwordAsks().size(), 4u);
  EXPECT_EQ(s.tk.passwordAsks()[1].title, "Вход");
  EXPECT_EQ(s.tk.passwordAsks()[1].prompt, "Пароль:");
}

// Where the window stands on its screen, in its client units: by default with room all round;
// moved near the work area's bottom-right corner, the work area is seen from the client area.
TEST(ToolkitHeadless, ScreenAroundFollowsSetScreen) {
  Small s;
  ScreenArea a = s.tk.screenAround({0, 0, 10, 10});
  // The headless window has no frame: its rectangle equals its client area.
  EXPECT_EQ(a.window, (Rect{0, 0, s.tk.clientW(), s.tk.clientH()}));
  // The client area's corner is the origin, so a work area that begins left of and above it has
  // negative coordinates.
  EXPECT_LT(a.work.x, 0);
  EXPECT_LT(a.work.y, 0);
  EXPECT_GT(a.work.x + a.work.w, a.window.w);
  EXPECT_GT(a.work.y + a.work.h, a.window.h);
  s.tk.setScreen(1700, 900, {0, 0, 1920, 1040});
  a = s.tk.screenAround({0, 0, 10, 10});
  // The origin moves by the window's position, 0 - 1700 and 0 - 900, and the size stays. The work
  // area then ends at x = 220, so the 400 wide window reaches past it.
  EXPECT_EQ(a.work, (Rect{-1700, -900, 1920, 1040}));
}

}  // namespace
}  // namespace zentar::tk
