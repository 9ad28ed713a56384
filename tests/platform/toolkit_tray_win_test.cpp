// The notification icon against a fake shell: "TaskbarCreated" comes both after Explorer
// restarts (the icon is gone) and after a DPI change or a remote-desktop connection (the icon is
// still there, so adding it fails); the icon must be there after either, and a first add that
// failed is tried again. Also the messages the main window lets through from a lower integrity
// level.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/toolkit_win_internal.h"
#include "toolkit_win_test_util.h"

namespace zentar::tk {
namespace {

using testwin::pump;
using testwin::SmallWindow;

// A shell that keeps one icon: NIM_ADD fails while it has it (as the real one does), NIM_MODIFY
// and NIM_SETVERSION fail while it has none; `down` refuses everything.
struct FakeShell {
  bool has = false;
  bool down = false;
  std::vector<DWORD> calls;
};
FakeShell gShell;

BOOL WINAPI fakeNotify(DWORD msg, PNOTIFYICONDATAW) {
  gShell.calls.push_back(msg);
  if (gShell.down) return FALSE;
  switch (msg) {
    case NIM_ADD:
      if (gShell.has) return FALSE;
      gShell.has = true;
      return TRUE;
    case NIM_MODIFY:
    case NIM_SETVERSION:
      return gShell.has ? TRUE : FALSE;
    case NIM_DELETE: {
      const BOOL had = gShell.has ? TRUE : FALSE;
      gShell.has = false;
      return had;
    }
    default:
      return FALSE;
  }
}

TraySpec tray() {
  TraySpec t;
  t.tooltip = "ЗЕНТАР — CS 1.6 лаунчер";
  t.icon = Image(16, 16);
  return t;
}

struct ShellSeam {
  ShellSeam() {
    gShell = FakeShell{};
    testing::setTrayNotify(fakeNotify);
  }
  ~ShellSeam() { testing::setTrayNotify(nullptr); }
};

UINT taskbarCreated() { return RegisterWindowMessageW(L"TaskbarCreated"); }

TEST(ToolkitWinTray, TaskbarCreatedAddsOrUpdatesTheIconAndKeepsItCounted) {
  ShellSeam seam;
  SmallWindow w;
  ASSERT_FALSE(w.create().failed());
  ASSERT_FALSE(w.tk->addTray(tray()).failed());
  ASSERT_TRUE(gShell.has);
  struct Step {
    const char* name;
    bool iconGone;  // Explorer restarted: its icons are gone
    std::vector<DWORD> calls;
  };
  const Step steps[] = {
      // A DPI change or a remote desktop connecting: the shell still has the icon.
      {"the icon still there", false, {NIM_ADD, NIM_MODIFY, NIM_SETVERSION}},
      {"again", false, {NIM_ADD, NIM_MODIFY, NIM_SETVERSION}},
      // Then Explorer really restarts: the icon must come back, which it did not when the step
      // above had marked it absent.
      {"Explorer restarted", true, {NIM_ADD, NIM_SETVERSION}},
  };
  for (const Step& s : steps) {
    if (s.iconGone) gShell.has = false;
    gShell.calls.clear();
    SendMessageW(w.main(), taskbarCreated(), 0, 0);
    EXPECT_EQ(gShell.calls, s.calls) << s.name;
    EXPECT_TRUE(gShell.has) << s.name;
  }
  // Still counted present: the window's end takes it away.
  gShell.calls.clear();
  DestroyWindow(w.main());
  EXPECT_EQ(gShell.calls, std::vector<DWORD>{NIM_DELETE});
  EXPECT_FALSE(gShell.has);
}

TEST(ToolkitWinTray, AFirstAddThatFailedIsTriedAgainWhenTheShellComes) {
  ShellSeam seam;
  SmallWindow w;
  ASSERT_FALSE(w.create().failed());
  gShell.down = true;  // log-on: the shell is not up yet
  EXPECT_TRUE(w.tk->addTray(tray()).failed());
  EXPECT_FALSE(gShell.has);
  gShell.down = false;
  gShell.calls.clear();
  SendMessageW(w.main(), taskbarCreated(), 0, 0);
  EXPECT_EQ(gShell.calls, (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION}));
  EXPECT_TRUE(gShell.has);
}

// A window that never asked for an icon adds none when Explorer starts.
TEST(ToolkitWinTray, NoIconAskedForNoneAdded) {
  ShellSeam seam;
  SmallWindow w;
  ASSERT_FALSE(w.create().failed());
  SendMessageW(w.main(), taskbarCreated(), 0, 0);
  EXPECT_TRUE(gShell.calls.empty());
}

std::vector<std::pair<UINT, DWORD>> gFiltered;
BOOL WINAPI recordFilter(HWND, UINT msg, DWORD action, PCHANGEFILTERSTRUCT) {
  gFiltered.emplace_back(msg, action);
  return TRUE;
}

// An elevated launcher lets a normal start's link and Explorer's announcement through.
TEST(ToolkitWinTray, TheMainWindowLetsTheLinkAndExplorerThrough) {
  gFiltered.clear();
  testing::setMessageFilter(recordFilter);
  {
    SmallWindow w;
    ASSERT_FALSE(w.create().failed());
  }
  testing::setMessageFilter(nullptr);
  const std::vector<std::pair<UINT, DWORD>> want = {{WM_COPYDATA, MSGFLT_ALLOW},
                                                    {taskbarCreated(), MSGFLT_ALLOW}};
  EXPECT_EQ(gFiltered, want);
}

}  // namespace
}  // namespace zentar::tk
