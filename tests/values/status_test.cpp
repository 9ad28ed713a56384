#include "values/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "app/snapshot.h"
#include "support/sandbox.h"
#include "values/view.h"

namespace zentar {
namespace {

using testing::SpineTest;

class StatusLine : public SpineTest {};

TEST_F(StatusLine, StartsReadyAndKeepsTheLastMessage) {
  EXPECT_EQ(currentStatus(), "Готово");
  setStatus("Профиль сохранён");
  EXPECT_EQ(currentStatus(), "Профиль сохранён");
  EXPECT_EQ(view.changes(part::status), 0);  // the repaint waits for the UI thread
  view.drain();
  EXPECT_EQ(view.changes(part::status), 1);
}

TEST_F(StatusLine, ProgressIsClampedFraction) {
  struct Case {
    double percent, want;
  };
  for (auto [percent, want] :
       {Case{-5, 0}, Case{250, 1}, Case{50, 0.5}, Case{0, 0}, Case{100, 1}, Case{12.5, 0.125}}) {
    progressSet(percent);
    EXPECT_DOUBLE_EQ(currentProgress(), want) << percent;
  }
  view.drain();
  EXPECT_EQ(view.changes(part::progress), 6);
  progressSet(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(currentProgress()));
}

TEST_F(StatusLine, LastOfTwoThreadsWinsWhole) {
  const std::string a(500, 'a'), b(500, 'b');
  for (int round = 0; round < 50; ++round) {
    std::thread t1([&] { setStatus(a); });
    std::thread t2([&] { setStatus(b); });
    t1.join();
    t2.join();
    std::string s = currentStatus();
    EXPECT_TRUE(s == a || s == b);
  }
}

// The window's snapshot reads the status line and the progress while a task writes them: each
// is read whole under the status lock (ThreadSanitizer, in make test, reports a read without it).
TEST_F(StatusLine, TheSnapshotReadsTheStatusWhileATaskWritesIt) {
  const std::string a(300, 'a'), b(300, 'b');
  std::atomic<bool> reading{false}, written{false};
  std::thread task([&] {
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
      setStatus(i % 2 ? a : b);
      progressSet(i % 2 ? 25 : 75);
    }
    written = true;
  });
  int snapshots = 0;
  bool torn = false;
  do {
    reading = true;
    const Shown s = takeShown(part::status | part::progress);
    ++snapshots;
    torn |= !(s.status == a || s.status == b || s.status == "Готово");
    torn |= !(s.progress == 0 || s.progress == 0.25 || s.progress == 0.75);
  } while (!written);
  task.join();
  EXPECT_FALSE(torn);
  EXPECT_GT(snapshots, 0);
  const Shown last = takeShown(part::status | part::progress);
  EXPECT_EQ(last.status, a);  // the task's last write
  EXPECT_EQ(last.progress, 0.25);
  view.drain();
}

TEST_F(StatusLine, HandOffRunsInOrderOnTheDrainingThread) {
  std::vector<int> order;
  std::thread::id ran;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      uiSync([&order, &ran, i] {
        order.push_back(i);
        ran = std::this_thread::get_id();
      });
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty());  // queued, not run by the caller
  view.drain();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(StatusWithoutWindow, HandOffRunsAtOnce) {
  setView(nullptr);
  bool ran = false;
  uiSync([&] { ran = true; });
  EXPECT_TRUE(ran);
  setStatus("Готово");  // a repaint without a window is skipped, not a fault
}

}  // namespace
}  // namespace zentar
