// The real main window on the headless toolkit, driven by injected mouse and key events: its
// geometry, pages, buttons, hover, wheel, keyboard, accessible names and failure guard.
#include "app/main_window.h"
#include "app/snapshot.h"
#include "ui/server_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/install_commands.h"
#include "config/config.h"
#include "config/friends.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "platform/toolkit_headless.h"
#include "support/fake_game.h"
#include "ui/bars.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "ui/servers.h"
#include "values/paths.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using tk::Event;

int id(const std::string& name) { return widgetId(name); }

Event ev(Event::Type t, int x = 0, int y = 0, int button = 1) {
  Event e;
  e.type = t;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

Event keyEv(tk::Key key, bool shift = false, bool ctrl = false) {
  Event e;
  e.type = Event::Type::key;
  e.key = key;
  e.shift = shift;
  e.ctrl = ctrl;
  return e;
}

// n servers "Сервер 0", …; with `packs`, n packs of the same names too.
std::string serversJson(int n, bool packs = false) {
  std::string s = R"({"servers":[)";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += R"({"name":"Сервер )" + std::to_string(i) + R"(","ip":"10.0.0.)" + std::to_string(i) +
         R"(:27015"})";
  }
  s += "]";
  if (packs) {
    s += R"(,"skins":[)";
    for (int i = 0; i < n; ++i) {
      if (i) s += ',';
      s += R"({"id":"p)" + std::to_string(i) + R"(","name":"Сервер )" + std::to_string(i) + "\"}";
    }
    s += "]";
  }
  return s + "}";
}

class MainWindowTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    installBtnDisabled = false;
    MainWindowHooks hooks;
    hooks.panic = [this](const std::string& what) { panics.push_back(what); };
    hooks.wheelLines = [this] { return wheelLines; };
    hooks.chooseFolder = [this](void*, const std::string& title) {
      dialogTitles.push_back(title);
      return chosen;
    };
    hooks.askServer = [this](const std::string& address) {
      std::lock_guard lock(askedMu);
      asked.push_back(address);
      return answer;
    };
    win = std::make_unique<MainWindow>(tk, std::move(hooks));
    Error err = win->create();
    ASSERT_FALSE(err.failed()) << err.text();
    win->bindButtons();
    win->fillEditors();
    tk.drain();
  }
  void TearDown() override {
    while (!waitTasksIdle(std::chrono::milliseconds(10))) tk.drain();
    tk.drain();
    win.reset();
    PaintTest::TearDown();
  }
  void press(const std::string& name, int x, int y, int button = 1) {
    tk.inject(id(name), ev(Event::Type::press, x, y, button));
  }
  void release(const std::string& name, int x, int y, int button = 1) {
    tk.inject(id(name), ev(Event::Type::release, x, y, button));
  }
  void move(const std::string& name, int x, int y) {
    tk.inject(id(name), ev(Event::Type::move, x, y));
  }
  void click(const std::string& name) {
    Rect r = tk.rect(id(name));
    press(name, r.w / 2, r.h / 2);
    release(name, r.w / 2, r.h / 2);
  }
  int repaints(const std::string& name) { return tk.repaints(id(name)); }
  std::string focusedName() {
    for (const std::string& n : widgetNames()) {
      if (id(n) == tk.focused()) return n;
    }
    return "";
  }

  tk::HeadlessToolkit tk;
  std::unique_ptr<MainWindow> win;
  std::vector<std::string> panics;
  std::vector<std::string> dialogTitles;
  std::optional<std::string> chosen;
  unsigned wheelLines = 3;  // the system's wheel setting the window reads
  // The server card's questions (any thread) and the answer they get.
  std::mutex askedMu;
  std::vector<std::string> asked;
  CardAnswer answer;
  std::vector<std::string> askedNow() {
    std::lock_guard lock(askedMu);
    return asked;
  }
  // The card's answers shown: every question's task ended, the UI queue run.
  void settle() {
    while (!waitTasksIdle(std::chrono::milliseconds(10))) tk.drain();
    tk.drain();
  }
};

// The window's rectangle of a widget from the tree's layout.
ui::Rect windowRect(const std::vector<ui::Placed>& placed, const std::string& name) {
  return ui::find(placed, name);
}

TEST_F(MainWindowTest, WidgetsSitWhereTheTreePutsThemInsideTheirPanels) {
  EXPECT_EQ(tk.title(), "ЗЕНТАР — CS 1.6");
  EXPECT_EQ(tk.clientW(), 1000);
  EXPECT_EQ(tk.clientH(), 680);
  struct Case {
    const char* name;
    Rect r;
  };
  const std::array cases = {
      Case{"bannerView", {0, 0, 1000, 148}},  Case{"navBar", {0, 148, 1000, 44}},
      Case{"pageStack", {0, 192, 1000, 458}}, Case{"bottomBar", {0, 650, 1000, 30}},
      Case{"page0", {0, 0, 1000, 458}},       Case{"frame:serverList", {16, 12, 968, 376}},
      Case{"serverList", {1, 1, 966, 374}},   Case{"serversRow", {16, 398, 968, 46}},
      Case{"connectBtn", {0, 0, 778, 46}},    Case{"refreshBtn", {788, 0, 180, 46}},
  };
  for (const auto& [name, r] : cases) EXPECT_EQ(tk.rect(id(name)), r) << name;
  // Every placed widget: the tree's window rectangle less its parent's corner.
  for (int page = 0; page < 5; ++page) {
    win->setPage(page);
    auto placed = layoutWindow(1000, 680, page);
    for (const ui::Placed& p : placed) {
      if (p.name == "mainWindow") continue;
      const Node* parent = nullptr;
      std::function<void(const Node&)> findParent = [&](const Node& n) {
        for (const Node& c : n.children) {
          if (c.name == p.name) parent = &n;
          findParent(c);
        }
      };
      findParent(windowTree());
      ASSERT_NE(parent, nullptr) << p.name;
      ui::Rect o = parent->name == "mainWindow" ? ui::Rect{} : windowRect(placed, parent->name);
      EXPECT_EQ(tk.rect(id(p.name)), (Rect{p.rect.x - o.x, p.rect.y - o.y, p.rect.w, p.rect.h}))
          << p.name << " on page " << page;
    }
  }
}

TEST_F(MainWindowTest, ResizingGrowsStretchingWidgetsAndRefusesToShrink) {
  tk.resize(1200, 800);
  EXPECT_EQ(tk.rect(id("connectBtn")).w, 978);
  EXPECT_EQ(tk.rect(id("refreshBtn")).w, 180);
  EXPECT_EQ(tk.rect(id("bannerView")).w, 1200);
  EXPECT_EQ(tk.rect(id("serverList")).h, 494);
  tk.resize(800, 500);
  EXPECT_EQ(tk.clientW(), 1000);
  EXPECT_EQ(tk.clientH(), 680);
  EXPECT_EQ(tk.rect(id("connectBtn")), (Rect{0, 0, 778, 46}));
}

TEST_F(MainWindowTest, SetPageShowsOnePanelAndRepaintsTheTabs) {
  for (int page = 0; page < 5; ++page) {
    int before = repaints("navBar");
    win->setPage(page);
    EXPECT_EQ(win->page(), page);
    EXPECT_EQ(repaints("navBar"), before + 1);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(tk.visible(id("page" + std::to_string(i))), i == page) << page << "/" << i;
    }
  }
  win->setPage(2);
  EXPECT_GE(tk.rect(id("friendList")).h, 170) << "placed once its page shows";
}

TEST_F(MainWindowTest, ATabPressSwitchesPagesAndTheActiveTabDoesNothing) {
  // Any mouse button presses a tab: 200 units each in a 1000-wide bar.
  press("navBar", 2 * 200 + 10, 20, 2);
  EXPECT_EQ(win->page(), 2);
  EXPECT_TRUE(tk.visible(id("page2")));
  int before = repaints("navBar");
  press("navBar", 2 * 200 + 150, 5, 1);
  EXPECT_EQ(win->page(), 2);
  EXPECT_EQ(repaints("navBar"), before) << "the active tab changes nothing";
  press("navBar", 999, 5, 3);
  EXPECT_EQ(win->page(), 4);
}

TEST_F(MainWindowTest, ButtonsClickOnlyWhenReleasedOverThemselves) {
  obtn* b = win->button("refreshBtn");
  ASSERT_NE(b, nullptr);
  int clicks = 0;
  b->onClick = [&] { ++clicks; };
  Rect r = tk.rect(id("refreshBtn"));
  struct Case {
    int x, y;
    bool clicks;
  };
  const std::array cases = {Case{90, 20, true},  Case{r.w, r.h, true},
                            Case{0, 0, true},    Case{r.w + 1, 20, false},
                            Case{-1, 20, false}, Case{90, r.h + 1, false}};
  for (const auto& [x, y, clicked] : cases) {
    int before = clicks;
    int paints = repaints("refreshBtn");
    press("refreshBtn", 10, 10);
    EXPECT_TRUE(b->pressed);
    release("refreshBtn", x, y);
    EXPECT_FALSE(b->pressed);
    EXPECT_EQ(clicks - before, clicked ? 1 : 0) << x << "," << y;
    EXPECT_GE(repaints("refreshBtn") - paints, 2) << "press and release repaint";
  }
  // A release without a press does not click.
  release("refreshBtn", 10, 10);
  EXPECT_EQ(clicks, 3);
}

TEST_F(MainWindowTest, TheInstallButtonFollowsTheInstallsDisabledState) {
  obtn* b = win->button("installBtn");
  int clicks = 0;
  b->onClick = [&] { ++clicks; };
  win->setPage(1);
  installBtnDisabled = true;
  press("installBtn", 10, 10);
  EXPECT_FALSE(b->pressed);
  release("installBtn", 10, 10);
  EXPECT_EQ(clicks, 0);
  installBtnDisabled = false;
  click("installBtn");
  EXPECT_EQ(clicks, 1);
  // The button follows the installs' announcements, and nothing else's.
  int before = repaints("installBtn");
  changed(part::installs);
  EXPECT_EQ(repaints("installBtn"), before + 1);
  changed(part::servers | part::status);
  EXPECT_EQ(repaints("installBtn"), before + 1);
}

TEST_F(MainWindowTest, HoverRepaintsOnlyWhenWhatIsUnderTheCursorChanges) {
  setCfg(serversJson(3));
  tk.drain();
  struct Step {
    const char* widget;
    Event::Type type;
    int x, y;
    int repaints;  // repaints this step causes
  };
  const std::array steps = {
      Step{"serverList", Event::Type::move, 100, 5, 1},   // enters row 0
      Step{"serverList", Event::Type::move, 300, 20, 0},  // still row 0
      Step{"serverList", Event::Type::move, 10, 41, 0},
      Step{"serverList", Event::Type::move, 10, 42, 1},   // row 1
      Step{"serverList", Event::Type::move, 10, 200, 1},  // below the rows
      Step{"serverList", Event::Type::move, 10, 300, 0},
      Step{"serverList", Event::Type::move, 10, 90, 1},  // row 2
      Step{"serverList", Event::Type::leave, 0, 0, 1},
      Step{"serverList", Event::Type::leave, 0, 0, 0},
      Step{"refreshBtn", Event::Type::move, 5, 5, 1},  // inside
      Step{"refreshBtn", Event::Type::move, 170, 40, 0},
      Step{"refreshBtn", Event::Type::move, 180, 40, 1},  // just outside (captured)
      Step{"refreshBtn", Event::Type::move, 179, 40, 1},
      Step{"refreshBtn", Event::Type::leave, 0, 0, 1},
      Step{"navBar", Event::Type::move, 10, 10, 1},  // tab 0
      Step{"navBar", Event::Type::move, 199, 30, 0},
      Step{"navBar", Event::Type::move, 200, 30, 1},  // tab 1
      Step{"navBar", Event::Type::leave, 0, 0, 1},
      Step{"bannerView", Event::Type::move, 10, 10, 0},  // nothing hovers there
      Step{"bottomBar", Event::Type::move, 10, 10, 0},
  };
  for (const auto& [widget, type, x, y, want] : steps) {
    int before = repaints(widget);
    tk.inject(id(widget), ev(type, x, y));
    EXPECT_EQ(repaints(widget) - before, want) << widget << " " << x << "," << y;
  }
}

TEST_F(MainWindowTest, HoverReachesThePainterAsTheCursor) {
  obtn* b = win->button("refreshBtn");
  Rect r = tk.rect(id("refreshBtn"));
  auto middle = [&] {
    HeadlessCanvas c(r.w, r.h);
    EXPECT_FALSE(tk.paint(id("refreshBtn"), c).failed());
    return c.target().get(r.w / 2, 4);
  };
  EXPECT_EQ(middle(), buttonLook(*b, false).top);
  move("refreshBtn", 20, 20);
  EXPECT_EQ(middle(), buttonLook(*b, true).top);
  tk.inject(id("refreshBtn"), ev(Event::Type::leave));
  EXPECT_EQ(middle(), buttonLook(*b, false).top) << "no hover after leaving";
  move("refreshBtn", 20, 20);
  win->setPage(1);
  win->setPage(0);
  EXPECT_EQ(middle(), buttonLook(*b, false).top) << "no hover back from a hidden page";
  int before = repaints("refreshBtn");
  move("refreshBtn", 500, 20);
  EXPECT_EQ(repaints("refreshBtn"), before) << "outside, as it was";
}

TEST_F(MainWindowTest, WheelScrollsAListAndARowScrolledIntoViewCanBeSelected) {
  setCfg(serversJson(15));
  tk.drain();
  const int viewH = tk.rect(id("serverList")).h;  // 374: 8 whole rows of 42
  const int most = 15 * kServerPitch - viewH;
  Event wheel = ev(Event::Type::wheel, 100, 100);
  wheel.wheel = 120;  // away from the user: already at the top
  int before = repaints("serverList");
  tk.inject(id("serverList"), wheel);
  EXPECT_EQ(win->scroll("serverList"), 0);
  EXPECT_EQ(repaints("serverList"), before) << "nothing moved, nothing repainted";
  wheel.wheel = -120;
  tk.inject(id("serverList"), wheel);
  EXPECT_EQ(win->scroll("serverList"), 3 * kServerPitch) << "three rows a notch, as set";
  EXPECT_EQ(repaints("serverList"), before + 1);
  for (int i = 0; i < 20; ++i) tk.inject(id("serverList"), wheel);
  EXPECT_EQ(win->scroll("serverList"), most) << "kept within the rows";
  press("serverList", 100, viewH - 5);
  EXPECT_EQ(selServer, 14) << "the last row, out of view before scrolling";
  tk.drain();
  EXPECT_NE(tk.text(id("serverList")).find("> Сервер 14"), std::string::npos);
  // The painter gets the same offset: the last row's name is drawn at its bottom.
  HeadlessCanvas c(966, viewH);
  ASSERT_FALSE(tk.paint(id("serverList"), c).failed());
  bool drawn = false;
  for (const CanvasCall& t : c.texts()) {
    if (t.str == "Сервер 14") drawn = t.rect.y == 14 * kServerPitch - most + 7;
  }
  EXPECT_TRUE(drawn);
}

// Lists × rows × window heights × wheel settings × turns: a notch moves the system's lines per
// notch (a line is a row; a page is the rows that fit whole), parts of a notch add up, the offset
// stays within the rows; then a press at the list's top and bottom selects the row the painter
// draws there.
TEST_F(MainWindowTest, WheelMovesTheSystemsLinesPerNotchAndPressesHitWhatIsDrawn) {
  struct Case {
    const char* list;
    int rows, windowH;
    unsigned lines;
    std::vector<int> turns;  // wheel deltas, negative towards the user (down the list)
  };
  const Case cases[] = {
      {"serverList", 40, 680, 3, {-120}},
      {"serverList", 40, 680, 1, {-120, -120}},
      {"serverList", 40, 900, 3, {-120, -120, -120, 120}},
      {"serverList", 15, 680, 3, {-120, -120, -120}},  // the end: clamped
      {"serverList", 40, 680, kWheelPageScroll, {-120}},
      {"serverList", 40, 680, 0, {-120, -120}},     // the wheel set to scroll nothing
      {"serverList", 40, 680, 3, {-40, -40, -40}},  // a fine wheel: three thirds, one notch
      {"serverList", 40, 680, 3, {-30, 30, -30}},   // back and forth: a quarter left
      {"serverList", 8, 680, 3, {-120}},            // everything fits
      {"modList", 4, 680, 3, {-120}},               // four packs in a 218-high list
      {"modList", 12, 680, 1, {-120, -120, -120}},
      {"modList", 12, 900, 3, {-120}},
      {"friendList", 41, 680, 3, {-120, -120}},
      {"friendList", 41, 900, kWheelPageScroll, {-120, -120}},
      {"friendList", 41, 680, 10000000, {-120}},  // more lines than rows: the end
  };
  for (const Case& k : cases) {
    const std::string name = k.list;
    SCOPED_TRACE(name + " " + std::to_string(k.rows) + " rows, window " +
                 std::to_string(k.windowH) + " high, " + std::to_string(k.lines) + " lines");
    const int page = name == "serverList" ? 0 : name == "modList" ? 1 : 2;
    const int pitch = page == 0 ? kServerPitch : page == 1 ? kModPitch : kFriendPitch;
    std::vector<std::string> names;
    for (int i = 0; i < k.rows; ++i) names.push_back("Сервер " + std::to_string(i));
    setCfg(serversJson(k.rows, /*packs=*/true));
    state.Friends = names;
    buildFriends();
    tk.resize(1000, k.windowH);
    win->setPage(page);
    tk.drain();
    // Back to the top first: every case starts from an unscrolled list.
    Event wheel = ev(Event::Type::wheel, 100, 10);
    wheel.wheel = 120 * 100;
    wheelLines = 3;
    tk.inject(id(name), wheel);
    ASSERT_EQ(win->scroll(name), 0);
    wheelLines = k.lines;
    const int viewH = tk.rect(id(name)).h;
    const int most = std::max(0, k.rows * pitch - viewH);
    const long long perNotch = k.lines == kWheelPageScroll
                                   ? std::max(1, viewH / pitch) * pitch
                                   : std::min<long long>(k.lines, 1000000) * pitch;
    // What a turn moves: its share of a notch's rows, with what earlier turns the same way left
    // over (a turn the other way starts afresh).
    long long want = 0, rest = 0;
    for (int delta : k.turns) {
      wheel.wheel = delta;
      tk.inject(id(name), wheel);
      if ((rest < 0) != (delta < 0)) rest = 0;
      const long long total = delta * perNotch + rest;
      rest = total % 120;
      want = std::clamp<long long>(want - total / 120, 0, most);
      EXPECT_EQ(win->scroll(name), want) << "after a turn of " << delta;
    }
    // Presses at the top and the bottom edge select the row drawn under them.
    for (int y : {0, viewH - 1}) {
      press(name, 100, y);
      release(name, 100, y);
      tk.drain();
      const int row = static_cast<int>((y + want) / pitch);
      const int sel = page == 0 ? selServer : page == 1 ? selMod : selFriend;
      if (row >= k.rows) continue;  // below the last row: nothing to select
      EXPECT_EQ(sel, row) << "press at " << y;
      HeadlessCanvas c(966, viewH);
      ASSERT_FALSE(tk.paint(id(name), c).failed());
      bool drawn = false;
      for (const CanvasCall& t : c.texts()) {
        drawn = drawn || (t.str == names[static_cast<std::size_t>(row)] && t.rect.y <= y + 20 &&
                          t.rect.y + pitch > y - 20);
      }
      EXPECT_TRUE(drawn) << "row " << row << " is drawn at " << y;
    }
  }
}

TEST_F(MainWindowTest, TabWalksThePagesButtonsEditorsAndLists) {
  struct Case {
    int page;
    std::vector<std::string> order;
  };
  const std::array cases = {
      Case{0, {"navBar", "serverList", "connectBtn", "refreshBtn"}},
      Case{1,
           {"navBar", "modList", "modDesc", "installBtn", "updateClientBtn", "updateLauncherBtn"}},
      Case{2,
           {"navBar", "friendEdit", "addFriendBtn", "whoOnlineBtn", "removeFriendBtn",
            "friendList"}},
      Case{3, {"navBar", "newsView"}},
      Case{4,
           {"navBar", "folderEdit", "browseBtn", "findBtn", "nickEdit", "paramsEdit",
            "saveProfileBtn", "registerBtn"}},
  };
  for (const auto& [page, order] : cases) {
    win->setPage(page);
    tk.focus(0);
    for (const std::string& want : order) {
      EXPECT_TRUE(tk.key(keyEv(tk::Key::tab)));
      EXPECT_EQ(focusedName(), want) << "page " << page;
    }
    tk.key(keyEv(tk::Key::tab));
    EXPECT_EQ(focusedName(), order.front()) << "wraps, page " << page;
    tk.key(keyEv(tk::Key::tab, true));
    EXPECT_EQ(focusedName(), order.back()) << "Shift+Tab goes back, page " << page;
  }
}

TEST_F(MainWindowTest, TheFocusedWidgetShowsARingAndSwitchingPagesDropsHiddenFocus) {
  Rect r = tk.rect(id("connectBtn"));
  auto corner = [&] {
    HeadlessCanvas c(r.w, r.h);
    EXPECT_FALSE(tk.paint(id("connectBtn"), c).failed());
    return c.target().get(0, 0);
  };
  EXPECT_EQ(corner(), unpack(colBg));
  tk.key(keyEv(tk::Key::tab));
  tk.key(keyEv(tk::Key::tab));
  int before = repaints("connectBtn");
  tk.key(keyEv(tk::Key::tab));
  ASSERT_EQ(focusedName(), "connectBtn");
  EXPECT_EQ(repaints("connectBtn"), before + 1);
  // The connect button is orange: its ring is drawn in the light text colour to show on it.
  ASSERT_TRUE(win->button("connectBtn")->primary);
  EXPECT_EQ(corner(), unpack(colText));
  // A mouse press hides the ring until the keyboard is used again; the click focuses.
  press("refreshBtn", 5, 5);
  release("refreshBtn", 500, 5);
  EXPECT_EQ(focusedName(), "refreshBtn");
  EXPECT_EQ(corner(), unpack(colBg));
  tk.key(keyEv(tk::Key::tab, true));
  EXPECT_EQ(focusedName(), "connectBtn");
  EXPECT_EQ(corner(), unpack(colText));
  win->setPage(1);
  EXPECT_EQ(tk.focused(), 0) << "focus does not stay on a hidden page";
  EXPECT_EQ(corner(), unpack(colBg));
}

TEST_F(MainWindowTest, EnterOrSpaceClicksTheFocusedButton) {
  int clicks = 0;
  win->button("refreshBtn")->onClick = [&] { ++clicks; };
  tk.focus(id("refreshBtn"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::enter)));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::space)));
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(win->button("refreshBtn")->pressed);
  // In an editor Space and Enter belong to the editor.
  win->setPage(4);
  tk.focus(id("nickEdit"));
  EXPECT_FALSE(tk.key(keyEv(tk::Key::space)));
  EXPECT_FALSE(tk.key(keyEv(tk::Key::enter)));
}

TEST_F(MainWindowTest, EnterInTheFriendEditorAddsTheFriendAsItsButtonDoes) {
  win->setPage(2);
  tk.setText(id("friendEdit"), "  Полярник ");
  tk.focus(id("friendEdit"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::enter)));
  EXPECT_EQ(stateCopy().Friends.value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"Полярник"}));
  EXPECT_EQ(tk.text(id("friendEdit")), "") << "emptied for the next one";
  tk.drain();
  EXPECT_EQ(currentStatus(), "Друг добавлен: Полярник");
  // Enter in another editor still belongs to that editor; Ctrl+Enter adds nothing.
  tk.setText(id("friendEdit"), "ghost_tver");
  EXPECT_FALSE(tk.key(keyEv(tk::Key::enter, false, true)));
  win->setPage(4);
  tk.focus(id("nickEdit"));
  EXPECT_FALSE(tk.key(keyEv(tk::Key::enter)));
  EXPECT_EQ(stateCopy().Friends->size(), 1u);
}

// The launcher's way out: the window closes while tasks keep handing work to the UI thread,
// asking for repaints and setting the status. The window and its toolkit stay (the program never
// destroys them); from the close on, nothing handed over runs, least of all on a task's thread.
TEST_F(MainWindowTest, ClosingWhileTasksPostRunsNothingOffTheUiThreadOrAfterTheClose) {
  const std::thread::id ui = std::this_thread::get_id();
  std::atomic<int> offThread{0}, afterClose{0}, handed{0};
  std::atomic<bool> closed{false};
  constexpr int kBeforeClose = 5000;
  std::vector<std::thread> tasks;
  for (int t = 0; t < 4; ++t) {
    tasks.emplace_back([&] {
      // Each task goes on until it has handed over 300 functions after the close.
      for (int after = 0; after < 300;) {
        bool wasClosed = closed.load();
        // Bounded before the close: the loop drains its queue before it ends, and unbounded
        // posting can outrun it on a slow build (the sanitizers').
        if (!wasClosed && handed.load() >= kBeforeClose) {
          std::this_thread::yield();
          continue;
        }
        uiSync([&] {
          if (std::this_thread::get_id() != ui) ++offThread;
          if (closed.load()) ++afterClose;
        });
        ++handed;
        changed(part::status);
        setStatus("Загрузка пака…");
        if (wasClosed) ++after;
      }
    });
  }
  // The message loop runs until the player closes the window while the tasks are busy.
  while (handed.load() < 200) std::this_thread::yield();
  uiSync([&] { tk.close(); });
  tk.run();
  // What the program does once its loop has ended, before the process ends.
  closeView();
  closed = true;
  for (std::thread& t : tasks) t.join();
  EXPECT_EQ(offThread.load(), 0) << "UI work ran on a task's thread";
  EXPECT_EQ(afterClose.load(), 0);
  EXPECT_TRUE(zentar::view() == nullptr);
  // The window is still whole: what was queued before the close can be run (here, so that
  // nothing of this test's stack is left in the queue).
  tk.drain();
}

TEST_F(MainWindowTest, CtrlDigitsSwitchPages) {
  for (int k : {3, 5, 1, 2, 4}) {
    EXPECT_TRUE(tk.key(keyEv(tk::keyDigit(k), false, true)));
    EXPECT_EQ(win->page(), k - 1);
    EXPECT_TRUE(tk.visible(id("page" + std::to_string(k - 1))));
  }
  EXPECT_FALSE(tk.key(keyEv(tk::Key::digit3))) << "without Ctrl a digit is typing";
  EXPECT_EQ(win->page(), 3);
}

TEST_F(MainWindowTest, ArrowsMoveTheSelectionOfTheFocusedListIntoView) {
  setCfg(serversJson(15));
  tk.drain();
  tk.focus(id("serverList"));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(tk.key(keyEv(tk::Key::down)));
  EXPECT_EQ(selServer, 14);
  const int viewH = tk.rect(id("serverList")).h;
  EXPECT_EQ(win->scroll("serverList"), 15 * kServerPitch - viewH) << "the last row in view";
  for (int i = 0; i < 14; ++i) tk.key(keyEv(tk::Key::up));
  EXPECT_EQ(selServer, 0);
  EXPECT_EQ(win->scroll("serverList"), 0);
  // The mods list shows the description of the row the arrow lands on.
  setCfg(R"({"skins":[{"id":"a","name":"Первый","desc":"один"},)"
         R"({"id":"b","name":"Второй","desc":"два\nстроки"}]})");
  win->setPage(1);
  tk.focus(id("modList"));
  tk.key(keyEv(tk::Key::down));
  EXPECT_EQ(selMod, 1);
  EXPECT_EQ(tk.text(id("modDesc")), "два\nстроки");
  EXPECT_EQ(tk.rawText(id("modDesc")), "два\r\nстроки") << "the editor breaks the line";
}

TEST_F(MainWindowTest, SaveProfileTrimsTheEditorsIntoTheProfile) {
  const std::string game = joinPath(dir.path(), "CS 1.6");
  tk.key(keyEv(tk::Key::digit5, false, true));
  tk.setText(id("folderEdit"), "  " + game + " \t");
  tk.setText(id("nickEdit"), " Игрок 1 ");
  tk.setText(id("paramsEdit"), "");
  tk.focus(id("paramsEdit"));
  tk.key(keyEv(tk::Key::tab));
  ASSERT_EQ(focusedName(), "saveProfileBtn");
  tk.key(keyEv(tk::Key::enter));
  State s = stateCopy();
  EXPECT_EQ(s.CsPath, game);
  EXPECT_EQ(s.Nick, "Игрок 1");
  EXPECT_EQ(s.Params, "");
  std::string saved = readTestFile(statePath);
  EXPECT_NE(saved.find("\"Игрок 1\""), std::string::npos) << saved;
  EXPECT_EQ(tk.text(id("nickEdit")), " Игрок 1 ") << "the editor keeps what was typed";
  tk.drain();
  EXPECT_EQ(tk.text(id("bottomBar")), "Профиль сохранён\n" + versionText());
}

TEST_F(MainWindowTest, EditorsStartFromTheProfile) {
  win.reset();
  state.CsPath = "C:\\Games\\CS";
  state.Nick = "Ник";
  state.Params = "-w 800";
  tk::HeadlessToolkit fresh;
  MainWindow other(fresh, {});
  ASSERT_FALSE(other.create().failed());
  other.fillEditors();
  EXPECT_EQ(fresh.text(id("folderEdit")), "C:\\Games\\CS");
  EXPECT_EQ(fresh.text(id("nickEdit")), "Ник");
  EXPECT_EQ(fresh.text(id("paramsEdit")), "-w 800");
}

TEST_F(MainWindowTest, AccessibleNamesFollowWhatTheWidgetsShow) {
  EXPECT_EQ(tk.text(id("connectBtn")), "ПОДКЛЮЧИТЬСЯ К ВЫБРАННОМУ");
  EXPECT_EQ(tk.text(id("navBar")), "[СЕРВЕРЫ]\nСКИНЫ\nДРУЗЬЯ\nНОВОСТИ\nНАСТРОЙКИ");
  EXPECT_EQ(tk.text(id("bottomBar")), "Готово\n" + versionText());
  EXPECT_EQ(tk.text(id("progressBar")), "0 %");
  win->setPage(3);
  tk.drain();
  EXPECT_EQ(tk.text(id("navBar")), "СЕРВЕРЫ\nСКИНЫ\nДРУЗЬЯ\n[НОВОСТИ]\nНАСТРОЙКИ");

  std::thread worker([] {
    setStatus("Проверяю друзей…");
    progressSet(42.4);
  });
  worker.join();
  tk.drain();
  EXPECT_EQ(tk.text(id("bottomBar")), "Проверяю друзей…\n" + versionText());
  EXPECT_EQ(tk.text(id("progressBar")), "42 %");

  setCfg(R"({"servers":[{"name":"Главный","ip":"1.2.3.4:27015","main":true},)"
         R"({"name":"Второй","ip":"5.6.7.8:27015"}]})");
  {
    std::lock_guard lock(mu);
    statuses["1.2.3.4:27015"] = ServerStatus{true, 12, 32, 15};
    statuses["5.6.7.8:27015"] = ServerStatus{false, {}, {}, {}};
  }
  changed(part::servers);
  tk.drain();
  EXPECT_EQ(tk.text(id("serverList")),
            "> Главный — 1.2.3.4:27015 · 12/32 игроков — 15 мс\nВторой — 5.6.7.8:27015 · не "
            "отвечает");
  press("serverList", 10, 50);
  tk.drain();
  EXPECT_NE(tk.text(id("serverList")).find("\n> Второй"), std::string::npos);
  EXPECT_NE(tk.text(id("bannerView")).find("ЗЕНТАР · CS 1.6\n"), std::string::npos);
}

TEST_F(MainWindowTest, ExceptionsInHandlersReachPanic) {
  win->button("refreshBtn")->onClick = [] { throw std::runtime_error("сбой кнопки"); };
  click("refreshBtn");
  uiSync([] { throw std::runtime_error("сбой в очереди"); });
  tk.drain();
  ASSERT_EQ(panics.size(), 2u);
  EXPECT_EQ(panics[0], "сбой кнопки");
  EXPECT_EQ(panics[1], "сбой в очереди");
}

TEST_F(MainWindowTest, UiSyncFromAnotherThreadRunsOnTheDrainInOrder) {
  std::vector<int> ran;
  std::thread::id ui = std::this_thread::get_id();
  bool offThread = false;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      uiSync([&, i] {
        ran.push_back(i);
        offThread = offThread || std::this_thread::get_id() != ui;
      });
    }
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  tk.drain();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(offThread);
}

TEST_F(MainWindowTest, TheFolderButtonAsksTheDialogAndKeepsAGameFolder) {
  win->setPage(4);
  click("browseBtn");
  ASSERT_EQ(dialogTitles.size(), 1u);
  EXPECT_EQ(dialogTitles[0], "Выберите папку CS 1.6");
  EXPECT_EQ(stateCopy().CsPath, "") << "cancelled";
  const std::string game = joinPath(dir.path(), "Игра");
  installFakeGame(game);
  chosen = game;
  click("browseBtn");
  EXPECT_EQ(stateCopy().CsPath, game);
  EXPECT_EQ(tk.text(id("folderEdit")), game);
}

TEST_F(MainWindowTest, ButtonsAreBoundToTheirCommandsInTableOrder) {
  const auto& names = MainWindow::buttonNames();
  EXPECT_EQ(names.front(), std::string("connectBtn"));
  EXPECT_EQ(names.back(), std::string("registerBtn"));
  for (const char* name : names) {
    obtn* b = win->button(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->onClick) << name;
    ASSERT_TRUE(b->cv) << name;
    int before = repaints(name);
    b->cv();
    EXPECT_EQ(repaints(name), before + 1) << name << ": cv repaints its own widget";
    EXPECT_EQ(tk.spec(id(name))->kind, tk::Kind::painted);
  }
  // The connect command reports through the window: nothing selected without servers.
  click("connectBtn");
  tk.drain();
  EXPECT_EQ(currentStatus(), "Выберите сервер в списке");
}

TEST_F(MainWindowTest, TheTreeBecomesTheRightKindsOfWidget) {
  struct Case {
    const char* name;
    tk::Kind kind;
    tk::Cursor cursor;
    bool focusable;
  };
  const std::array cases = {
      Case{"navBar", tk::Kind::painted, tk::Cursor::hand, true},
      Case{"serverList", tk::Kind::painted, tk::Cursor::arrow, true},
      Case{"modList", tk::Kind::painted, tk::Cursor::hand, true},
      Case{"friendList", tk::Kind::painted, tk::Cursor::hand, true},
      Case{"bottomBar", tk::Kind::painted, tk::Cursor::arrow, false},
      Case{"frame:serverList", tk::Kind::panel, tk::Cursor::arrow, false},
      Case{"page3", tk::Kind::panel, tk::Cursor::arrow, false},
      Case{"modsHint", tk::Kind::label, tk::Cursor::arrow, false},
      Case{"nickEdit", tk::Kind::lineEdit, tk::Cursor::arrow, false},
      Case{"newsView", tk::Kind::textEdit, tk::Cursor::arrow, false},
  };
  for (const auto& [name, kind, cursor, focusable] : cases) {
    const tk::WidgetSpec* s = tk.spec(id(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->kind, kind) << name;
    EXPECT_EQ(s->cursor, cursor) << name;
    EXPECT_EQ(s->focusable, focusable) << name;
  }
  EXPECT_EQ(tk.spec(id("frame:serverList"))->bg, colBorder);
  EXPECT_EQ(tk.spec(id("nickEdit"))->cue, "Игрок");
  EXPECT_EQ(tk.spec(id("serverList"))->parent, id("frame:serverList"));
  EXPECT_EQ(tk.spec(id("bannerView"))->parent, 0);
}

}  // namespace
}  // namespace zentar

namespace zentar {
namespace {

// A canvas that records every call made while `mu` was held: a paint that holds the values' lock
// across its drawing makes a download's progress wait out the whole paint.
class LockSpyCanvas : public Canvas {
 public:
  LockSpyCanvas(int w, int h, int dpi) : inner_(w, h, dpi) {}
  int dpi() const override { return inner_.dpi(); }
  FontRef createFont(const FontSpec& spec) override {
    check("createFont");
    return inner_.createFont(spec);
  }
  int textWidth(const Font& font, const std::string& utf8) override {
    check("textWidth");
    return inner_.textWidth(font, utf8);
  }
  Error drawText(const Font& font, const std::string& utf8, ColorRef c, Rect r,
                 unsigned flags) override {
    check("text " + utf8);
    inner_.text(font, utf8, c, r, flags);
    return inner_.takeError();
  }
  Error drawFill(Rect r, ColorRef c) override {
    check("fillRect");
    inner_.fillRect(r, c);
    return inner_.takeError();
  }
  Error drawLine(int x0, int y0, int x1, int y1, ColorRef c) override {
    check("line");
    inner_.line(x0, y0, x1, y1, c);
    return inner_.takeError();
  }
  Error drawImage(const Image& img, int x, int y) override {
    check("image");
    inner_.image(img, x, y);
    return inner_.takeError();
  }
  int calls = 0;
  std::vector<std::string> underLock;

 private:
  // Asked from another thread: a try_lock by the thread that holds the mutex is undefined.
  void check(const std::string& what) {
    ++calls;
    bool free = std::async(std::launch::async, [] {
                  if (!mu.try_lock()) return false;
                  mu.unlock();
                  return true;
                }).get();
    if (!free) underLock.push_back(what);
  }
  HeadlessCanvas inner_;
};

TEST_F(MainWindowTest, NoPainterDrawsWhileHoldingTheValuesLock) {
  setCfg(R"({"servers":[{"name":"Главный","ip":"10.0.0.1:27015","main":true}],)"
         R"("skins":[{"id":"a","name":"Пак"}]})");
  state.Friends = std::vector<std::string>{"Вася"};
  friendPresence = {{"Вася", "Главный", true, true}};
  {
    std::lock_guard lock(mu);
    statuses["10.0.0.1:27015"] = ServerStatus{true, 3, 32, 20};
    statusText = "Готово";
    progress = 0.5;
  }
  for (int page = 0; page < 5; ++page) {
    win->setPage(page);
    for (const std::string& name : widgetNames()) {
      const tk::WidgetSpec* s = tk.spec(id(name));
      if (!s || s->kind != tk::Kind::painted || !tk.visible(id(name))) continue;
      const Rect r = tk.rect(id(name));
      if (r.w <= 0 || r.h <= 0) continue;
      LockSpyCanvas spy(r.w, r.h, 96);
      ASSERT_FALSE(tk.paint(id(name), spy).failed()) << name;
      EXPECT_GT(spy.calls, 0) << name;
      EXPECT_TRUE(spy.underLock.empty())
          << name << " drew under the lock: " << spy.underLock.front();
    }
  }
}


// ---- the server card, the context menus, double clicks and the list keys ----

Event menuEv(int x, int y) {
  Event e = ev(Event::Type::release, x, y, 2);
  return e;
}

class CardTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    setCfg(serversJson(4));
    answer.answered = true;
    answer.listed = true;
    answer.map = "de_inferno";
    answer.players = 3;
    answer.max = 20;
    answer.bots = 1;
    answer.list = {{"Вася", 3, 65}, {"Петя & Co", 10, 4000}, {"", 0, 1}};
    tk.drain();
  }
  // The cursor rests on row `row` of the server list.
  void hoverRow(int row) { move("serverList", 100, row * kServerPitch + 20); }
  std::string cardText() { return tk.text(tk::kPopupId); }
};

TEST_F(CardTest, OpensAfterARestOnARowAndAsksItsServerWhileOpen) {
  hoverRow(0);
  tk.elapse(300);
  hoverRow(1);  // moved on before the card came: the wait starts again for the new row
  tk.elapse(kCardDelayMs - 1);
  EXPECT_FALSE(tk.popupShown());
  EXPECT_TRUE(askedNow().empty()) << "nothing is asked at rest";
  tk.elapse(1);
  ASSERT_TRUE(tk.popupShown());
  EXPECT_EQ(win->cardRow(), 1);
  settle();
  // Compared once the answer is in: the question runs on another thread, and the card takes
  // the answer's height when it comes.
  EXPECT_EQ(tk.popupRect(), win->cardRect(1));
  EXPECT_EQ(askedNow(), std::vector<std::string>{"10.0.0.1:27015"});
  EXPECT_EQ(cardText(),
            "Сервер 1 — 10.0.0.1:27015\n"
            "Карта: de_inferno — 3/20 игроков (ботов: 1)\n"
            "Петя & Co — счёт 10 — 1:06:40\n"
            "Вася — счёт 3 — 1:05\n"
            "(без имени) — счёт 0 — 0:01");
  // Right under its row, inside the window.
  const Rect r = tk.popupRect();
  EXPECT_EQ(r.w, kCardW);
  EXPECT_GE(r.x, 0);
  EXPECT_LE(r.x + r.w, tk.clientW());
  // Moving within the row keeps it; every few seconds the server is asked again.
  move("serverList", 300, kServerPitch + 5);
  tk.elapse(kCardRefreshMs);
  settle();
  tk.elapse(kCardRefreshMs);
  settle();
  EXPECT_EQ(askedNow().size(), 3u);
  // A silent server says so, and its old players are gone.
  answer.answered = false;
  tk.elapse(kCardRefreshMs);
  settle();
  EXPECT_EQ(cardText(), "Сервер 1 — 10.0.0.1:27015\nне отвечает");
  // The cursor leaves the list: a moment later the card is gone and nothing more is asked.
  tk.inject(id("serverList"), ev(Event::Type::leave));
  tk.elapse(kCardGraceMs);
  EXPECT_FALSE(tk.popupShown());
  EXPECT_EQ(win->cardRow(), -1);
  tk.elapse(10 * kCardRefreshMs);
  settle();
  EXPECT_EQ(askedNow().size(), 4u);
}

TEST_F(CardTest, StaysWhileTheCursorCrossesOntoItAndGoesWhenItLeavesBoth) {
  hoverRow(2);
  tk.elapse(kCardDelayMs);
  ASSERT_EQ(win->cardRow(), 2);
  // From the row onto the card: the list hears the cursor leave, the card hears it come.
  tk.inject(id("serverList"), ev(Event::Type::leave));
  tk.elapse(kCardGraceMs / 2);
  tk.injectPopup(ev(Event::Type::move, 20, 20));
  tk.elapse(5 * kCardGraceMs);
  EXPECT_TRUE(tk.popupShown());
  // Back onto its row, then onto another row: the card goes, and the other row's comes later.
  tk.injectPopup(ev(Event::Type::leave));
  hoverRow(2);
  tk.elapse(5 * kCardGraceMs);
  EXPECT_EQ(win->cardRow(), 2);
  hoverRow(3);
  tk.elapse(kCardGraceMs);
  EXPECT_FALSE(tk.popupShown());
  tk.elapse(kCardDelayMs);
  EXPECT_EQ(win->cardRow(), 3);
  // A wheel turn over the list moves the rows from under the card: it goes.
  tk.inject(id("serverList"), [] {
    Event e = ev(Event::Type::wheel);
    e.wheel = -120;
    return e;
  }());
  EXPECT_FALSE(tk.popupShown());
  settle();
}

TEST_F(CardTest, TheKeyboardOpensItEscAndThePageCloseIt) {
  tk.focus(id("serverList"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::space)));
  EXPECT_EQ(win->cardRow(), 0) << "at once, for the selected row";
  EXPECT_TRUE(tk.key(keyEv(tk::Key::escape)));
  EXPECT_FALSE(tk.popupShown());
  EXPECT_TRUE(tk.key(keyEv(tk::Key::right)));
  EXPECT_EQ(win->cardRow(), 0);
  // It follows the selection.
  EXPECT_TRUE(tk.key(keyEv(tk::Key::down)));
  EXPECT_EQ(selServer, 1);
  EXPECT_EQ(win->cardRow(), 1);
  EXPECT_TRUE(tk.key(keyEv(tk::Key::left)));
  EXPECT_FALSE(tk.popupShown());
  EXPECT_TRUE(tk.key(keyEv(tk::Key::space)));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::digit2, false, true)));
  EXPECT_EQ(win->page(), 1);
  EXPECT_FALSE(tk.popupShown()) << "the page changed";
  settle();
  // Esc with no card belongs to whoever else wants it.
  EXPECT_FALSE(tk.key(keyEv(tk::Key::escape)));
}

TEST_F(CardTest, TheCardScrollsItsPlayersWithTheWheel) {
  answer.list.clear();
  for (int i = 0; i < 40; ++i) answer.list.push_back({"Игрок " + std::to_string(i), 100 - i, 1});
  tk.focus(id("serverList"));
  tk.key(keyEv(tk::Key::space));
  settle();
  ASSERT_EQ(tk.popupRect().h, cardHeight([] {
    ServerCardValue v;
    v.state = ServerCardValue::State::answered;
    v.list.resize(40);
    return v;
  }()));
  auto drawn = [&](const std::string& name) {
    HeadlessCanvas c(tk.popupRect().w, tk.popupRect().h);
    EXPECT_FALSE(tk.paintPopup(c).failed());
    for (const CanvasCall& call : c.calls()) {
      if (call.str == name) return true;
    }
    return false;
  };
  EXPECT_TRUE(drawn("Игрок 0"));
  Event wheel = ev(Event::Type::wheel);
  wheel.wheel = -120;  // three rows a notch
  tk.injectPopup(wheel);
  EXPECT_FALSE(drawn("Игрок 2"));
  EXPECT_TRUE(drawn("Игрок 3"));
  for (int i = 0; i < 20; ++i) tk.injectPopup(wheel);
  EXPECT_TRUE(drawn("Игрок 39")) << "kept within its rows";
}

TEST_F(CardTest, DoubleClickAndEnterConnectToTheRow) {
  const std::string game = joinPath(dir.path(), "CS 1.6");
  installFakeGame(game);
  (void)changeState([&](State& s) { s.CsPath = game; });
  Event first = ev(Event::Type::press, 100, 2 * kServerPitch + 10);
  Event second = first;
  second.clicks = 2;
  tk.inject(id("serverList"), first);
  tk.inject(id("serverList"), ev(Event::Type::release, 100, 2 * kServerPitch + 10));
  settle();
  EXPECT_TRUE(gameRecords(game).empty()) << "one click only selects";
  EXPECT_EQ(selServer, 2);
  tk.inject(id("serverList"), second);
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(std::find(records[0].args.begin(), records[0].args.end(), "10.0.0.2:27015"),
            records[0].args.end());
  // A double click below the rows starts nothing; Enter on the focused list starts the selected.
  Event below = second;
  below.y = 10 * kServerPitch;
  tk.inject(id("serverList"), below);
  settle();
  EXPECT_EQ(gameRecords(game).size(), 1u);
  ASSERT_TRUE(waitGamesEnded(std::chrono::seconds(30)));  // the game still running would refuse the next start
  tk.focus(id("serverList"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::down)));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::enter)));
  records = waitGameRecords(game, 2);
  ASSERT_EQ(records.size(), 2u);
  settle();
  EXPECT_EQ(currentStatus(), "CS запущена → 10.0.0.3:27015");
}

TEST_F(CardTest, TheServerRowsMenu) {
  int choice = -1;
  tk.answerMenus([&](const tk::HeadlessToolkit::Menu&) { return choice; });
  // The right button selects the row under it, then asks for the menu there.
  press("serverList", 100, 3 * kServerPitch + 5, 2);
  tk.inject(id("serverList"), menuEv(100, 3 * kServerPitch + 5));
  ASSERT_EQ(tk.menus().size(), 1u);
  const auto& m = tk.menus().back();
  EXPECT_EQ(m.id, id("serverList"));
  EXPECT_EQ(selServer, 3);
  std::vector<std::string> texts;
  for (const tk::MenuItem& i : m.items) texts.push_back(i.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Подключиться", "Кто играет", "Скопировать адрес"}));
  // "Скопировать адрес" puts host:port on the clipboard.
  choice = 2;
  press("serverList", 100, kServerPitch + 5, 2);
  tk.inject(id("serverList"), menuEv(100, kServerPitch + 5));
  EXPECT_EQ(tk.clipboard(), "10.0.0.1:27015");
  EXPECT_EQ(currentStatus(), "Адрес скопирован: 10.0.0.1:27015");
  // "Кто играет" opens the card at once; from the keyboard the menu opens on the selected row.
  choice = 1;
  tk.focus(id("serverList"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::f10, true)));
  ASSERT_EQ(tk.menus().size(), 3u);
  EXPECT_EQ(tk.menus().back().y, kServerPitch + kServerPitch / 2);
  EXPECT_EQ(win->cardRow(), 1);
  settle();
  EXPECT_EQ(askedNow().back(), "10.0.0.1:27015");
  // A right click below the rows has no menu.
  tk.inject(id("serverList"), menuEv(100, 10 * kServerPitch));
  EXPECT_EQ(tk.menus().size(), 3u);
  // The menu key, and "Подключиться".
  const std::string game = joinPath(dir.path(), "CS 1.6");
  installFakeGame(game);
  (void)changeState([&](State& s) { s.CsPath = game; });
  choice = 0;
  EXPECT_TRUE(tk.key(keyEv(tk::Key::apps)));
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(std::find(records[0].args.begin(), records[0].args.end(), "10.0.0.1:27015"),
            records[0].args.end());
  settle();
}

TEST_F(CardTest, AFriendsMenuConnectsToTheFriendsServer) {
  setCfg(R"({"servers":[{"name":"Паблик","ip":"10.0.0.1:27015"},
                        {"name":"Зомби","ip":"10.0.0.2:27015"}]})");
  (void)changeState([](State& s) { s.Friends = std::vector<std::string>{"Вася", "Петя", "Оля"}; });
  Json found = Json::parse(R"({"вася":{"server":"зомби"},"петя":{"server":"Другой сервер"}})");
  showPresence(&found);
  win->setPage(2);
  int choice = 0;
  tk.answerMenus([&](const tk::HeadlessToolkit::Menu&) { return choice; });
  const std::string game = joinPath(dir.path(), "CS 1.6");
  installFakeGame(game);
  (void)changeState([&](State& s) { s.CsPath = game; });
  auto menuOn = [&](int row) {
    press("friendList", 50, row * kFriendPitch + 5, 2);
    tk.inject(id("friendList"), menuEv(50, row * kFriendPitch + 5));
    return tk.menus().back();
  };
  // Петя plays on a server the configuration does not list, Оля is not in the game: the item
  // is there, disabled.
  for (int row : {1, 2}) {
    auto m = menuOn(row);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].text, "Подключиться к серверу друга");
    EXPECT_FALSE(m.items[0].enabled) << row;
  }
  settle();
  EXPECT_TRUE(gameRecords(game).empty());
  auto m = menuOn(0);
  EXPECT_TRUE(m.items[0].enabled);
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(std::find(records[0].args.begin(), records[0].args.end(), "10.0.0.2:27015"),
            records[0].args.end());
  EXPECT_EQ(selServer, 1) << "the friend's server is the one selected";
  settle();
}

TEST_F(CardTest, APacksMenuInstallsIt) {
  setCfg(R"({"skins":[{"id":"a","name":"Пак"}]})");
  win->setPage(1);
  tk.answerMenus([](const tk::HeadlessToolkit::Menu&) { return 0; });
  installBtnDisabled = true;
  press("modList", 50, 10, 2);
  tk.inject(id("modList"), menuEv(50, 10));
  ASSERT_EQ(tk.menus().size(), 1u);
  EXPECT_EQ(tk.menus()[0].items[0].text, "Установить");
  EXPECT_FALSE(tk.menus()[0].items[0].enabled) << "while an install runs";
  EXPECT_EQ(currentStatus(), "Готово");
  installBtnDisabled = false;
  tk.focus(id("modList"));
  EXPECT_TRUE(tk.key(keyEv(tk::Key::apps)));
  EXPECT_TRUE(tk.menus()[1].items[0].enabled);
  settle();
  EXPECT_NE(currentStatus(), "Готово") << "the install command ran";
}

TEST_F(CardTest, HomeEndAndPageKeysMoveAListsSelection) {
  setCfg(serversJson(30));
  tk.focus(id("serverList"));
  const int perPage = tk.rect(id("serverList")).h / kServerPitch;
  struct Step {
    tk::Key key;
    int want;
  };
  for (const auto& [key, want] : {Step{tk::Key::end, 29}, Step{tk::Key::home, 0},
                                  Step{tk::Key::pageDown, perPage},
                                  Step{tk::Key::pageDown, 2 * perPage},
                                  Step{tk::Key::pageUp, perPage}, Step{tk::Key::end, 29},
                                  Step{tk::Key::pageDown, 29}}) {
    EXPECT_TRUE(tk.key(keyEv(key)));
    EXPECT_EQ(selServer, want);
  }
  // The selected row is in view.
  const int sc = win->scroll("serverList");
  EXPECT_LE(sc, 29 * kServerPitch);
  EXPECT_GE(sc + tk.rect(id("serverList")).h, 30 * kServerPitch);
}

TEST_F(CardTest, TheTabsAreReachedWithTheKeyboard) {
  tk.focus(0);
  EXPECT_TRUE(tk.key(keyEv(tk::Key::tab)));
  EXPECT_EQ(focusedName(), "navBar");
  struct Step {
    tk::Key key;
    bool shift, ctrl;
    int page;
  };
  for (const auto& [key, shift, ctrl, page] :
       {Step{tk::Key::right, false, false, 1}, Step{tk::Key::end, false, false, 4},
        Step{tk::Key::right, false, false, 4}, Step{tk::Key::left, false, false, 3},
        Step{tk::Key::home, false, false, 0}, Step{tk::Key::left, false, false, 0},
        Step{tk::Key::tab, false, true, 1}, Step{tk::Key::tab, true, true, 0},
        Step{tk::Key::tab, true, true, 4}, Step{tk::Key::pageDown, false, true, 0},
        Step{tk::Key::pageUp, false, true, 4}}) {
    EXPECT_TRUE(tk.key(keyEv(key, shift, ctrl)));
    EXPECT_EQ(win->page(), page);
  }
  EXPECT_EQ(focusedName(), "navBar") << "the tab bar keeps the focus on every page";
  // Its focus ring shows.
  Rect r = tk.rect(id("navBar"));
  HeadlessCanvas c(r.w, r.h);
  ASSERT_FALSE(tk.paint(id("navBar"), c).failed());
  EXPECT_EQ(c.target().get(0, 0), unpack(colAccent));
}

}  // namespace
}  // namespace zentar
