// The Win32 toolkit's context menus and clipboard on a real window (a display: the ToolkitWin
// suites run in the window suite). Keys come from xdotool and the X clipboard is read with xclip,
// so the native menu and Wine's hand-over to X are the real ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/toolkit_win_test_util.h"
#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

using namespace testwin;

// What a menu looked like while it was open, read from another thread.
struct Seen {
  RECT rect{};
  std::vector<std::wstring> texts;
  std::vector<UINT> states;
};

Seen readMenu(HWND menuWindow) {
  Seen s;
  GetWindowRect(menuWindow, &s.rect);
  auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    wchar_t buf[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), buf, 128, MF_BYPOSITION);
    s.texts.emplace_back(buf);
    s.states.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
  }
  return s;
}

// Opens a menu on the button and, from another thread once it shows, runs `drive`; whatever
// happens the menu is closed at the end (WM_CANCELMODE), so a fault fails instead of hanging.
struct MenuRun {
  int chosen = -2;
  Seen seen;
  bool opened = false;
};
MenuRun openAndDrive(SmallWindow& t, int x, int y, const std::vector<MenuItem>& items,
                     const std::function<void()>& drive) {
  MenuRun r;
  std::atomic<bool> back{false};
  std::thread th([&] {
    r.opened = waitFor([] { return openMenu() != nullptr; });
    if (r.opened) {
      r.seen = readMenu(openMenu());
      drive();
    }
    if (!waitFor([&] { return back.load(); })) {
      DWORD_PTR res = 0;
      SendMessageTimeoutW(t.main(), WM_CANCELMODE, 0, 0, SMTO_NORMAL, 5000, &res);
    }
  });
  r.chosen = t.tk->popupMenu(kButton, x, y, items);
  back = true;
  th.join();
  return r;
}

class ToolkitWinMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!underWine()) GTEST_SKIP() << "drives the menu with xdotool under Wine";
    ASSERT_FALSE(t.create().failed());
    t.tk->show();
    pump();
    t.tk->focus(kButton);
    // X sends the keys to the window it focuses.
    ASSERT_TRUE(runUnix("xdotool windowfocus --sync " + std::to_string(xWindow(t.main()))));
  }
  SmallWindow t;
};

TEST_F(ToolkitWinMenu, ShowsTheItemsAtThePointAndReturnsTheKeyboardsChoice) {
  const std::vector<MenuItem> items{
      {"Копировать адрес", true}, {"", true}, {"Недоступно", false}, {"Dust & Co", true}};
  MenuRun r = openAndDrive(t, 30, 40, items, [] { (void)runUnix("xdotool key Down Return"); });
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.chosen, 0);
  // The items as built: texts (an ampersand stands for itself), the separator, the grey one.
  ASSERT_EQ(r.seen.texts.size(), 4u);
  EXPECT_EQ(narrow(r.seen.texts[0]), "Копировать адрес");
  EXPECT_EQ(narrow(r.seen.texts[3]), "Dust && Co");
  EXPECT_NE(r.seen.states[1] & MF_SEPARATOR, 0u);
  EXPECT_NE(r.seen.states[2] & MF_GRAYED, 0u);
  EXPECT_EQ(r.seen.states[0] & (MF_GRAYED | MF_DISABLED), 0u);
  // Its corner at the widget's point in screen pixels, on the side the system drops menus to.
  POINT at{t.dev(30), t.dev(40)};
  ClientToScreen(t.button(), &at);
  const LONG x = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? r.seen.rect.right : r.seen.rect.left;
  EXPECT_EQ(x, at.x);
  EXPECT_EQ(r.seen.rect.top, at.y);
  // Escape dismisses.
  MenuRun esc = openAndDrive(t, 5, 5, items, [] { (void)runUnix("xdotool key Escape"); });
  EXPECT_EQ(esc.chosen, -1);
  EXPECT_TRUE(t.panics.empty());
}

TEST_F(ToolkitWinMenu, ADisabledItemCannotBeChosen) {
  // Down reaches the grey item first (or skips it): Return chooses nothing there, Escape closes.
  MenuRun r = openAndDrive(t, 10, 10, {{"Нельзя", false}, {"Можно", true}},
                           [] { (void)runUnix("xdotool key Down Return Escape"); });
  ASSERT_TRUE(r.opened);
  EXPECT_NE(r.chosen, 0);
}

TEST_F(ToolkitWinMenu, PostedFunctionsRunWhileTheMenuIsOpen) {
  std::atomic<bool> ran{false};
  DWORD ui = GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  MenuRun r = openAndDrive(t, 10, 10, {{"Один", true}, {"Два", true}}, [&] {
    t.tk->post([&] {
      ranOn = GetCurrentThreadId();
      ran = true;
      EndMenu();  // this thread's menu
    });
  });
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(ran.load()) << "the menu's own message loop ran the queue";
  EXPECT_EQ(ranOn.load(), ui);
  EXPECT_EQ(r.chosen, -1);
  EXPECT_EQ(openMenu(), nullptr);
}

// The clipboard: read back in-process as the format says (UTF-16, NUL-terminated, CR LF), and
// from X as another program sees it.
TEST(ToolkitWinClipboard, PutsUnicodeTextThatOtherProgramsRead) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  const std::array<std::pair<const char*, const wchar_t*>, 3> cases{{
      {"185.9.145.37:27015", L"185.9.145.37:27015"},
      {"Сервер «Зента» 👋\nвторая строка", L"Сервер «Зента» 👋\r\nвторая строка"},
      {"", L""},
  }};
  for (auto [utf8, want] : cases) {
    SCOPED_TRACE(utf8);
    ASSERT_FALSE(t.tk->setClipboard(utf8).failed());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardOwner(), t.main());
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(data);
    const auto* p = static_cast<const wchar_t*>(GlobalLock(data));
    ASSERT_TRUE(p);
    const std::size_t cap = GlobalSize(data) / sizeof(wchar_t);
    std::size_t n = 0;
    while (n < cap && p[n]) ++n;
    EXPECT_LT(n, cap) << "NUL-terminated";
    EXPECT_EQ(std::wstring(p, n), want);
    GlobalUnlock(data);
    CloseClipboard();
  }

  // Held open by another thread, the clipboard refuses after a few tries, with a Russian text;
  // once let go, it takes the text.
  std::atomic<bool> held{false}, release{false};
  std::thread other([&] {
    if (OpenClipboard(nullptr)) {
      held = true;
      waitFor([&] { return release.load(); });
      CloseClipboard();
    }
  });
  ASSERT_TRUE(waitFor([&] { return held.load(); }));
  Error busy = t.tk->setClipboard("занято");
  release = true;
  other.join();
  ASSERT_TRUE(busy.failed());
  EXPECT_NE(busy.text().find("буфер обмена"), std::string::npos) << busy.text();
  ASSERT_FALSE(t.tk->setClipboard("Сервер «Зента» 👋\nвторая строка").failed())
      << "the clipboard takes the text";

  // Wine hands the clipboard to X: another X program reads the same text (lines end in LF there).
  if (!underWine()) return;
  auto x = runUnix("xclip -o -selection clipboard");
  ASSERT_TRUE(x) << "xclip did not end";
  EXPECT_EQ(*x, "Сервер «Зента» 👋\nвторая строка");
}

}  // namespace
}  // namespace zentar::tk
