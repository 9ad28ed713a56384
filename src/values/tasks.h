// Background tasks: every long command and loop runs on its own thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zentar {

// Starts fn on a new background thread and returns at once. The task is never joined: the
// process may end while it runs. An exception that leaves fn ends the task, not the process
// (see runGuarded).
void startTask(std::function<void()> fn);

// Runs fn and catches whatever it throws: the failure goes to the trace log ("task FAIL: ...")
// and to the status line as "Сбой фоновой задачи: " + its text ("не хватило памяти" for a
// failed allocation).
void runGuarded(const std::function<void()>& fn);

// Waits until no task started by startTask is running, or the limit passes. Returns true when
// idle. For the console program and tests, which must not end while a task still reports.
bool waitTasksIdle(std::chrono::milliseconds limit);

}  // namespace zentar
