// An exception that leaves a background task ends that task, not the process: it is reported
// on the status line and in the trace log, and the other tasks and loops keep running.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/refresh.h"
#include "support/sandbox.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using testing::readTestFile;

class TaskGuard : public testing::SpineTest {};

TEST_F(TaskGuard, ThrowingTasksAreReportedAndTheProcessGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> task;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"out of memory", [] { throw std::bad_alloc(); }, "Сбой фоновой задачи: не хватило памяти"},
      {"a library error", [] { throw std::runtime_error("json: type_error"); },
       "Сбой фоновой задачи: json: type_error"},
      {"anything else", [] { throw 42; }, "Сбой фоновой задачи: неизвестная ошибка"},
  };
  for (const auto& [name, task, status] : cases) {
    // Each case starts from a neutral text, so a message left by the case before cannot pass for
    // this one's.
    setStatus("прежний");
    startTask(task);
    ASSERT_TRUE(waitTasksIdle(std::chrono::seconds(10))) << name;
    EXPECT_EQ(currentStatus(), status) << name;
  }
  std::atomic<bool> ran{false};
  // An ordinary task started after the three failing ones must still run.
  startTask([&] { ran = true; });
  ASSERT_TRUE(waitTasksIdle(std::chrono::seconds(10)));
  EXPECT_TRUE(ran);
  const std::string log = readTestFile(dir.file("launcher.log"));
  // The log line carries the reason without the status line's opening words.
  EXPECT_NE(log.find(" task FAIL: не хватило памяти\n"), std::string::npos) << log;
}

TEST_F(TaskGuard, TheStatusLoopOutlivesAFailingPass) {
  int passes = 0;
  std::stop_source stop;
  // The call returns once the loop ends, and the third argument takes the place of the pause
  // between passes, so nothing sleeps. Pass 1 throws, passes 2 and 3 return, and the pause after
  // the third requests the stop.
  statusesLoop(
      stop.get_token(),
      [&] {
        if (++passes == 1) throw std::bad_alloc();
      },
      [&](std::chrono::milliseconds, std::stop_token) {
        if (passes == 3) stop.request_stop();
      });
  EXPECT_EQ(passes, 3);
  // The two good passes after the failure leave its message in place.
  EXPECT_EQ(currentStatus(), "Сбой фоновой задачи: не хватило памяти");
}

TEST_F(TaskGuard, AThrowingQueryCountsAsNoAnswer) {
  const Json doc = Json::parse(R"({"servers":[{"ip":"a:1"},{"ip":"b:2"}]})");
  refreshStatuses(&doc, [](const std::string& ip) -> Result<ServerInfo> {
    if (ip == "a:1") throw std::bad_alloc();
    return ServerInfo{3, 10, 5};
  });
  std::lock_guard lock(mu);
  // The count is checked first because operator[] below would insert a missing entry and hide its
  // absence.
  ASSERT_EQ(statuses.count("a:1"), 1u);
  EXPECT_FALSE(statuses["a:1"].online);
  EXPECT_TRUE(statuses["b:2"].online);
}

}  // namespace
}  // namespace zentar
