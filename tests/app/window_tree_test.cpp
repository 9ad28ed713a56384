/*
 * Checks where the window's widgets are placed and what the widget tree says about them. The
 * layout tests give layoutWindow a client width, a height and a page number, then look up
 * rectangles by name in the result. They cover the initial size, an enlarged window and several
 * smaller ones, with the initial size as the reference for the smaller ones. A widget that is not
 * on the chosen page comes back with zero width, which the tests use to tell absent from present.
 * The remaining tests read windowTree() for texts, colours, fonts and factories, and check the
 * numbers that widgetId gives to names.
 */
#include "app/window_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/banner.h"
#include "ui/bars.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/servers.h"

namespace zentar {
namespace {

using ui::Rect;

struct Want {
  const char* name;
  Rect rect;
};

// Only the listed widgets are compared, so a case can name just those that matter. A misspelled
// name or one from another page yields an empty rectangle and fails. The message prints the
// rectangle found, and the loop goes on to the other widgets after a mismatch.
void expectLayout(int w, int h, int page, std::initializer_list<Want> wants) {
  auto placed = layoutWindow(w, h, page);
  for (const Want& want : wants) {
    Rect got = ui::find(placed, want.name);
    EXPECT_EQ(got, want.rect) << w << "x" << h << " page " << page << " " << want.name << ": "
                              << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

// The heights fill the window: 148 + 44 + 458 + 30 = 680. Page content keeps 16 units free at each
// side, so it is 1000 - 32 = 968 wide, and starts 12 units below the page's top, at 192 + 12 =
// 204.
TEST(WindowTree, AtItsInitialSize) {
  // The frame around each list is its widget plus one unit on every side.
  expectLayout(1000, 680, 0,
               {{"bannerView", {0, 0, 1000, 148}},
                {"navBar", {0, 148, 1000, 44}},
                {"page0", {0, 192, 1000, 458}},
                {"bottomBar", {0, 650, 1000, 30}},
                {"frame:serverList", {16, 204, 968, 376}},
                {"serverList", {17, 205, 966, 374}},
                {"connectBtn", {16, 590, 778, 46}},
                {"refreshBtn", {804, 590, 180, 46}}});
  // The two update buttons keep 170 units each and the gaps are 10, so the install button gets the
  // rest: 968 - 2 × 170 - 2 × 10 = 608.
  expectLayout(1000, 680, 1,
               {{"modsHint", {16, 204, 968, 17}},
                {"modList", {17, 232, 966, 218}},
                {"modDesc", {16, 461, 968, 97}},
                {"progressBar", {16, 568, 968, 12}},
                {"installBtn", {16, 590, 608, 46}},
                {"updateClientBtn", {634, 590, 170, 46}},
                {"updateLauncherBtn", {814, 590, 170, 46}}});
  // The edit is 24 units high beside buttons of 36, so it sits 6 lower, at 237 instead of 231, to
  // be centred in the row. It also takes the width that the three buttons and the gaps of 8 leave
  // over.
  expectLayout(1000, 680, 2,
               {{"friendsHint", {16, 204, 968, 17}},
                {"friendEdit", {16, 237, 564, 24}},
                {"addFriendBtn", {588, 231, 120, 36}},
                {"whoOnlineBtn", {716, 231, 150, 36}},
                {"removeFriendBtn", {874, 231, 110, 36}},
                {"friendList", {17, 278, 966, 357}}});
  // The frame ends at 205 + 430 + 1 = 636, the same bottom edge as the buttons on pages 0 and 1,
  // 14 units above the bottom bar.
  expectLayout(1000, 680, 3, {{"newsView", {17, 205, 966, 430}}});
  // The folder edit is what remains beside its two buttons: 968 - 175 - 235 - 2 × 8 = 542.
  expectLayout(1000, 680, 4,
               {{"folderLabel", {16, 204, 968, 17}},
                {"folderEdit", {16, 237, 542, 24}},
                {"browseBtn", {566, 231, 175, 36}},
                {"findBtn", {749, 231, 235, 36}},
                {"nickEdit", {16, 304, 968, 24}},
                {"paramsEdit", {16, 365, 968, 24}},
                {"saveProfileBtn", {16, 399, 220, 42}},
                {"registerBtn", {244, 399, 280, 42}},
                {"profileHint", {16, 451, 968, 15}}});
}

// The window gains 220 units of height. The server list takes 520 - 374 = 146 of them, so the
// buttons below it move from 590 to 736, and the other 74 stay empty above the bottom bar.
TEST(WindowTree, EnlargedWidgetsGrowListsStopAtTheirMaximum) {
  expectLayout(1400, 900, 0,
               {{"bannerView", {0, 0, 1400, 148}},
                {"navBar", {0, 148, 1400, 44}},
                {"bottomBar", {0, 870, 1400, 30}},
                {"serverList", {17, 205, 1366, 520}},  // its maximum; the rest stays below
                {"connectBtn", {16, 736, 1178, 46}},
                {"refreshBtn", {1204, 736, 180, 46}}});
  // Here the whole gain is used: the list grows by 22 to 240 and the description takes the other
  // 198, from 97 to 295.
  expectLayout(1400, 900, 1,
               {{"modList", {17, 232, 1366, 240}},
                {"modDesc", {16, 483, 1368, 295}},  // the editor has no maximum
                {"progressBar", {16, 788, 1368, 12}},
                {"installBtn", {16, 810, 1008, 46}},
                {"updateLauncherBtn", {1214, 810, 170, 46}}});
  // The friend list grows by only 3 units, from 357 to 360, while the edit takes all 400 units of
  // extra width.
  expectLayout(1400, 900, 2,
               {{"friendEdit", {16, 237, 964, 24}},
                {"removeFriendBtn", {1274, 231, 110, 36}},
                {"friendList", {17, 278, 1366, 360}}});
  expectLayout(1400, 900, 3, {{"newsView", {17, 205, 1366, 650}}});  // page 3 fills
  // These two buttons stay exactly where they are at the initial size, although the window is 400
  // units wider.
  expectLayout(1400, 900, 4,
               {{"saveProfileBtn", {16, 399, 220, 42}}, {"registerBtn", {244, 399, 280, 42}}});
}

// A window made smaller than 1000 × 680 (it is kept inside a small screen's work area at a large
// scale): the lists give up height first; the banner, tabs, every button and the bottom bar keep
// their sizes and stay inside the client area.
TEST(WindowTree, BelowItsSizeTheListsGiveUpHeightFirst) {
  // Client areas in units: the window's own size, a 1920×1080 screen with a 40-pixel taskbar at
  // 150 % and 175 %, a 1366×768 one at 125 %, and a narrow one down to the settings page's floor
  // (its widgets alone, with nothing to give, take 510 units).
  struct Area {
    int w, h;
  };
  const Area areas[] = {{1000, 680}, {1000, 657}, {1000, 560}, {1000, 540}, {840, 510}};
  // The names come from several pages. One table serves every page because widgets absent from the
  // current one are skipped below.
  const char* fixedNames[] = {"bannerView", "navBar",        "connectBtn",
                              "refreshBtn", "installBtn",    "updateClientBtn", "updateLauncherBtn",
                              "addFriendBtn", "whoOnlineBtn", "removeFriendBtn", "progressBar",
                              "browseBtn",  "findBtn",       "saveProfileBtn",  "registerBtn",
                              "folderEdit", "nickEdit",      "paramsEdit",      "friendEdit"};
  const char* lists[] = {"serverList", "modList", "friendList", "modDesc", "newsView"};
  for (const Area& a : areas) {
    for (int page = 0; page < 5; ++page) {
      SCOPED_TRACE(std::to_string(a.w) + "x" + std::to_string(a.h) + " page " +
                   std::to_string(page));
      auto placed = layoutWindow(a.w, a.h, page);
      // The reference is the same page at the initial size. Only heights are compared with it,
      // since widths and positions may change with the window.
      auto atSize = layoutWindow(1000, 680, page);
      EXPECT_EQ(ui::find(placed, "bannerView"), (Rect{0, 0, a.w, 148}));
      // The bar follows the bottom edge, so a.h - 30 is also the lowest line that the page's
      // widgets may reach in the checks below.
      EXPECT_EQ(ui::find(placed, "bottomBar"), (Rect{0, a.h - 30, a.w, 30}));
      for (const char* name : fixedNames) {
        Rect r = ui::find(placed, name), ref = ui::find(atSize, name);
        if (ref.w == 0) continue;  // not on this page
        EXPECT_EQ(r.h, ref.h) << name;
        EXPECT_GE(r.x, 0) << name;
        EXPECT_LE(r.x + r.w, a.w) << name;
        EXPECT_LE(r.y + r.h, a.h - 30) << name << " under the bottom bar";
      }
      int given = 0;
      for (const char* name : lists) {
        Rect r = ui::find(placed, name), ref = ui::find(atSize, name);
        if (ref.w == 0) continue;
        EXPECT_LE(r.h, ref.h) << name;
        EXPECT_GE(r.h, 0) << name;
        // A page can hold more than one list, as the mods page does with modList and modDesc, so
        // the losses are added up. On the server page at 1000 × 560 the window loses 120, the list
        // goes from 374 to 254, and the sum is exactly 120.
        given += ref.h - r.h;
      }
      // What the window lost in height came out of the lists (and the empty room at the end of
      // a page whose lists had stopped growing), never out of anything else.
      if (page != 4) {
        EXPECT_LE(given, 680 - a.h) << "lists gave more than the window lost";
      }
    }
  }
  // The server list gives exactly what the window lost.
  expectLayout(1000, 560, 0,
               {{"serverList", {17, 205, 966, 254}}, {"connectBtn", {16, 470, 778, 46}}});
}

TEST(WindowTree, HiddenPagesTakeNoRoom) {
  for (int page = 0; page < 5; ++page) {
    auto placed = layoutWindow(1000, 680, page);
    for (int other = 0; other < 5; ++other) {
      // Width is the test for presence, so each of the five layouts must contain its own page and
      // none of the other four.
      bool present = ui::find(placed, "page" + std::to_string(other)).w > 0;
      EXPECT_EQ(present, other == page) << page << " " << other;
    }
  }
}

TEST(WindowTree, HoldsEveryWidgetWithItsLook) {
  const Node& win = windowTree();
  EXPECT_EQ(win.text, "ЗЕНТАР — CS 1.6");
  EXPECT_EQ(win.bg, colBg);
  struct Button {
    const char* name;
    const char* text;
    bool primary;
  };
  for (auto [name, text, primary] : {
           Button{"connectBtn", "ПОДКЛЮЧИТЬСЯ К ВЫБРАННОМУ", true},
           Button{"refreshBtn", "ОБНОВИТЬ СТАТУСЫ", false},
           Button{"installBtn", "УСТАНОВИТЬ ВЫБРАННЫЙ", true},
           Button{"updateClientBtn", "ОБНОВИТЬ КЛИЕНТ", false},
           Button{"updateLauncherBtn", "ОБНОВИТЬ ЛАУНЧЕР", false},
           Button{"addFriendBtn", "ДОБАВИТЬ", false},
           Button{"whoOnlineBtn", "КТО ОНЛАЙН?", true},
           Button{"removeFriendBtn", "УДАЛИТЬ", false},
           Button{"browseBtn", "ВЫБРАТЬ ПАПКУ…", false},
           Button{"findBtn", "НАЙТИ АВТОМАТИЧЕСКИ", false},
           Button{"saveProfileBtn", "СОХРАНИТЬ ПРОФИЛЬ", true},
           Button{"registerBtn", "ЗАРЕГИСТРИРОВАТЬ cs16://", false},
       }) {
    const Node* n = findNode(win, name);
    // A missing node has to end the test here, because the next lines dereference the pointer.
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->kind, NodeKind::button) << name;
    EXPECT_EQ(n->text, text) << name;
    EXPECT_EQ(n->primary, primary) << name;
  }
  struct Edit {
    const char* name;
    const char* cue;
  };
  for (auto [name, cue] :
       {Edit{"friendEdit", "Ник друга"}, Edit{"folderEdit", "C:\\Games\\CS 1.6"},
        Edit{"nickEdit", "Игрок"}, Edit{"paramsEdit", "-freq 144 -w 1280 -h 960"}}) {
    const Node* n = findNode(win, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->kind, NodeKind::lineEdit);
    EXPECT_EQ(n->cue, cue);
    EXPECT_EQ(n->bg, colSurface);
    EXPECT_EQ(n->fg, colText);
  }
  const Node* hint = findNode(win, "profileHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text, "Профиль применяется к кнопке «Играть» и ссылкам cs16://");
  EXPECT_EQ(hint->font, (FontSpec{"Segoe UI", 9, false}));
  EXPECT_EQ(hint->fg, colMuted);
  EXPECT_EQ(findNode(win, "modsHint")->font, (FontSpec{"Segoe UI", 10, false}));
  EXPECT_EQ(findNode(win, "frame:friendList")->bg, colBorder);
  using Make = std::unique_ptr<Component> (*)(const ComponentEnv&);
  // The factories are compared as plain function pointers, so no component is built and no
  // ComponentEnv is needed.
  const std::pair<const char*, Make> painted[] = {
      {"bannerView", makeBanner},     {"navBar", makeNav},           {"serverList", makeServerList},
      {"modList", makeModList},       {"progressBar", makeProgressBar},
      {"friendList", makeFriendList}, {"bottomBar", makeBottomBar}};
  for (const auto& [name, make] : painted) {
    const Node* n = findNode(win, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->kind, NodeKind::painted) << name;
    EXPECT_EQ(n->make, make) << name << ": the node names its widget's factory";
  }
}

// Control identifiers tell the window's children apart from outside the process: every name is
// unique, the key widgets have one, and an unknown name has none.
TEST(WindowTree, WidgetIdsAreUniqueAndStable) {
  const auto& names = widgetNames();
  std::set<std::string> seen(names.begin(), names.end());
  // A set drops duplicates, so the sizes agree only when no name occurs twice.
  EXPECT_EQ(seen.size(), names.size());
  // Identifiers count up from kFirstWidgetId in the order of widgetNames(), with the main window
  // first. Inserting a name in the middle of that list would therefore shift the identifiers after
  // it.
  EXPECT_EQ(widgetId("mainWindow"), kFirstWidgetId);
  for (const char* n : {"bannerView", "navBar", "serverList", "connectBtn", "registerBtn",
                        "friendEdit", "newsView", "page4", "bottomBar"}) {
    int id = widgetId(n);
    // This must stop the test on failure: an unknown name gives 0, and the subtraction below would
    // then index outside `names`.
    ASSERT_GT(id, kFirstWidgetId) << n;
    EXPECT_EQ(names[id - kFirstWidgetId], n);
  }
  EXPECT_EQ(widgetId("noSuchWidget"), 0);
}

}  // namespace
}  // namespace zentar
