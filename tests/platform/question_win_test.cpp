// The question box on a real window (a display: the ToolkitWin suites run in the window suite):
// its caption, text and Russian buttons whatever the system's language, modal over the window,
// and the reply of each way out of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/question.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_test_util.h"
#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

using namespace testwin;

struct Seen {
  bool found = false, ownerDisabled = false;
  std::string caption, yes, no, cancel;
  std::string texts;  // every static text of the box, one after another
};

TEST(ToolkitWinQuestion, RussianButtonsAndTheReplyOfEachWayOut) {
  SmallWindow t;
  ASSERT_FALSE(t.create().failed());
  t.tk->show();
  pump();
  HWND main = t.main();

  struct Case {
    const char* name;
    std::function<void(HWND box)> answer;
    Reply want;
  };
  const Case cases[] = {
      {"yes", [](HWND box) { PostMessageW(box, WM_COMMAND, IDYES, 0); }, Reply::yes},
      {"no", [](HWND box) { PostMessageW(box, WM_COMMAND, IDNO, 0); }, Reply::no},
      {"Esc",
       [](HWND box) {
         HWND b = GetDlgItem(box, IDYES);
         PostMessageW(b, WM_KEYDOWN, VK_ESCAPE, 1);
         PostMessageW(b, WM_KEYUP, VK_ESCAPE, 0xC0000001);
       },
       Reply::cancel},
      {"the close box", [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); },
       Reply::cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    std::function<void()> look;
    look = [&] {
      HWND box = ownedDialog(main);
      if (!box) {
        t.tk->after(20, look);
        return;
      }
      seen.found = true;
      seen.ownerDisabled = !IsWindowEnabled(main);
      seen.caption = textOf(box);
      seen.yes = textOf(GetDlgItem(box, IDYES));
      seen.no = textOf(GetDlgItem(box, IDNO));
      seen.cancel = textOf(GetDlgItem(box, IDCANCEL));
      for (HWND k = GetWindow(box, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(k, cls, 32);
        if (std::wstring(cls) == L"Static") seen.texts += textOf(k);
      }
      c.answer(box);
    };
    t.tk->after(20, look);
    const Reply got =
        askQuestion(main, "Идёт установка — прервать и закрыть?", "ЗЕНТАР — проверка");
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seen.caption, "ЗЕНТАР — проверка");
    EXPECT_NE(seen.texts.find("Идёт установка — прервать и закрыть?"), std::string::npos)
        << seen.texts;
    EXPECT_EQ(seen.yes, "&Да");
    EXPECT_EQ(seen.no, "&Нет");
    EXPECT_EQ(seen.cancel, "Отмена");
    EXPECT_TRUE(seen.ownerDisabled) << "modal over the window";
    EXPECT_TRUE(IsWindowEnabled(main)) << "the window takes input again";
  }
  EXPECT_TRUE(t.panics.empty());
}

}  // namespace
}  // namespace zentar::tk
