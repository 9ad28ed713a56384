// The elevation prompt of a game marked "Run as administrator": asked for from a worker thread,
// it belongs to the launcher's window (so it comes up in front of it, not behind), and the
// game keeps its working folder. The shell's call is replaced here, so no prompt is shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/process_win.h"

namespace zentar {
namespace {

// What the one ShellExecuteExW call was given.
struct Seen {
  int calls = 0;
  HWND owner = nullptr;
  std::wstring verb, file, dir;
  ULONG mask = 0;
};
Seen seen;

BOOL WINAPI refuseAfterLooking(SHELLEXECUTEINFOW* sei) {
  ++seen.calls;
  seen.owner = sei->hwnd;
  seen.verb = sei->lpVerb ? sei->lpVerb : L"";
  seen.file = sei->lpFile ? sei->lpFile : L"";
  seen.dir = sei->lpDirectory ? sei->lpDirectory : L"";
  seen.mask = sei->fMask;
  SetLastError(ERROR_CANCELLED);  // the player said no
  return FALSE;
}

TEST(ProcessWin, TheElevationPromptBelongsToTheWindowAndKeepsTheFolder) {
  seen = {};
  HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x4242));
  setPromptOwner(window);
  testing::setShellExecute(refuseAfterLooking);
  StartAttempt attempt{Error::of("не запускалось"), 0};
  std::thread worker([&] {
    attempt = startElevated("C:\\Игры\\CS 1.6\\hl.exe", {"-game", "cstrike"}, "C:\\Игры\\CS 1.6");
  });
  worker.join();
  testing::setShellExecute(nullptr);
  setPromptOwner(nullptr);

  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.owner, window);
  EXPECT_EQ(seen.verb, L"runas");
  EXPECT_EQ(seen.file, L"C:\\Игры\\CS 1.6\\hl.exe");
  EXPECT_EQ(seen.dir, L"C:\\Игры\\CS 1.6");
  // The call returns only once the start is done: the worker may end right after it.
  EXPECT_TRUE(seen.mask & SEE_MASK_NOASYNC);
  EXPECT_FALSE(attempt.started.ok());
  EXPECT_EQ(attempt.code, kErrCancelled);
}

}  // namespace
}  // namespace zentar
