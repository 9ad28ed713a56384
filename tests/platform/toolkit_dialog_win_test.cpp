// The Win32 toolkit's password dialog and work area on a real window (a display: the ToolkitWin
// suites run in the window suite): Enter gives the typed text, Esc and the frame's close button
// give nothing, the editor is masked, the dialog is modal over the window and inside the work
// area; screenAround names the monitor's work area in the window's client units.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/toolkit_win_test_util.h"
#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

using namespace testwin;

struct Seen {
  bool found = false, masked = false, ownerDisabled = false, onWorkArea = false;
  std::string title, prompt;
};

// Asks for a password while a timer of the toolkit looks at the dialog and answers it with
// `act` (given the dialog and its editor).
std::optional<std::string> ask(SmallWindow& t, Seen& seen, std::function<void(HWND, HWND)> act) {
  HWND main = t.main();
  std::function<void()> look;
  look = [&] {
    HWND d = ownedDialog(main);
    if (!d) {
      t.tk->after(20, look);
      return;
    }
    seen.found = true;
    seen.title = textOf(d);
    HWND edit = nullptr;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      wchar_t cls[32] = {};
      GetClassNameW(c, cls, 32);
      if (std::wstring(cls) == L"Edit") edit = c;
      if (std::wstring(cls) == L"Static") seen.prompt = textOf(c);
    }
    seen.masked = edit && SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0) != 0;
    seen.ownerDisabled = !IsWindowEnabled(main);
    RECT r{};
    GetWindowRect(d, &r);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(d, MONITOR_DEFAULTTONEAREST), &mi);
    seen.onWorkArea = r.left >= mi.rcWork.left && r.top >= mi.rcWork.top &&
                      r.right <= mi.rcWork.right && r.bottom <= mi.rcWork.bottom;
    act(d, edit);
  };
  t.tk->after(20, look);
  return t.tk->askPassword("Вход по паролю", "Сервер «Зента» закрыт паролем. Введите пароль:");
}

// A key pressed in the editor, through the dialog's own message loop.
void key(HWND edit, WPARAM vk) {
  PostMessageW(edit, WM_KEYDOWN, vk, 1);
  PostMessageW(edit, WM_KEYUP, vk, 0xC0000001);
}

TEST(ToolkitWinDialog, EnterGivesTheTypedTextEscAndCloseGiveNothing) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();

  Seen seen;
  auto typed = ask(t, seen, [](HWND, HWND edit) {
    SetWindowTextW(edit, widen("пароль с пробелом").c_str());
    key(edit, VK_RETURN);
  });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Вход по паролю");
  EXPECT_EQ(seen.prompt, "Сервер «Зента» закрыт паролем. Введите пароль:");
  EXPECT_TRUE(seen.masked) << "the editor shows no characters";
  EXPECT_TRUE(seen.ownerDisabled) << "modal over the window";
  EXPECT_TRUE(seen.onWorkArea);
  EXPECT_EQ(typed, std::optional<std::string>("пароль с пробелом"));
  EXPECT_TRUE(IsWindowEnabled(t.main())) << "the window takes input again";

  // Nothing typed and confirmed: an empty text, not nothing.
  Seen empty;
  EXPECT_EQ(ask(t, empty, [](HWND, HWND edit) { key(edit, VK_RETURN); }),
            std::optional<std::string>(""));

  Seen esc;
  EXPECT_EQ(ask(t, esc, [](HWND, HWND edit) {
    SetWindowTextW(edit, L"secret");
    key(edit, VK_ESCAPE);
  }), std::nullopt);
  ASSERT_TRUE(esc.found);

  Seen closed;
  EXPECT_EQ(ask(t, closed, [](HWND d, HWND edit) {
    SetWindowTextW(edit, L"secret");
    PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
  }), std::nullopt);
  ASSERT_TRUE(closed.found);
  EXPECT_TRUE(t.panics.empty());
}

TEST(ToolkitWinDialog, APromptLongerThanTwoLinesGrowsTheDialog) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  int heights[2] = {};
  int promptBottom = 0, editTop = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string prompt =
        i == 0 ? "Введите пароль:"
               : "Сервер «Очень длинное название сервера, которое не помещается в две строки "
                 "окна пароля, сколько его ни сокращай» закрыт паролем. Введите пароль:";
    HWND main = t.main();
    std::function<void()> look;
    look = [&] {
      HWND d = ownedDialog(main);
      if (!d) {
        t.tk->after(20, look);
        return;
      }
      RECT r{};
      GetWindowRect(d, &r);
      heights[i] = r.bottom - r.top;
      for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        RECT cr{};
        GetWindowRect(c, &cr);
        if (std::wstring(cls) == L"Static") promptBottom = cr.bottom;
        if (std::wstring(cls) == L"Edit") editTop = cr.top;
      }
      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    };
    t.tk->after(20, look);
    EXPECT_EQ(t.tk->askPassword("Вход по паролю", prompt), std::nullopt);
  }
  EXPECT_GT(heights[1], heights[0]);
  EXPECT_LE(promptBottom, editTop) << "the prompt ends above the editor";
}

TEST(ToolkitWinDialog, ScreenAroundNamesTheMonitorsWorkAreaInClientUnits) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  HWND main = t.main();
  const ScreenArea a = t.tk->screenAround({20, 20, 200, 40});
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &mi));
  POINT o{0, 0};
  ClientToScreen(main, &o);
  EXPECT_EQ(a.work.x, mi.rcWork.left - o.x);
  EXPECT_EQ(a.work.y, mi.rcWork.top - o.y);
  EXPECT_EQ(a.work.w, mi.rcWork.right - mi.rcWork.left);
  EXPECT_EQ(a.work.h, mi.rcWork.bottom - mi.rcWork.top);
  RECT wr{};
  GetWindowRect(main, &wr);
  EXPECT_EQ(a.window.x, wr.left - o.x);
  EXPECT_EQ(a.window.w, wr.right - wr.left);

  // At 144 DPI the same, in units, rounded inwards.
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&wr));
  ASSERT_EQ(t.tk->dpi(), 144);
  o = {0, 0};
  ClientToScreen(main, &o);
  const ScreenArea b = t.tk->screenAround({20, 20, 200, 40});
  EXPECT_GE(MulDiv(b.work.x, 144, 96), mi.rcWork.left - o.x);
  EXPECT_LE(MulDiv(b.work.x + b.work.w, 144, 96), mi.rcWork.right - o.x);
  EXPECT_GE(MulDiv(b.work.y, 144, 96), mi.rcWork.top - o.y);
  EXPECT_LE(MulDiv(b.work.y + b.work.h, 144, 96), mi.rcWork.bottom - o.y);
  EXPECT_GE(b.work.w, (mi.rcWork.right - mi.rcWork.left) * 96 / 144 - 1);
}

}  // namespace
}  // namespace zentar::tk
